#include "cli/commands.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <iostream>
#include <optional>

#include "cli/diagnostics.h"
#include "cli/escaping.h"
#include "formats/common/extendedtag.h"
#include "platform/failurereason.h"
#include "platform/files.h"
#include "platform/text.h"
#include "core/folderwalk.h"
#include "core/listing.h"

namespace {

// Prints what the row had to say; true when the operation was done.
bool report(const RowResult& result, const std::string& path) {
  if (result.status == RowResult::Status::notThisFormat) printMessage("Unsupported file type: " + path);
  for (const std::string& message : result.messages) {
    if (result) printMessage(message);
    else printFailure(message);
  }
  return static_cast<bool>(result);
}

// A FIFO, device or folder named like an audio file: refused before anything reads it.
bool isNotARegularFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

// The four fields beyond the eight, for a row that has them and a file it can read them from.
std::optional<ExtendedTag> readExtended(const std::string& path) {
  const RowDeclaration* row = declarationFor(path);
  return row && row->readExtended ? row->readExtended(path) : std::nullopt;
}

void printTag(const audiotag& tag, const std::optional<ExtendedTag>& extended) {
  for (std::size_t i = 0; i < AudiotagFieldNames.size(); ++i)
    std::cout << AudiotagFieldNames[i] << '=' << escapeLine(audiotagField(tag, i)) << '\n';
  if (!extended) return;
  for (std::size_t i = 0; i < ExtendedFieldNames.size(); ++i)
    std::cout << ExtendedFieldNames[i] << '=' << escapeLine(extendedField(*extended, i)) << '\n';
}

std::string tagJson(const std::string& path, const audiotag& tag, const std::optional<ExtendedTag>& extended) {
  std::string object = "{" + jsonMember("file", path);
  for (std::size_t i = 0; i < AudiotagFieldNames.size(); ++i)
    object += ", " + jsonMember(lowerAscii(AudiotagFieldNames[i]), audiotagField(tag, i));
  if (extended)
    for (std::size_t i = 0; i < ExtendedFieldNames.size(); ++i)
      object += ", " + jsonMember(lowerAscii(ExtendedFieldNames[i]), extendedField(*extended, i));
  return object + "}";
}

// After the eight fields: the given extended fields, with the others as the file holds them. A save of
// the eight writes the track number alone, so a file with a track total has it written back too.
// False when the save failed.
bool saveExtended(const std::string& path, const ExtendedTag& before,
                  const std::vector<std::pair<std::size_t, std::string>>& given) {
  if (given.empty() && before.TrackTotal.empty()) return true;
  ExtendedTag fields = before;
  for (const auto& [field, text] : given) extendedField(fields, field) = text;
  const RowDeclaration* row = declarationFor(path);
  if (underOneLock(path, [&] { return row->saveExtended(path, fields); })) return true;
  printFailure("Can not save the extended fields to the file: " + path);
  return false;
}

// The extended fields as the file holds them, when the row can store the given ones; checked before
// the eight fields are written, so that a save is not left half done.
std::optional<ExtendedTag> extendedBeforeSave(const std::string& path,
                                              const std::vector<std::pair<std::size_t, std::string>>& given) {
  const RowDeclaration* row = declarationFor(path);
  const std::optional<ExtendedTag> held = readExtended(path);
  // Nothing to write, nor a total to keep.
  if (given.empty()) return held.value_or(ExtendedTag{});
  const std::size_t totalField = ExtendedFieldNames.size() - 1;
  const bool givesTotal = std::any_of(given.begin(), given.end(), [&](const auto& field) {
    return field.first == totalField && !field.second.empty();
  });
  if (!row || !row->saveExtended || (givesTotal && !row->storesTrackTotal)) return std::nullopt;
  return held;
}

// Prints a JSON array of objects, one a line.
void printJsonArray(const std::vector<std::string>& objects) {
  std::cout << "[";
  for (std::size_t i = 0; i < objects.size(); ++i) std::cout << (i == 0 ? "\n" : ",\n") << objects[i];
  std::cout << "\n]\n";
}

std::tm localTime(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  return local;
}

std::string dateText(std::time_t when) {
  const std::tm local = localTime(when);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

// ISO 8601 local time with its offset: 2024-05-01T13:45:00+02:00.
std::string isoTime(std::time_t when) {
  const std::tm local = localTime(when);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  const long offset = local.tm_gmtoff / 60;
  char zone[48];
  std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", offset < 0 ? '-' : '+', std::labs(offset) / 60, std::labs(offset) % 60);
  return std::string(text) + zone;
}

config allTypesListed() {
  config settings;
  for (const RowDeclaration* row : declaredRows()) settings.fileTypes[row->settingsKey] = true;
  return settings;
}

}  // namespace

int listFolder(const TagDispatch& dispatch, const Arguments& arguments) {
  const std::string& root = arguments.operands.front();
  int status = 0;
  std::vector<WalkedFile> found;
  FolderWalkCalls calls;
  calls.found = [&found](WalkedFile file) { found.push_back(std::move(file)); };
  calls.unreadable = [&status](const UnreadableFolder& folder) {
    printMessage("Cannot read the folder " + folder.path + ": " + std::strerror(folder.error));
    status = 1;
  };
  walkFolder(root, arguments.recursive, calls);
  std::sort(found.begin(), found.end(),
            [](const WalkedFile& a, const WalkedFile& b) { return a.relativePath < b.relativePath; });

  const config settings = allTypesListed();
  std::vector<std::string> objects;
  for (const WalkedFile& file : found) {
    ListEntry entry;
    const RowResult listed = takeListEntry(dispatch, settings, root + "/" + file.relativePath, entry);
    for (const std::string& message : listed.messages) printMessage(message);
    if (listed.raised) {
      status = 1;
      continue;
    }
    const std::int64_t seconds = roundedSeconds(entry.duration);
    if (arguments.json) {
      objects.push_back("{" + jsonMember("file", file.relativePath) + ", " + jsonMember("title", entry.title) + ", " +
                        jsonMember("artist", entry.artist) + ", " + jsonMember("duration", seconds) + ", " +
                        jsonMember("modified", isoTime(file.modified)) + "}");
    } else {
      std::cout << escapeLine(file.relativePath) << '\t' << escapeLine(entry.title) << '\t'
                << escapeLine(entry.artist) << '\t' << durationText(seconds) << '\t' << dateText(file.modified)
                << '\n';
    }
  }
  if (arguments.json) printJsonArray(objects);
  return status;
}

int showFiles(const TagDispatch& dispatch, const Arguments& arguments) {
  int status = 0;
  std::vector<std::string> objects;
  for (std::size_t i = 0; i < arguments.operands.size(); ++i) {
    const std::string& path = arguments.operands[i];
    if (i > 0 && !arguments.json) std::cout << '\n';
    if (!fileExists(path)) {
      printMessage("Cannot open the file " + path);
      status = 1;
      continue;
    }
    audiotag tag;
    if (!report(dispatch.readTag(path, tag), path)) {
      status = 1;
      continue;
    }
    const std::optional<ExtendedTag> extended = readExtended(path);
    if (arguments.json) objects.push_back(tagJson(path, tag, extended));
    else printTag(tag, extended);
  }
  if (arguments.json) printJsonArray(objects);
  return status;
}

int saveFiles(const TagDispatch& dispatch, const Arguments& arguments) {
  int status = 0;
  for (std::size_t i = 0; i < arguments.operands.size(); ++i) {
    const std::string& path = arguments.operands[i];
    if (i > 0) std::cout << '\n';
    clearFailure();
    if (isNotARegularFile(path)) {
      printMessage("Can not save tag to the file: " + path);
      status = 1;
      continue;
    }
    // What the save keeps is read under its own lock, so that another writer's change made meanwhile
    // is neither lost nor overwritten.
    const std::optional<FileEditSession> held =
        fileExists(path) ? std::optional<FileEditSession>(std::in_place, path) : std::nullopt;
    if (held && !held->isOpen()) {
      printFailure("Can not save tag to the file: " + path);
      status = 1;
      continue;
    }
    // The fields not given keep what the file holds.
    audiotag texts;
    if (!report(dispatch.readTag(path, texts), path)) {
      status = 1;
      continue;
    }
    for (const auto& [field, text] : arguments.fields) audiotagField(texts, field) = text;
    const std::optional<ExtendedTag> extendedBefore = extendedBeforeSave(path, arguments.extendedFields);
    if (!extendedBefore) {
      printFailure("Can not save the extended fields to the file: " + path);
      status = 1;
      continue;
    }
    const RowResult saved = dispatch.save(path, texts);
    report(saved, path);
    if (saved.raised) {
      status = 1;
      continue;
    }
    if (!saved || !fileExists(path)) {
      if (saved.messages.empty()) printFailure("Can not save tag to the file: " + path);
      status = 1;
      continue;
    }
    if (!saveExtended(path, *extendedBefore, arguments.extendedFields)) status = 1;
    audiotag readBack;
    if (report(dispatch.readTag(path, readBack), path)) printTag(readBack, readExtended(path));
    else status = 1;
  }
  return status;
}

int removeTags(const TagDispatch& dispatch, const Arguments& arguments) {
  int status = 0;
  for (const std::string& path : arguments.operands) {
    if (!fileExists(path)) {
      printMessage("Can not remove tag from the file: " + path);
      status = 1;
      continue;
    }
    clearFailure();
    const RowResult removed = dispatch.remove(path);
    if (report(removed, path)) continue;
    if (removed.status == RowResult::Status::failed && removed.messages.empty())
      printFailure("Can not remove tag from the file: " + path);
    status = 1;
  }
  return status;
}
