// velmora-tag: the folder list and the tag panel's commands from the command line.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/text.h"
#include "workbench/dispatch.h"
#include "workbench/listrow.h"

namespace {

constexpr const char* usageText =
    "usage: velmora-tag list FOLDER | show FILE... | save FILE [--title T] [--artist A] [--album A] "
    "[--track N] [--year Y] [--genre G] [--comment C] [--copyright C] | remove FILE...";

int usageError() {
  std::cerr << usageText << '\n';
  return 2;
}

std::string escapeValue(const std::string& value) {
  std::string out;
  for (const char c : value) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

void printTag(const audiotag& tag) {
  for (std::size_t i = 0; i < AudiotagFieldNames.size(); ++i)
    std::cout << AudiotagFieldNames[i] << '=' << escapeValue(audiotagField(tag, i)) << '\n';
}

audiotag readTag(const TagDispatch& dispatch, const std::string& path) {
  audiotag tag;
  if (const FormatRow* row = dispatch.rowFor(path)) row->readTag(path, tag);
  return tag;
}

std::string dateText(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

int listFolder(const TagDispatch& dispatch, const std::string& folder) {
  DIR* directory = ::opendir(folder.c_str());
  if (directory == nullptr) {
    std::cerr << "Cannot read the folder " << folder << ": " << std::strerror(errno) << '\n';
    return 1;
  }
  // Names with their time of last change, taken from the one look at each entry.
  std::vector<std::pair<std::string, std::time_t>> names;
  while (const dirent* entry = ::readdir(directory)) {
    struct stat info {};
    const std::string name = entry->d_name;
    if (::stat((folder + "/" + name).c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        isScanCandidate(name, info.st_size))
      names.emplace_back(name, info.st_mtime);
  }
  ::closedir(directory);
  std::sort(names.begin(), names.end());

  config allTypes;
  allTypes.mp3 = allTypes.ogg = allTypes.ape = allTypes.wma = true;
  int status = 0;
  for (const auto& [name, modified] : names) {
    const std::string path = folder + "/" + name;
    try {
      if (const auto entry = takeListEntry(dispatch, allTypes, path))
        std::cout << name << '\t' << entry->title << '\t' << entry->artist << '\t'
                  << durationText(roundedSeconds(entry->duration)) << '\t' << dateText(modified) << '\n';
    } catch (const std::exception& error) {
      std::cerr << error.what() << '\n';
      status = 1;
    }
  }
  return status;
}

int showFiles(const TagDispatch& dispatch, const std::vector<std::string>& paths) {
  int status = 0;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (i > 0) std::cout << '\n';
    try {
      if (!fileExists(paths[i])) throw VelmoraError("Cannot open the file " + paths[i]);
      printTag(readTag(dispatch, paths[i]));
    } catch (const std::exception& error) {
      std::cerr << error.what() << '\n';
      status = 1;
    }
  }
  return status;
}

int saveFile(const TagDispatch& dispatch, const std::vector<std::string>& args) {
  if (args.empty()) return usageError();
  const std::string& path = args[0];
  std::map<std::string, std::string> changes;
  for (std::size_t i = 1; i < args.size(); i += 2) {
    if (i + 1 >= args.size() || args[i].rfind("--", 0) != 0) return usageError();
    changes[args[i].substr(2)] = args[i + 1];
  }
  const auto saveFailed = [&path] {
    std::cerr << "Can not save tag to the file: " << path << '\n';
    return 1;
  };
  // A FIFO, device or folder is refused before anything reads it.
  if (!fileExists(path)) return saveFailed();
  audiotag texts = readTag(dispatch, path);
  for (const auto& change : changes) {
    const auto* field = std::find_if(AudiotagFieldNames.begin(), AudiotagFieldNames.end(),
                                     [&](const char* candidate) { return lowerAscii(candidate) == change.first; });
    if (field == AudiotagFieldNames.end()) return usageError();
    audiotagField(texts, static_cast<std::size_t>(field - AudiotagFieldNames.begin())) = change.second;
  }
  const FormatRow* row = dispatch.rowFor(path);
  if (row == nullptr || !row->save || !row->save(path, texts)) return saveFailed();
  printTag(readTag(dispatch, path));
  return 0;
}

int removeTags(const TagDispatch& dispatch, const std::vector<std::string>& paths) {
  int status = 0;
  for (const std::string& path : paths) {
    if (!fileExists(path)) {
      std::cerr << "Can not remove tag from the file: " << path << '\n';
      status = 1;
      continue;
    }
    if (const FormatRow* row = dispatch.rowFor(path); row != nullptr && row->remove) row->remove(path);
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    std::cerr << usageText << '\n';
    return args.empty() ? 2 : 0;
  }
  const std::string& command = args[0];
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  try {
    TagDispatch dispatch;
    if (command == "list" && rest.size() == 1) return listFolder(dispatch, rest[0]);
    if (command == "show" && !rest.empty()) return showFiles(dispatch, rest);
    if (command == "save") return saveFile(dispatch, rest);
    if (command == "remove" && !rest.empty()) return removeTags(dispatch, rest);
  } catch (const std::exception& error) {
    std::cerr << error.what() << '\n';
    return 1;
  }
  return usageError();
}
