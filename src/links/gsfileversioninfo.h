// Reads the version strings of a program file into named properties.
#pragma once

#include <cstdint>
#include <string>

class TgsFileVersionInfo {
public:
  const std::string& Filename() const { return filename_; }
  // Reads the file's version block at once. Raises VelmoraError "File not found: ",
  // "Invalid version info record in file " or "Invalid language info in file " with the name.
  void setFilename(const std::string& fileName);

  const std::string& LanguageInfo() const { return languageInfo_; }
  const std::string& CompanyName() const { return strings_.CompanyName; }
  const std::string& FileDescription() const { return strings_.FileDescription; }
  const std::string& FileVersion() const { return strings_.FileVersion; }
  const std::string& InternalName() const { return strings_.InternalName; }
  const std::string& LegalCopyright() const { return strings_.LegalCopyright; }
  const std::string& OriginalFilename() const { return strings_.OriginalFilename; }
  const std::string& ProductName() const { return strings_.ProductName; }
  const std::string& ProductVersion() const { return strings_.ProductVersion; }
  const std::string& Comments() const { return strings_.Comments; }
  // Size of the version block read last; 0 when none was read.
  std::uint32_t blockSize() const { return blockSize_; }

  // The part of FileVersion after its last "." (all of it when there is none).
  std::string GetBuildOnly() const;

private:
  struct VersionStrings {
    std::string CompanyName, FileDescription, FileVersion, InternalName, LegalCopyright,
        OriginalFilename, ProductName, ProductVersion, Comments;
  };

  std::string filename_;
  std::string languageInfo_;
  VersionStrings strings_;
  std::uint32_t blockSize_ = 0;
};
