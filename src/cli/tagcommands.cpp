/*
 * Carries whole tags from audio files to text, JSON and other audio files, and from JSON back into
 * files. Reading goes through readTagOf into a Tag, which is then printed or copied; changes from
 * a JSON list or a source tag are gathered into one TagChanges for each file and written by
 * saveChanges. Import takes the file names and tags of the JSON that export writes, but not its
 * pictures. A file that fails is reported and sets the status to 1, and the loop goes on with the
 * next.
 */
#include "cli/tagcommands.h"

#include <iostream>

#include "cli/diagnostics.h"
#include "cli/escaping.h"
#include "cli/jsonreader.h"
#include "core/dispatch.h"
#include "core/tagsave.h"
#include "formats/common/imageheader.h"
#include "platform/failurereason.h"
#include "platform/files.h"

namespace {

// An import file larger than this is surely no tag list.
constexpr std::int64_t maxImportBytes = 256 << 20;

bool readTagOf(const std::string& path, Tag& tag) {
  // A reason left from an earlier file could otherwise end up in this one's message.
  clearFailure();
  const RowResult read = readWholeTag(path, tag);
  // Looked for only when the read failed: a file that is there costs no look-up of its own.
  if (!read && !fileExists(path)) {
    printMessage("Cannot open the file " + path);
    return false;
  }
  return reportResult(read, path, "Cannot read the tag of the file ");
}

bool saveChanges(const std::string& path, const TagChanges& changes) {
  clearFailure();
  return reportResult(saveTagChanges(path, changes), path, "Can not save tag to the file: ");
}

std::string pictureJson(const Picture& picture) {
  std::uint32_t width = picture.width, height = picture.height;
  // The stored size may be unset; then both numbers come from the image data, and when its header
  // cannot be read they stay as stored.
  if (width == 0 || height == 0)
    if (const std::optional<ImageHeader> header = readImageHeader(picture.data)) {
      width = header->width;
      height = header->height;
    }
  return "{" + jsonMember("type", picture.type) + ", " + jsonMember("mime", picture.mimeType) + ", " +
         jsonMember("description", picture.description) + ", " + jsonMember("width", width) + ", " +
         jsonMember("height", height) + ", " + jsonMember("size", static_cast<long long>(picture.data.size())) + "}";
}

std::string tagJson(const std::string& path, const Tag& tag) {
  std::string object = "{" + jsonMember("file", path) + ", \"tags\": {";
  for (std::size_t i = 0; i < tag.fields.size(); ++i) {
    // Keys and values go through jsonText, so a stray byte in them becomes U+FFFD with no copy of
    // the bytes, unlike the path above.
    object += (i == 0 ? "" : ", ") + jsonText(tag.fields[i].key) + ": [";
    for (std::size_t v = 0; v < tag.fields[i].values.size(); ++v)
      object += (v == 0 ? "" : ", ") + jsonText(tag.fields[i].values[v]);
    object += "]";
  }
  object += "}, \"pictures\": [";
  for (std::size_t i = 0; i < tag.pictures.size(); ++i) object += (i == 0 ? "" : ", ") + pictureJson(tag.pictures[i]);
  return object + "]}";
}

void appendTagLines(std::string& lines, const Tag& tag) {
  // A field with several values gives one key=value line for each, and a field with none gives no
  // line.
  for (const TagField& field : tag.fields)
    for (const std::string& value : field.values) {
      appendEscapedLine(lines, field.key);
      lines += '=';
      appendEscapedLine(lines, value);
      lines += '\n';
    }
}

// A JSON file name: "file_bytes" (percent-encoded bytes) when the export had to give one, else "file".
std::optional<std::string> fileNameOf(const JsonValue& entry) {
  if (const JsonValue* bytes = entry.member("file_bytes"); bytes && bytes->type == JsonValue::Type::string) {
    std::string name;
    const std::string& encoded = bytes->text;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
      // Two more characters must follow the sign: caf%E9 becomes caf and the byte E9, while a %
      // nearer the end is copied as it stands.
      if (encoded[i] == '%' && i + 2 < encoded.size()) {
        name += static_cast<char>(std::stoi(encoded.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        name += encoded[i];
      }
    }
    return name;
  }
  const JsonValue* file = entry.member("file");
  if (!file || file->type != JsonValue::Type::string) return std::nullopt;
  return file->text;
}

// The changes a JSON entry's "tags" ask for: each key listed gets its values (one string or a list;
// an empty list removes it); keys not listed stay as they are.
std::optional<TagChanges> changesOf(const JsonValue& entry) {
  const JsonValue* tags = entry.member("tags");
  if (!tags || tags->type != JsonValue::Type::object) return std::nullopt;
  TagChanges changes;
  for (const auto& [key, value] : tags->members) {
    KeyChange change{KeyChange::Kind::set, tagKey(key), {}};
    if (value.type == JsonValue::Type::string) {
      change.values.push_back(value.text);
    } else if (value.type == JsonValue::Type::array) {
      for (const JsonValue& item : value.items) {
        // One item that is no string refuses the entire entry, so none of its keys are saved.
        if (item.type != JsonValue::Type::string) return std::nullopt;
        change.values.push_back(item.text);
      }
    } else {
      return std::nullopt;
    }
    changes.keys.push_back(std::move(change));
  }
  return changes;
}

}  // namespace

int showWholeTags(const Arguments& arguments) {
  int status = 0;
  const bool headed = arguments.operands.size() > 1;
  std::vector<std::string> objects;
  for (std::size_t i = 0; i < arguments.operands.size(); ++i) {
    const std::string& path = arguments.operands[i];
    Tag tag;
    if (!readTagOf(path, tag)) {
      status = 1;
      continue;
    }
    if (arguments.json) {
      // The objects wait for the end because they form one array, while plain text goes out file
      // by file.
      objects.push_back(tagJson(path, tag));
      continue;
    }
    // One write for the file's heading and lines.
    std::string lines;
    if (headed) lines = (i == 0 ? "==> " : "\n==> ") + escapeLine(path) + " <==\n";
    appendTagLines(lines, tag);
    std::cout << lines;
  }
  // Written even when no file could be read, as an empty array, so the output is still JSON.
  if (arguments.json) std::cout << jsonArray(objects);
  return status;
}

int importTags(const Arguments& arguments) {
  const std::string& jsonPath = arguments.operands.front();
  // The parser looks straight into these bytes, so they must stay in place until parseJson
  // returns.
  std::optional<ByteBuffer> bytes = readWholeFile(jsonPath, maxImportBytes);
  if (!bytes) {
    printMessage("Cannot open the file " + jsonPath);
    return 1;
  }
  std::string error;
  const std::optional<JsonValue> document =
      parseJson(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), error);
  if (!document || document->type != JsonValue::Type::array) {
    printMessage(jsonPath + ": " + (document ? "not a list of files" : error));
    return 1;
  }
  int status = 0;
  // Entries are handled in order and each is saved on its own: a bad one is reported, counted from
  // 1, and those already saved stay saved.
  for (std::size_t i = 0; i < document->items.size(); ++i) {
    const JsonValue& entry = document->items[i];
    const std::optional<std::string> path = fileNameOf(entry);
    const std::optional<TagChanges> changes = path ? changesOf(entry) : std::nullopt;
    if (!changes) {
      printMessage(jsonPath + ": entry " + std::to_string(i + 1) + " needs a \"file\" and \"tags\" of strings");
      status = 1;
    } else if (!saveChanges(*path, *changes)) {
      status = 1;
    }
  }
  return status;
}

int copyTags(const Arguments& arguments) {
  const std::string& source = arguments.operands.front();
  Tag tag;
  // Without the source's tag no target is touched.
  if (!readTagOf(source, tag)) return 1;
  int status = 0;
  for (std::size_t i = 1; i < arguments.operands.size(); ++i) {
    const std::string& target = arguments.operands[i];
    // Without a row for the target no key is held back here, and all of them go to saveChanges.
    const RowDeclaration* row = declarationFor(target);
    TagChanges changes;
    for (const TagField& field : tag.fields) {
      // A key the target's format has no place for is left behind, and said so.
      if (row && !row->storesKey(field.key)) {
        // A key left behind is only told; it does not change the exit status.
        printMessage("Not copied to " + target + ", its tag has no place for it: " + field.key);
        continue;
      }
      changes.keys.push_back({KeyChange::Kind::set, field.key, field.values});
    }
    // Pictures are part of the change only when the arguments ask for them.
    if (arguments.pictures) changes.pictures = tag.pictures;
    if (!saveChanges(target, changes)) status = 1;
  }
  return status;
}
