/*
 * Finds the tag atoms and play time of an MP4 file and takes the panel's fields out of it.
 * analyseMp4 comes first: it loads the whole "moov" atom and records where the atoms below it lie
 * in that copy, and the tag and duration are then read from this layout. The duration falls back
 * from the movie header to the total in "mvex", then to a sum over the fragments, which reads the
 * file again and so needs it still open. Removal goes through the writer with an edit that empties
 * each key.
 */
#include "formats/mp4/mp4file.h"

#include <array>

#include "formats/mp4/mp4items.h"
#include "formats/mp4/mp4writer.h"
#include "platform/errors.h"
#include "platform/inputfile.h"
#include "platform/text.h"

namespace {

// The keys of the eight fields in panel order.
constexpr std::array<std::string_view, 8> panelKeys = {"TITLE", "ARTIST", "ALBUM", "TRACKNUMBER",
                                                       "DATE", "GENRE", "COMMENT", "COPYRIGHT"};

// The atom must come from a walk over these same bytes: its position is an offset into them, and
// nothing is checked here.
ByteSpan bodyOf(ByteSpan bytes, const Mp4Atom& atom) {
  return bytes.subspan(static_cast<std::size_t>(atom.bodyStart()), static_cast<std::size_t>(atom.size - atom.headerSize));
}

// The child of the type inside container, and whether the container's children were all walked.
std::optional<Mp4Atom> childOf(ByteSpan bytes, const Mp4Atom& container, std::string_view type, bool& sound) {
  const Mp4Children children = childAtoms(bytes, childrenStart(bytes, container), container.end());
  // Only ever cleared, so one flag passed through several calls remembers a broken walk in any of
  // them.
  sound = sound && children.whole;
  const Mp4Atom* found = children.find(type);
  // Returned as a copy because found points into children, which ends with this call.
  return found ? std::optional<Mp4Atom>(*found) : std::nullopt;
}

// A field cut off by the end of the body reads as 0, which callers take as unknown or as no flags
// set.
std::uint32_t word(ByteSpan body, std::size_t at) { return at + 4 <= body.size() ? bigEndian32(body.data() + at) : 0; }

// A full box's fields behind its version and flags: at the first offset for version 0, at the
// second for version 1 (whose times are 64-bit).
std::size_t fieldAt(ByteSpan body, std::size_t version0, std::size_t version1) {
  return !body.empty() && body[0] == 1 ? version1 : version0;
}

// The movie header's duration in seconds; 0 when it is not known.
double movieSeconds(ByteSpan mvhd) {
  const bool longTimes = !mvhd.empty() && mvhd[0] == 1;
  // Version and flags take 4 bytes and the two times 4 or 8 each, so the time scale lies at 4 + 4
  // + 4 = 12 or 4 + 8 + 8 = 20.
  const std::uint32_t timeScale = word(mvhd, fieldAt(mvhd, 12, 20));
  // The 64-bit read at 24 has no bounds check of its own, so the body must reach 32 bytes first.
  if (timeScale == 0 || mvhd.size() < (longTimes ? 32u : 20u)) return 0;
  const std::uint64_t duration = longTimes ? bigEndian64(mvhd.data() + 24) : word(mvhd, 16);
  // All ones: the duration is not known.
  if (duration == (longTimes ? ~std::uint64_t{0} : 0xFFFFFFFFu)) return 0;
  return static_cast<double>(duration) / timeScale;
}

// The duration of the track's samples in one fragment ("traf"), in its media time scale.
std::uint64_t fragmentDuration(ByteSpan bytes, const Mp4Atom& traf, std::uint32_t track, std::uint32_t defaultDuration) {
  const Mp4Children children = childAtoms(bytes, traf.bodyStart(), traf.end());
  const Mp4Atom* tfhd = children.find("tfhd");
  if (!tfhd) return 0;
  const ByteSpan header = bodyOf(bytes, *tfhd);
  if (word(header, 4) != track) return 0;
  // The top byte is the version; the flags are the lower 24 bits.
  const std::uint32_t flags = word(header, 0) & 0xFFFFFF;
  // Base data offset and sample description index come before the default duration when present.
  const std::size_t durationAt = 8 + ((flags & 1) ? 8 : 0) + ((flags & 2) ? 4 : 0);
  // The fragment's own default replaces the one from "trex". With flags 0x0B it lies at 8 + 8 + 4
  // = 20.
  if (flags & 8) defaultDuration = word(header, durationAt);
  std::uint64_t total = 0;
  for (const Mp4Atom& run : children.atoms) {
    if (!run.is("trun")) continue;
    const ByteSpan body = bodyOf(bytes, run);
    const std::uint32_t runFlags = word(body, 0) & 0xFFFFFF;
    const std::uint64_t count = word(body, 4);
    // Without durations per sample, every sample of the run lasts the default.
    if ((runFlags & 0x100) == 0) {
      total += count * defaultDuration;
      continue;
    }
    // Behind flags and count come an optional data offset and optional first-sample flags, then
    // the sample records.
    const std::size_t first = 8 + ((runFlags & 1) ? 4 : 0) + ((runFlags & 4) ? 4 : 0);
    std::size_t step = 0;
    // A record holds 4 bytes for each field present, the duration first. Run flags 0x305 give
    // first = 16 and step = 8, so the third duration is read at 32.
    for (const std::uint32_t field : {0x100u, 0x200u, 0x400u, 0x800u}) step += (runFlags & field) ? 4 : 0;
    // The body's size bounds the loop too, so a count larger than the records present adds
    // nothing.
    for (std::uint64_t i = 0; i < count && first + i * step + 4 <= body.size(); ++i) total += word(body, first + i * step);
  }
  return total;
}

// A fragmented file's play time: the sample durations of the first track over all its fragments.
double fragmentsSeconds(InputFile& file, const Mp4Layout& layout) {
  const ByteSpan bytes(layout.moovBytes);
  const Mp4Atom* trak = layout.moovChildren.find("trak");
  const Mp4Atom* mvex = layout.moovChildren.find("mvex");
  if (!trak || !mvex) return 0;
  // Whether a walk was complete matters to a save, not to the play time.
  bool ignored = true;
  const std::optional<Mp4Atom> tkhd = childOf(bytes, *trak, "tkhd", ignored);
  const std::optional<Mp4Atom> mdia = childOf(bytes, *trak, "mdia", ignored);
  const std::optional<Mp4Atom> mdhd = mdia ? childOf(bytes, *mdia, "mdhd", ignored) : std::nullopt;
  if (!tkhd || !mdhd) return 0;
  const ByteSpan trackHeader = bodyOf(bytes, *tkhd);
  const std::uint32_t track = word(trackHeader, fieldAt(trackHeader, 12, 20));
  const ByteSpan mediaHeader = bodyOf(bytes, *mdhd);
  const std::uint32_t timeScale = word(mediaHeader, fieldAt(mediaHeader, 12, 20));
  std::uint32_t defaultDuration = 0;
  for (const Mp4Atom& trex : childAtoms(bytes, mvex->bodyStart(), mvex->end()).atoms)
    if (trex.is("trex") && word(bodyOf(bytes, trex), 4) == track) defaultDuration = word(bodyOf(bytes, trex), 12);
  if (timeScale == 0) return 0;
  std::uint64_t total = 0;
  for (const Mp4Atom& moof : layout.top.atoms) {
    if (!moof.is("moof")) continue;
    if (moof.size > INT32_MAX) break;  // read into memory whole
    ByteBuffer fragment(static_cast<std::size_t>(moof.size));
    // A failed read ends the sum; the fragments counted so far still give a duration.
    if (!file.readAt(moof.start, fragment.data(), static_cast<std::int32_t>(moof.size))) break;
    // The buffer starts at the "moof" itself, so its children begin at headerSize, not at a file
    // position.
    for (const Mp4Atom& traf : childAtoms(fragment, moof.headerSize, moof.size).atoms)
      if (traf.is("traf")) total += fragmentDuration(fragment, traf, track, defaultDuration);
  }
  return static_cast<double>(total) / timeScale;
}

}  // namespace

bool analyseMp4(const std::string& fileName, InputFile& file, Mp4Layout& layout) {
  layout = Mp4Layout{};
  if (!file.open(fileName)) return false;
  layout.fileSize = file.size();
  std::optional<Mp4Children> top = topLevelAtoms(file);
  if (!top) return false;
  layout.top = std::move(*top);
  const Mp4Atom* moov = layout.top.find("moov");
  if (!moov) return false;
  layout.moov = *moov;
  if (moov->size > INT32_MAX) return false;  // read into memory whole
  layout.moovBytes.resize(static_cast<std::size_t>(moov->size));
  if (!file.readAt(moov->start, layout.moovBytes.data(), static_cast<std::int32_t>(moov->size))) return false;
  const ByteSpan bytes(layout.moovBytes);
  // Moved to 0 so that child positions index moovBytes: for a "moov" at 4096 with an 8-byte header
  // they start at 8, not 4104. layout.moov keeps the file position.
  Mp4Atom inMemory = *moov;
  inMemory.start = 0;
  layout.moovChildren = childAtoms(bytes, inMemory.bodyStart(), inMemory.end());
  bool sound = layout.moovChildren.whole;
  // A file without a tag is no failure: the optionals stay empty and items has no atoms.
  if (const Mp4Atom* udta = layout.moovChildren.find("udta")) {
    layout.udta = *udta;
    layout.meta = childOf(bytes, *udta, "meta", sound);
    if (layout.meta) layout.ilst = childOf(bytes, *layout.meta, "ilst", sound);
    if (layout.ilst) {
      layout.items = childAtoms(bytes, layout.ilst->bodyStart(), layout.ilst->end());
      sound = sound && layout.items.whole;
    }
  }
  layout.sound = sound;
  return true;
}

double mp4Duration(InputFile& file, const Mp4Layout& layout) {
  const ByteSpan bytes(layout.moovBytes);
  const Mp4Atom* mvhd = layout.moovChildren.find("mvhd");
  if (!mvhd) return 0;
  const ByteSpan header = bodyOf(bytes, *mvhd);
  if (const double seconds = movieSeconds(header); seconds > 0) return seconds;
  const std::uint32_t timeScale = word(header, fieldAt(header, 12, 20));
  bool ignored = true;
  const Mp4Atom* mvex = layout.moovChildren.find("mvex");
  const std::optional<Mp4Atom> mehd = mvex ? childOf(bytes, *mvex, "mehd", ignored) : std::nullopt;
  const ByteSpan body = mehd ? bodyOf(bytes, *mehd) : ByteSpan{};
  const bool longDuration = !body.empty() && body[0] == 1;
  // Version 1 stores 64 bits behind the 4 bytes of version and flags, hence the 12 bytes needed.
  const std::uint64_t duration = longDuration ? (body.size() >= 12 ? bigEndian64(body.data() + 4) : 0) : word(body, 4);
  if (duration == 0 || timeScale == 0) return fragmentsSeconds(file, layout);
  return static_cast<double>(duration) / timeScale;
}

bool TMp4File::ReadFile(const std::string& fileName) {
  *this = TMp4File{};
  InputFile file;
  Mp4Layout layout;
  // On failure the object stays as reset above: not valid, with empty fields.
  if (!analyseMp4(fileName, file, layout)) return false;
  valid_ = true;
  sound_ = layout.sound;
  duration_ = mp4Duration(file, layout);
  Tag = panelFields(readIlstTag(layout.moovBytes, layout.items.atoms));
  return true;
}

bool TMp4File::RemoveTag(const std::string& fileName) {
  // The fields in memory are cleared even if the write below fails.
  cleartag(Tag);
  TagEdit edit;
  for (const std::string_view key : panelKeys) edit.changes.push_back({std::string(key), {}});
  // The track number and its total share one item. Emptying the number alone would turn 3 of 12
  // into 0 of 12 instead of removing the item.
  edit.changes.push_back({"TRACKTOTAL", {}});
  return writeMp4Ilst(fileName, [&](ByteSpan bytes, const std::vector<Mp4Atom>& items) {
    return editedIlstBody(bytes, items, edit);
  });
}

