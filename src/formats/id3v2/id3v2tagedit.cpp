// The save of an edit of the whole tag: the old tag's frames in version-2.3 form, those of the keys
// the edit names replaced in the place of the first of them, the rest carried over as they are.
#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <set>

#include "formats/flac/pictureblocks.h"
#include "formats/id3v2/genres.h"
#include "formats/id3v2/id3v2.h"
#include "formats/id3v2/id3v2convert.h"
#include "formats/id3v2/id3v2fields.h"
#include "formats/id3v2/id3v2frames.h"
#include "formats/id3v2/id3v2keys.h"
#include "formats/id3v2/id3v2pictures.h"
#include "formats/id3v2/id3v2wholetag.h"
#include "platform/files.h"

namespace {

// What replaces the pictures when the edit gives them; keys are upper case, so no key is named so.
constexpr std::string_view picturesGroup = "pictures";

// Keys written together into one frame go as one group, named in lower case as no key is.
constexpr std::string_view trackGroup = "track", discGroup = "disc";
std::string groupOf(std::string_view key) {
  if (key == TrackNumberKey || key == TrackTotalKey) return std::string(trackGroup);
  if (key == DiscNumberKey || key == DiscTotalKey) return std::string(discGroup);
  return std::string(key);
}

bool isOpaque(const Version23Frame& frame) { return frame.format & (v23Compressed | v23Encrypted); }

std::string_view dataOf(const Version23Frame& frame) {
  return std::string_view(frame.content).substr((frame.format & v23Grouped) && !frame.content.empty() ? 1 : 0);
}

// The keys of a kept frame; a compressed or encrypted one is known by its identifier alone.
std::vector<std::string> keysOf(const Version23Frame& frame) {
  if (!isOpaque(frame)) return frameKeys(frame.identifier, dataOf(frame));
  if (frame.identifier[0] == 'W' || (frame.identifier[0] == 'T' && frame.identifier != "TXXX"))
    return frameKeys(frame.identifier, {});
  return {};
}

Version23Frame newFrame(std::string identifier, std::string data) { return {std::move(identifier), 0, 0, std::move(data)}; }

// The edit's values per key, empty texts left out; the last change of a key counts.
std::map<std::string, std::vector<std::string>, std::less<>> changesOf(const TagEdit& edit) {
  std::map<std::string, std::vector<std::string>, std::less<>> changes;
  for (const TagField& field : edit.changes) {
    std::vector<std::string>& values = changes[tagKey(field.key)];
    values.clear();
    for (const std::string& value : field.values)
      if (!value.empty()) values.push_back(value);
  }
  return changes;
}

class FrameEditor {
public:
  FrameEditor(std::vector<Version23Frame> old, const TagEdit& edit) : old_(std::move(old)), changes_(changesOf(edit)) {
    for (const Version23Frame& frame : old_)
      if (!isOpaque(frame))
        for (TagField& field : frameFields(frame.identifier, dataOf(frame), 3))
          for (std::string& value : field.values) oldFields_.addValue(field.key, std::move(value));
    for (const TagField& field : edit.changes) addGroup(groupOf(tagKey(field.key)));
    for (const std::string& group : order_) groups_[group] = framesOf(group);
    if (edit.pictures) {
      addGroup(std::string(picturesGroup));
      for (const Picture& picture : *edit.pictures)
        groups_[std::string(picturesGroup)].push_back(newFrame("APIC", apicFrameContent(picture)));
    }
  }

  // The new frames in the place of the first old frame of their group, the rest behind the old ones.
  std::string frames() {
    std::string out;
    std::set<std::string> written;
    const auto write = [&](const std::string& group) {
      if (!written.insert(group).second) return;
      for (const Version23Frame& frame : groups_[group]) out += frameBytes(frame.identifier, 0, 0, frame.content);
    };
    for (const Version23Frame& frame : old_) {
      if (const auto group = replacingGroup(frame)) {
        write(*group);
        continue;
      }
      out += frameBytes(frame.identifier, frame.status, frame.format, frame.content);
    }
    for (const std::string& group : order_) write(group);
    return out;
  }

private:
  void addGroup(const std::string& group) {
    if (std::find(order_.begin(), order_.end(), group) == order_.end()) order_.push_back(group);
  }

  std::optional<std::string> replacingGroup(const Version23Frame& frame) const {
    if (frame.identifier == "APIC" && groups_.count(std::string(picturesGroup))) return std::string(picturesGroup);
    for (const std::string& key : keysOf(frame))
      if (groups_.count(groupOf(key))) return groupOf(key);
    return std::nullopt;
  }

  // The edited values of a key, else the file's.
  std::vector<std::string> valuesOf(std::string_view key) const {
    const auto changed = changes_.find(key);
    return changed != changes_.end() ? changed->second : oldFields_.valuesOf(key);
  }

  // The first old frame of the key that can be read: its description and language are kept.
  std::optional<FrameText> oldTextOf(std::string_view identifier, std::string_view key) const {
    for (const Version23Frame& frame : old_) {
      if (frame.identifier != identifier || isOpaque(frame)) continue;
      const auto keys = keysOf(frame);
      if (std::find(keys.begin(), keys.end(), key) != keys.end()) return readFrameText(identifier, dataOf(frame));
    }
    return std::nullopt;
  }

  std::vector<Version23Frame> framesOf(const std::string& group) const {
    if (group == trackGroup || group == discGroup) {
      const bool track = group == trackGroup;
      const auto first = [&](std::string_view key) {
        const auto values = valuesOf(key);
        return values.empty() ? std::string() : values.front();
      };
      const std::string number = first(track ? TrackNumberKey : DiscNumberKey);
      const std::string total = first(track ? TrackTotalKey : DiscTotalKey);
      if (number.empty() && total.empty()) return {};
      return {newFrame(track ? "TRCK" : "TPOS", textFrameData({total.empty() ? number : number + '/' + total}))};
    }
    const std::vector<std::string>& values = changes_.find(group)->second;
    if (values.empty()) return {};
    std::vector<Version23Frame> frames;
    if (group == DateKey) {
      for (auto& [identifier, data] : version23DateFrames(values)) frames.push_back(newFrame(identifier, data));
    } else if (group == OriginalDateKey) {
      frames.push_back(newFrame("TORY", textFrameData(values)));
    } else if (group == GenreKey) {
      std::vector<std::string> escaped;
      for (const std::string& genre : values) escaped.push_back(genreFrameText(genre));
      frames.push_back(newFrame("TCON", textFrameData(escaped)));
    } else if (const auto described = describedKeyOf(group)) {
      const auto old = oldTextOf(described->identifier, group);
      const std::string description = old ? old->description : described->description;
      if (described->identifier == "WXXX") {
        for (const std::string& link : values) frames.push_back(newFrame("WXXX", userLinkData(description, link)));
      } else {
        const std::string language = old ? old->language : "eng";
        frames.push_back(newFrame(described->identifier, describedTextData(language, description, values)));
      }
    } else if (isLinkFrame(group)) {
      for (const std::string& link : values) frames.push_back(newFrame(group, linkData(link)));
    } else if (const auto identifier = version23TextFrame(group)) {
      frames.push_back(newFrame(*identifier, textFrameData(values)));
    } else {
      const auto old = oldTextOf("TXXX", group);
      frames.push_back(newFrame("TXXX", userTextData(old ? old->description : userTextDescription(group), values)));
    }
    return frames;
  }

  std::vector<Version23Frame> old_;
  std::map<std::string, std::vector<std::string>, std::less<>> changes_;
  Tag oldFields_;
  std::vector<std::string> order_;  // the groups in the edit's order
  std::map<std::string, std::vector<Version23Frame>, std::less<>> groups_;
};

}  // namespace

std::optional<ID3v2TagInfo> editedId3v2Tag(const std::string& fileName, const ID3v2Location& location,
                                           const TagEdit& edit) {
  ID3v2TagInfo info;
  if (!TID3v2::LoadTagHeader(fileName, info, location)) return std::nullopt;
  const bool hasTag = std::memcmp(info.header.data(), "ID3", 3) == 0;
  const int version = info.header[3];
  // A tag that cannot be read whole would lose what could not be read.
  if (hasTag && (TID3v2::FullTagSize(info) == 0 || version < 2 || version > 4)) return std::nullopt;
  std::vector<Version23Frame> old;
  const bool read = forEachVersion23Frame(
      fileName, info, KeptFrameForm::wholeTag,
      [&](const FrameHeader&, std::string_view, std::vector<Version23Frame>& frames, bool discarded) {
        if (!discarded)
          for (Version23Frame& frame : frames) addKeptFrame(old, std::move(frame));
      });
  if (!read) return std::nullopt;
  info.keptFrames = FrameEditor(std::move(old), edit).frames();
  if (!edit.pictures) applyPictureEdit(info.keptFrames, edit.cover);
  return info;
}

bool id3v2EditWrites(const ID3v2TagInfo& edited) {
  return std::memcmp(edited.header.data(), "ID3", 3) == 0 || !edited.keptFrames.empty();
}

bool saveId3v2TagEdit(const std::string& fileName, const TagEdit& edit) {
  const FileEditSession session(fileName);
  if (!session.isOpen()) return false;
  auto edited = editedId3v2Tag(session.path(), {}, edit);
  if (!edited) return false;
  if (edit.changesNothing() || !id3v2EditWrites(*edited)) return true;
  return TID3v2::WriteTag(session.path(), *edited);
}
