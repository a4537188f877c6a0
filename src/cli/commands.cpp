/*
 * Carries out the list, show, save and remove commands on parsed arguments. A file that fails sets
 * the status to 1 and the loop goes on, so one bad file does not stop the rest. Listing gathers
 * and sorts the walked files before it reads their tags, while saving builds the key changes anew
 * for each file, writes them and prints the tag as read back. JSON objects are collected and
 * written as one array at the end; plain text goes out file by file.
 */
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
#include "core/panelview.h"
#include "core/tagsave.h"

namespace {

// Prints what the row had to say about a read; true when it was done.
bool report(const RowResult& result, const std::string& path) {
  if (result.status == RowResult::Status::notThisFormat) printMessage("Unsupported file type: " + path);
  // A read that was done can still have messages; only those of a failed one go through
  // printFailure.
  for (const std::string& message : result.messages) {
    if (result) printMessage(message);
    else printFailure(message);
  }
  return static_cast<bool>(result);
}

// A FIFO, device or folder named like an audio file: refused before anything reads it.
bool isNotARegularFile(const std::string& path) {
  struct stat info {};
  // A path that stat cannot reach gives false, so a missing file is left for the later calls to
  // report. Links are followed, so a link to a regular file passes.
  return ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

// Every panel field gets a line, even an empty one; the extended fields follow only when there are
// any to print.
void printTag(const audiotag& tag, const std::optional<ExtendedTag>& extended) {
  for (std::size_t i = 0; i < AudiotagFieldNames.size(); ++i)
    std::cout << AudiotagFieldNames[i] << '=' << escapeLine(audiotagField(tag, i)) << '\n';
  if (!extended) return;
  for (std::size_t i = 0; i < ExtendedFieldNames.size(); ++i)
    std::cout << ExtendedFieldNames[i] << '=' << escapeLine(extendedField(*extended, i)) << '\n';
}

// The member names are the printed field names in lower case. Without extended fields their
// members are left out rather than written empty.
std::string tagJson(const std::string& path, const audiotag& tag, const std::optional<ExtendedTag>& extended) {
  std::string object = "{" + jsonMember("file", path);
  for (std::size_t i = 0; i < AudiotagFieldNames.size(); ++i)
    object += ", " + jsonMember(lowerAscii(AudiotagFieldNames[i]), audiotagField(tag, i));
  if (extended)
    for (std::size_t i = 0; i < ExtendedFieldNames.size(); ++i)
      object += ", " + jsonMember(lowerAscii(ExtendedFieldNames[i]), extendedField(*extended, i));
  return object + "}";
}

// The field options as the window's boxes and Extended page would save them, then --set, --add and
// --unset in their order.
TagChanges changesGiven(const Arguments& arguments, const std::string& path) {
  // The texts and the marks are kept apart because an empty text is a change too: --title "" must
  // not look like a title that was not given. When an option is repeated, the last text stands.
  audiotag typed;
  EditedFields given{};
  for (const auto& [field, text] : arguments.fields) {
    audiotagField(typed, field) = text;
    given[field] = true;
  }
  TagChanges changes;
  changes.keys = panelChanges(path, typed, given);
  for (const auto& [field, text] : arguments.extendedFields)
    for (KeyChange& change : extendedFieldChanges(field, text)) changes.keys.push_back(std::move(change));
  changes.keys.insert(changes.keys.end(), arguments.keyChanges.begin(), arguments.keyChanges.end());
  return changes;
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
  // The offset is in seconds east of UTC and becomes minutes here. The sign is printed on its own
  // and both parts use the absolute value, as a remainder would otherwise be negative: -12600
  // seconds are -210 minutes and print as -03:30.
  const long offset = local.tm_gmtoff / 60;
  char zone[48];
  std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", offset < 0 ? '-' : '+', std::labs(offset) / 60, std::labs(offset) % 60);
  return std::string(text) + zone;
}

// Switches on each declared file type, so that none is turned off in the settings the listing
// passes on.
config allTypesListed() {
  config settings;
  for (const RowDeclaration* row : declaredRows()) settings.fileTypes[row->settingsKey] = true;
  return settings;
}

}  // namespace

int listFolder(const TagDispatch& dispatch, const Arguments& arguments) {
  // The argument check has made sure that list has exactly one operand.
  const std::string& root = arguments.operands.front();
  int status = 0;
  std::vector<WalkedFile> found;
  FolderWalkCalls calls;
  // Both callbacks write to locals of this function: the walk only collects, and an unreadable
  // folder costs the status but not the files found elsewhere.
  calls.found = [&found](WalkedFile file) { found.push_back(std::move(file)); };
  calls.unreadable = [&status](const UnreadableFolder& folder) {
    printMessage("Cannot read the folder " + folder.path + ": " + std::strerror(folder.error));
    status = 1;
  };
  walkFolder(root, arguments.recursive, calls);
  // Ordered by byte values, whatever order the walk finds the files in, so "B" comes before "a".
  std::sort(found.begin(), found.end(),
            [](const WalkedFile& a, const WalkedFile& b) { return a.relativePath < b.relativePath; });

  const config settings = allTypesListed();
  std::vector<std::string> objects;
  for (const WalkedFile& file : found) {
    ListEntry entry;
    const RowResult listed = takeListEntry(dispatch, settings, root + "/" + file.relativePath, entry);
    for (const std::string& message : listed.messages) printMessage(message);
    // Only a raised result drops the file from the list. Any other keeps its line with what the
    // entry holds, though its messages have been printed.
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
  if (arguments.json) std::cout << jsonArray(objects);
  return status;
}

int showFiles(const TagDispatch& dispatch, const Arguments& arguments) {
  int status = 0;
  std::vector<std::string> objects;
  for (std::size_t i = 0; i < arguments.operands.size(); ++i) {
    const std::string& path = arguments.operands[i];
    // The blank line goes by position, so it is also written before a file that then fails.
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
    // Read separately from the panel's fields; when nothing comes back the file is still shown and
    // the status stays as it is.
    const std::optional<ExtendedTag> extended = readExtendedFields(path);
    if (arguments.json) objects.push_back(tagJson(path, tag, extended));
    else printTag(tag, extended);
  }
  if (arguments.json) std::cout << jsonArray(objects);
  return status;
}

int saveFiles(const TagDispatch& dispatch, const Arguments& arguments) {
  int status = 0;
  for (std::size_t i = 0; i < arguments.operands.size(); ++i) {
    const std::string& path = arguments.operands[i];
    if (i > 0) std::cout << '\n';
    // Drops what an earlier file left behind, so that its reason is not reported with this one.
    clearFailure();
    if (isNotARegularFile(path)) {
      printMessage("Can not save tag to the file: " + path);
      status = 1;
      continue;
    }
    if (!reportResult(saveTagChanges(path, changesGiven(arguments, path)), path, "Can not save tag to the file: ")) {
      status = 1;
      continue;
    }
    // What is printed comes from the file and not from the options, so it shows what was really
    // stored. A read that fails here gives status 1 although the save itself was done.
    audiotag readBack;
    if (report(dispatch.readTag(path, readBack), path)) printTag(readBack, readExtendedFields(path));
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
    // Through the one removal, so that the history keeps what it took for an undo.
    if (!reportResult(removeWholeTag(dispatch, path), path, "Can not remove tag from the file: ")) status = 1;
  }
  return status;
}
