#include "formats/id3v2/id3v2convert.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "formats/id3v2/id3v2fields.h"
#include "formats/id3v2/id3v2frames.h"
#include "formats/id3v2/id3v2keys.h"
#include "formats/id3v2/id3v2text.h"

namespace {

// Version-2.2 identifiers with a version-2.3 counterpart of the same layout (PIC apart); the rest
// (CRM, LNK, ...) cannot be expressed. iTunes' sort and compilation frames (TS?, TCP) take the
// identifiers iTunes itself writes into version-2.3 tags.
const std::map<std::string_view, std::string_view> version22Identifiers = {
    {"BUF", "RBUF"}, {"CNT", "PCNT"}, {"COM", "COMM"}, {"CRA", "AENC"}, {"ETC", "ETCO"}, {"EQU", "EQUA"},
    {"GEO", "GEOB"}, {"IPL", "IPLS"}, {"MCI", "MCDI"}, {"MLL", "MLLT"}, {"PIC", "APIC"}, {"POP", "POPM"},
    {"REV", "RVRB"}, {"RVA", "RVAD"}, {"SLT", "SYLT"}, {"STC", "SYTC"}, {"TAL", "TALB"}, {"TBP", "TBPM"},
    {"TCM", "TCOM"}, {"TCO", "TCON"}, {"TCR", "TCOP"}, {"TDA", "TDAT"}, {"TDY", "TDLY"}, {"TEN", "TENC"},
    {"TFT", "TFLT"}, {"TIM", "TIME"}, {"TKE", "TKEY"}, {"TLA", "TLAN"}, {"TLE", "TLEN"}, {"TMT", "TMED"},
    {"TOA", "TOPE"}, {"TOF", "TOFN"}, {"TOL", "TOLY"}, {"TOR", "TORY"}, {"TOT", "TOAL"}, {"TP1", "TPE1"},
    {"TP2", "TPE2"}, {"TP3", "TPE3"}, {"TP4", "TPE4"}, {"TPA", "TPOS"}, {"TPB", "TPUB"}, {"TRC", "TSRC"},
    {"TRD", "TRDA"}, {"TRK", "TRCK"}, {"TSI", "TSIZ"}, {"TSS", "TSSE"}, {"TT1", "TIT1"}, {"TT2", "TIT2"},
    {"TCP", "TCMP"}, {"TS2", "TSO2"}, {"TSA", "TSOA"}, {"TSC", "TSOC"}, {"TSP", "TSOP"}, {"TST", "TSOT"},
    {"TT3", "TIT3"}, {"TXT", "TEXT"}, {"TXX", "TXXX"}, {"TYE", "TYER"}, {"UFI", "UFID"}, {"ULT", "USLT"},
    {"WAF", "WOAF"}, {"WAR", "WOAR"}, {"WAS", "WOAS"}, {"WCM", "WCOM"}, {"WCP", "WCOP"}, {"WPB", "WPUB"},
    {"WXX", "WXXX"}};

// Version-2.4 frames that version 2.3 has no place for. TDRC, TDOR, TIPL and TMCL are translated;
// the sort frames TSOA, TSOP and TSOT stay, as iTunes writes them into version-2.3 tags too.
const std::set<std::string_view> version24Only = {"ASPI", "EQU2", "RVA2", "SEEK", "SIGN", "TDEN",
                                                  "TDRL", "TDTG", "TMOO", "TPRO", "TSST"};

// The frames the save writes from the object's fields; the old ones give way.
const std::set<std::string_view> writtenFromFields = {"TIT2", "TPE1", "TALB", "TRCK", "TYER",
                                                      "TCON", "TCOM", "TENC", "TCOP", "TLAN"};

// What follows the encoding byte of a frame that has one.
enum class Field {
  latin1String,  // terminated ISO-8859-1 (a MIME type, a price), taken as it is
  textString,    // terminated text in the frame's encoding
  byte1, bytes3, bytes8,
  values,        // the text to the end; version 4 separates several values by terminators
  strings,       // terminated texts to the end (the last one may lack its terminator)
  syncedText,    // text and 4-byte time stamp pairs to the end
  binary,
};
using Layout = std::vector<Field>;

std::optional<Layout> layoutOf(std::string_view identifier) {
  using enum Field;
  if (identifier == "TXXX") return Layout{textString, values};
  if (identifier == "IPLS") return Layout{strings};
  if (identifier[0] == 'T') return Layout{values};
  if (identifier == "WXXX") return Layout{textString, binary};
  if (identifier == "COMM" || identifier == "USLT") return Layout{bytes3, textString, strings};
  if (identifier == "APIC") return Layout{latin1String, byte1, textString, binary};
  if (identifier == "GEOB") return Layout{latin1String, textString, textString, binary};
  if (identifier == "USER") return Layout{bytes3, strings};
  if (identifier == "OWNE") return Layout{latin1String, bytes8, strings};
  if (identifier == "COMR") return Layout{latin1String, bytes8, latin1String, byte1, textString, textString, binary};
  if (identifier == "SYLT") return Layout{bytes3, byte1, byte1, textString, syncedText};
  return std::nullopt;
}

// A frame's data behind its encoding byte, cut into the fields of its layout.
struct Piece {
  bool text = false;
  bool terminated = false;
  std::string raw;
  std::u16string units;
};

struct ParsedFrame {
  unsigned char encoding = 0;
  std::vector<Piece> pieces;
};

std::optional<ParsedFrame> parseFrame(const Layout& layout, std::string_view data,
                                      KeptFrameForm form = KeptFrameForm::panelSave) {
  if (data.empty() || static_cast<unsigned char>(data[0]) > utf8) return std::nullopt;
  ParsedFrame parsed{static_cast<unsigned char>(data[0]), {}};
  const unsigned char encoding = parsed.encoding;
  const std::size_t terminatorSize = terminator(encoding).size();
  std::string_view rest = data.substr(1);
  const auto text = [&](bool mustEnd) -> bool {
    const std::size_t end = descriptionEnd(encoding, rest);
    if (end == 0 && mustEnd) return false;
    const std::size_t length = end == 0 ? rest.size() : end - terminatorSize;
    parsed.pieces.push_back({true, end != 0, {}, textUnits(encoding, rest.substr(0, length))});
    rest.remove_prefix(end == 0 ? rest.size() : end);
    return true;
  };
  const auto bytes = [&](std::size_t count) {
    if (rest.size() < count) return false;
    parsed.pieces.push_back({false, false, std::string(rest.substr(0, count)), {}});
    rest.remove_prefix(count);
    return true;
  };
  for (const Field field : layout) {
    bool ok = true;
    switch (field) {
      case Field::latin1String: ok = rest.find('\0') != std::string_view::npos && bytes(rest.find('\0') + 1); break;
      case Field::textString: ok = text(true); break;
      case Field::byte1: ok = bytes(1); break;
      case Field::bytes3: ok = bytes(3); break;
      case Field::bytes8: ok = bytes(8); break;
      case Field::binary: ok = bytes(rest.size()); break;
      case Field::strings:
        while (ok && !rest.empty()) ok = text(false);
        break;
      case Field::syncedText:
        while (ok && !rest.empty()) ok = text(true) && bytes(4);
        break;
      case Field::values: {
        if (form == KeptFrameForm::wholeTag) {
          while (!rest.empty()) text(false);
          break;
        }
        // Several values become one, "/"-separated, as version 2.3 lists them.
        const std::size_t first = parsed.pieces.size();
        while (!rest.empty()) text(false);
        Piece joined{true, false, {}, {}};
        for (std::size_t i = first; i < parsed.pieces.size(); ++i) {
          if (parsed.pieces[i].units.empty()) continue;
          if (!joined.units.empty()) joined.units += u'/';
          joined.units += parsed.pieces[i].units;
        }
        parsed.pieces.resize(first);
        parsed.pieces.push_back(joined);
        break;
      }
    }
    if (!ok) return std::nullopt;
  }
  return parsed;
}

// ISO-8859-1 and UTF-16 stay; UTF-16BE and UTF-8, which version 2.3 lacks, become ISO-8859-1 when
// every character has a byte there, else UTF-16 with a byte-order mark.
std::string contentOf(const ParsedFrame& parsed) {
  unsigned char encoding = parsed.encoding;
  if (encoding > utf16) {
    const bool narrow = std::all_of(parsed.pieces.begin(), parsed.pieces.end(),
                                    [](const Piece& piece) { return !piece.text || fitsLatin1(piece.units); });
    encoding = narrow ? latin1 : utf16;
  }
  std::string content(1, static_cast<char>(encoding));
  for (const Piece& piece : parsed.pieces)
    content += piece.text ? encodeUnits(encoding, piece.units) + (piece.terminated ? terminator(encoding) : "")
                          : piece.raw;
  return content;
}

std::string latin1Content(std::string_view text) { return '\0' + std::string(text); }

// A date frame's time (yyyy-MM-ddTHH:mm:ss, any part after the year left out) as the contents of
// TYER, TDAT (ddMM) and TIME (HHmm).
std::vector<std::pair<std::string, std::string>> dateFrames(const std::string& time) {
  const auto digits = [&](std::size_t at, std::size_t count) {
    return time.size() >= at + count &&
           std::all_of(time.begin() + static_cast<long>(at), time.begin() + static_cast<long>(at + count),
                       [](char c) { return c >= '0' && c <= '9'; });
  };
  std::vector<std::pair<std::string, std::string>> frames;
  if (!digits(0, 4)) return frames;
  frames.emplace_back("TYER", latin1Content(time.substr(0, 4)));
  if (digits(5, 2) && digits(8, 2)) frames.emplace_back("TDAT", latin1Content(time.substr(8, 2) + time.substr(5, 2)));
  if (digits(11, 2) && digits(14, 2))
    frames.emplace_back("TIME", latin1Content(time.substr(11, 2) + time.substr(14, 2)));
  return frames;
}

// Whether the frames hold the whole time: a year, a day or a minute.
bool holdsWholeTime(const std::string& time, std::size_t frames) {
  switch (time.size()) {
    case 4: return frames == 1;
    case 10: return frames == 2 && time[4] == '-' && time[7] == '-';
    case 16: return frames == 3 && time[4] == '-' && time[7] == '-' && time[10] == 'T' && time[13] == ':';
    default: return false;
  }
}

std::string asciiOf(const std::u16string& units) {
  std::string out;
  for (const char16_t unit : units) out += unit < 0x80 ? static_cast<char>(unit) : '?';
  return out;
}

// The first value of a text frame's data.
std::string firstValue(std::string_view data) {
  const auto parsed = parseFrame(Layout{Field::strings}, data);
  return parsed && !parsed->pieces.empty() ? asciiOf(parsed->pieces[0].units) : std::string();
}

// The image format of a version-2.2 picture ("JPG", "PNG", ...) as a MIME type.
std::string mimeOfImageFormat(std::string format) {
  format.erase(format.find_last_not_of(std::string(" \0", 2)) + 1);
  for (char& c : format) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (format == "jpg") format = "jpeg";
  if (format.empty() || format == "-->") return "-->";  // a link stays a link
  return "image/" + format;
}

// A version-2.4 text frame that version 2.3 lacks, as a TXXX under the frame's key, so that the
// key and its values stay.
std::vector<std::pair<std::string, std::string>> userTextOf(const std::string& identifier, const std::string& data) {
  auto parsed = parseFrame(Layout{Field::strings}, data);
  if (!parsed) return {};
  const std::string key = textFrameKey(identifier);
  parsed->pieces.insert(parsed->pieces.begin(), Piece{true, true, {}, std::u16string(key.begin(), key.end())});
  return {{"TXXX", contentOf(*parsed)}};
}

// The data of one frame, identifier already in version-2.3 form, as the version-2.3 frames that
// hold it: none when it has no such form, several for a date.
std::vector<std::pair<std::string, std::string>> translateData(std::string identifier, const std::string& data,
                                                               bool fromVersion22Picture, int version,
                                                               KeptFrameForm form) {
  if (version24Only.count(identifier)) {
    if (form == KeptFrameForm::wholeTag && identifier[0] == 'T') return userTextOf(identifier, data);
    return {};
  }
  if (form == KeptFrameForm::wholeTag && (identifier == "TDRC" || identifier == "TDOR")) {
    const auto text = readFrameText(identifier, data);
    if (!text || text->values.empty()) return {};
    if (identifier == "TDRC") return version23DateFrames(text->values);
    return {{"TORY", textFrameData(text->values)}};
  }
  if (identifier == "TDRC") return dateFrames(firstValue(data));
  if (identifier == "TDOR") {
    const auto date = dateFrames(firstValue(data));
    if (date.empty()) return {};
    return {{"TORY", date[0].second}};
  }
  if (identifier == "TIPL" || identifier == "TMCL") identifier = "IPLS";
  const auto layout = layoutOf(identifier);
  const bool encodingOk = !data.empty() && static_cast<unsigned char>(data[0]) <= utf16;
  // Kept byte for byte unless something in it needs to change.
  if (!layout || (encodingOk && version == 3 && !fromVersion22Picture)) return {{identifier, data}};
  if (fromVersion22Picture) {
    auto parsed = parseFrame(Layout{Field::bytes3, Field::byte1, Field::textString, Field::binary}, data);
    if (!parsed) return {};
    parsed->pieces[0].raw = mimeOfImageFormat(parsed->pieces[0].raw) + '\0';
    return {{identifier, contentOf(*parsed)}};
  }
  if (version == 2 && encodingOk) return {{identifier, data}};
  if (const auto parsed = parseFrame(*layout, data, form)) return {{identifier, contentOf(*parsed)}};
  // A malformed frame is kept as it was only when its encoding is one version 2.3 knows.
  if (encodingOk) return {{identifier, data}};
  return {};
}

// One frame of the old tag as version-2.3 frames, flags translated.
std::vector<Version23Frame> version23Frames(int version, const FrameHeader& frame, std::string_view content,
                                            bool tagUnsynchronised, KeptFrameForm form) {
  std::string identifier = frame.identifier;
  if (version == 2) {
    const auto found = version22Identifiers.find(identifier);
    if (found == version22Identifiers.end()) return {};
    identifier = found->second;
  }
  unsigned char status = 0, format = 0;
  std::string prefix, data;
  bool opaque = false;  // compressed or encrypted: the data cannot be looked into
  if (version == 3) {
    status = frame.status;
    format = frame.format;
    opaque = format & (v23Compressed | v23Encrypted);
    const std::size_t group = (!opaque && (format & v23Grouped) && !content.empty()) ? 1 : 0;
    prefix = content.substr(0, group);
    data = content.substr(group);
  } else if (version == 4) {
    const auto split = splitV24Content(content, frame.format,
                                       tagUnsynchronised || (frame.format & v24Unsynchronised));
    const bool compressed = frame.format & v24Compressed;
    if (!split || (compressed && !split->dataLength)) return {};
    opaque = frame.format & (v24Compressed | v24Encrypted);
    // Tag alter, file alter and read-only preservation sit one bit higher in version 3.
    status = static_cast<unsigned char>((frame.status & 0x70) << 1);
    if (compressed) {
      appendBigEndian32(prefix, *split->dataLength);
      format |= v23Compressed;
    }
    if (frame.format & v24Encrypted) {
      prefix += split->method;
      format |= v23Encrypted;
    }
    if (frame.format & v24Grouped) {
      prefix += split->group;
      format |= v23Grouped;
    }
    data = split->data;
  } else {
    data = content;
  }
  if (opaque) {
    // Carried as it is, unless its identifier or layout would have to change.
    const bool changes = version24Only.count(identifier) || identifier == "TDRC" || identifier == "TDOR" ||
                         identifier == "TIPL" || identifier == "TMCL";
    if (changes || (version == 4 && layoutOf(identifier))) return {};
    return {{identifier, status, format, prefix + data}};
  }
  std::vector<Version23Frame> frames;
  for (auto& [id, translated] :
       translateData(identifier, data, version == 2 && frame.identifier == "PIC", version, form))
    frames.push_back({id, status, format, prefix + translated});
  return frames;
}

bool discardedWhenAltered(int version, const FrameHeader& frame) {
  if (version == 3) return frame.status & 0x80;
  return version == 4 && (frame.status & 0x40);
}

// Text frames, and the list of people, stand once in a tag.
bool standsOnce(std::string_view identifier) {
  return (identifier[0] == 'T' && identifier != "TXXX") || identifier == "IPLS";
}

// Two lists of people as one.
std::string mergedPeople(const std::string& first, const std::string& second) {
  auto merged = parseFrame(Layout{Field::strings}, first);
  const auto more = parseFrame(Layout{Field::strings}, second);
  if (!merged || !more) return first;
  for (Piece& piece : merged->pieces) piece.terminated = true;
  merged->pieces.insert(merged->pieces.end(), more->pieces.begin(), more->pieces.end());
  merged->encoding = std::max(merged->encoding, more->encoding);  // UTF-16 holds both
  return contentOf(*merged);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> version23DateFrames(const std::vector<std::string>& dates) {
  if (dates.size() == 1) {
    auto frames = dateFrames(dates[0]);
    if (holdsWholeTime(dates[0], frames.size())) return frames;
  }
  return {{"TYER", textFrameData(dates)}};
}

bool forEachVersion23Frame(const std::string& fileName, const ID3v2TagInfo& info, KeptFrameForm form,
                           const Version23FrameVisitor& visit) {
  const int version = info.header[3];
  const std::int32_t tagSize = TID3v2::FullTagSize(info);
  if (tagSize == 0 || version < 2 || version > 4) return true;
  FrameWalker walker(info, tagSize, TagReading::whole);
  const bool tagUnsynchronised = info.header[5] & headerUnsynchronised;
  FrameHeader frame;
  if (walker.open(fileName)) {
    while (walker.next(frame)) {
      const auto content = walker.content(std::numeric_limits<std::uint32_t>::max());
      if (!content) continue;
      auto frames = version23Frames(version, frame, *content, tagUnsynchronised, form);
      visit(frame, *content, frames, discardedWhenAltered(version, frame));
    }
  }
  return !walker.failed();
}

void addKeptFrame(std::vector<Version23Frame>& kept, Version23Frame frame) {
  if (standsOnce(frame.identifier)) {
    const auto same = std::find_if(kept.begin(), kept.end(),
                                   [&](const Version23Frame& k) { return k.identifier == frame.identifier; });
    if (same != kept.end()) {
      if (frame.identifier == "IPLS" && !(same->format | frame.format))
        same->content = mergedPeople(same->content, frame.content);
      return;
    }
  }
  kept.push_back(std::move(frame));
}

std::string version23Identifier(std::string_view version22Identifier) {
  const auto found = version22Identifiers.find(version22Identifier);
  return found == version22Identifiers.end() ? std::string() : std::string(found->second);
}

bool collectKeptFrames(const std::string& fileName, ID3v2TagInfo& info, const std::set<std::string_view>& dropped) {
  const int version = info.header[3];
  const std::int32_t tagSize = TID3v2::FullTagSize(info);
  if (tagSize == 0 || version < 2 || version > 4) return true;
  const bool tagUnsynchronised = info.header[5] & headerUnsynchronised;
  std::vector<Version23Frame> kept;
  // Per described slot: what the reader sees of the frame it shows, and that frame's place in kept.
  std::map<std::size_t, std::pair<std::string, std::optional<std::size_t>>> shown;
  // Per described slot: the places in kept of its frames the reader sees, and whether each has a description.
  std::map<std::size_t, std::vector<std::pair<std::size_t, bool>>> seen;
  const bool read = forEachVersion23Frame(
      fileName, info, KeptFrameForm::panelSave,
      [&](const FrameHeader& frame, std::string_view content, std::vector<Version23Frame>& frames, bool discarded) {
        const auto slot = frameSlot(frame.identifier, version);
        if (slot == slotComment || slot == slotURL) {
          // The same choice the reader makes, on the same bytes.
          const auto buffer = frameBuffer(version, frame, content, tagUnsynchronised);
          if (buffer && static_cast<unsigned char>((*buffer)[0]) <= utf8) {
            auto& [shownBuffer, place] = shown[*slot];
            const auto keptPlace =
                (!discarded && frames.size() == 1) ? std::optional<std::size_t>(kept.size()) : std::nullopt;
            if (keptPlace) seen[*slot].emplace_back(*keptPlace, hasDescription(*buffer, *slot));
            if (replacesShownFrame(shownBuffer, *buffer, *slot)) {
              shownBuffer = *buffer;
              place = keptPlace;
            }
          }
        }
        if (discarded) return;
        for (Version23Frame& converted : frames)
          if (!writtenFromFields.count(converted.identifier)) addKeptFrame(kept, std::move(converted));
      });
  for (auto& [slot, view] : shown) {
    ID3v2TagInfo::ShownFrame& target = slot == slotComment ? info.shownComment : info.shownURL;
    target.text = textBehindDescription(view.first, slot);
    if (!view.second) continue;
    Version23Frame& frame23 = kept[*view.second];
    // Flags and group byte go with the frame: the save writes its own.
    if (!(frame23.format & (v23Compressed | v23Encrypted))) {
      target.content = frame23.content.substr((frame23.format & v23Grouped) ? 1 : 0);
      frame23.identifier.clear();
    }
  }
  for (const auto& [slot, places] : seen) {
    ID3v2TagInfo::ShownFrame& target = slot == slotComment ? info.shownComment : info.shownURL;
    for (const auto& [place, described] : places) {
      if (kept[place].identifier.empty() || dropped.count(kept[place].identifier)) continue;
      (described ? target.keptDescribed : target.keptPlain) = true;
    }
  }
  for (const Version23Frame& kept23 : kept)
    if (!kept23.identifier.empty() && !dropped.count(kept23.identifier))
      info.keptFrames += frameBytes(kept23.identifier, kept23.status, kept23.format, kept23.content);
  return read;
}
