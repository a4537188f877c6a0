// The files a lister looks at: the entries of one folder that the folder scan would hand over
// (a regular file of one of the listed audio extensions holding any bytes), sorted by name.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <set>
#include <string>
#include <vector>

struct ListedFile {
  std::string name;
  std::string path;
  std::time_t modified;
};

inline std::vector<ListedFile> scanFolder(const std::string& folder) {
  std::vector<ListedFile> files;
  DIR* directory = ::opendir(folder.c_str());
  if (directory == nullptr) {
    std::perror(folder.c_str());
    return files;
  }
  while (const dirent* entry = ::readdir(directory)) {
    std::string name = entry->d_name;
    const auto dot = name.rfind('.');
    if (dot == std::string::npos) continue;
    std::string extension = name.substr(dot);
    for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    static const std::set<std::string> audio = {".mp3", ".ogg", ".ape", ".wma", ".flac", ".opus", ".m4a", ".m4b", ".mp4",
                                                ".wav", ".aif", ".aiff", ".aifc", ".dsf"};
    if (audio.count(extension) == 0) continue;
    std::string path = folder + "/" + name;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0) continue;
    files.push_back({std::move(name), std::move(path), info.st_mtime});
  }
  ::closedir(directory);
  std::sort(files.begin(), files.end(), [](const ListedFile& a, const ListedFile& b) { return a.name < b.name; });
  return files;
}

// The line every lister prints: name, title, artist, m:ss, YYYY-MM-DD.
inline void printRow(const ListedFile& file, const std::string& title, const std::string& artist, long seconds) {
  std::tm local{};
  localtime_r(&file.modified, &local);
  char date[16];
  std::strftime(date, sizeof date, "%Y-%m-%d", &local);
  std::printf("%s\t%s\t%s\t%ld:%02ld\t%s\n", file.name.c_str(), title.c_str(), artist.c_str(), seconds / 60,
              seconds % 60, date);
}
