/*
 * Reads a file's version block and copies its named strings into fields. setFilename clears the
 * old strings and size before its checks, so when one of them throws, the string getters return
 * empty text, not that of the previous file.
 */
#include "links/gsfileversioninfo.h"

#include <utility>
#include <vector>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/versioninfo.h"

void TgsFileVersionInfo::setFilename(const std::string& fileName) {
  filename_ = fileName;
  // The language stays as it was until a new one is read.
  strings_ = {};
  blockSize_ = 0;
  if (!fileExists(fileName)) throw VelmoraError("File not found: " + fileName);
  const std::uint32_t size = GetFileVersionInfoSizeA(fileName);
  if (size == 0) throw VelmoraError("Invalid version info record in file " + fileName);
  std::vector<unsigned char> block(size);
  GetFileVersionInfoA(fileName, block);
  // Set before the language check, so a block without a language still reports its size.
  blockSize_ = size;
  const auto language = firstTranslation(block);
  if (!language) throw VelmoraError("Invalid language info in file " + fileName);
  languageInfo_ = *language;

  const std::pair<const char*, std::string VersionStrings::*> keys[] = {
      {"CompanyName", &VersionStrings::CompanyName},
      {"FileDescription", &VersionStrings::FileDescription},
      {"FileVersion", &VersionStrings::FileVersion},
      {"InternalName", &VersionStrings::InternalName},
      {"LegalCopyright", &VersionStrings::LegalCopyright},
      {"OriginalFilename", &VersionStrings::OriginalFilename},
      {"ProductName", &VersionStrings::ProductName},
      {"ProductVersion", &VersionStrings::ProductVersion},
      {"Comments", &VersionStrings::Comments},
  };
  for (const auto& [key, field] : keys) {
    const auto value = VerQueryValueA(block, "\\StringFileInfo\\" + languageInfo_ + "\\" + key);
    // A missing key and an empty value both read "n/a"; GetBuildOnly then returns "n/a" too, as it
    // holds no dot.
    strings_.*field = value && !value->empty() ? *value : "n/a";
  }
}

std::string TgsFileVersionInfo::GetBuildOnly() const {
  const auto dot = strings_.FileVersion.rfind('.');
  return dot == std::string::npos ? strings_.FileVersion : strings_.FileVersion.substr(dot + 1);
}
