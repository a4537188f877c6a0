// WAV, AIFF and DSF files whose ID3v2 tag lies in a chunk: play time, the container's own texts in
// the panel, a tag chunk added, grown, shrunk and removed between foreign chunks of odd sizes, and
// damaged sizes refused with the file left byte for byte as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>

#include "chunkfiles.h"
#include "testfiles.h"
#include "core/dispatch.h"
#include "core/tagsave.h"
#include "formats/riff/aifffile.h"

namespace {

// The data is held without its header and pad byte. The defaulted comparison covers identifier and
// bytes, so comparing two lists checks the order, number and content of the chunks at once.
struct ParsedChunk {
  std::string id;
  Bytes data;
  bool operator==(const ParsedChunk&) const = default;
};

// Takes the bytes from the highest to the lowest, shifting the value up each time: 0x10 0x27 read
// as little endian gives 0x2710, or 10000. It does not check the range, so the caller has to make
// sure that at + count lies within the bytes.
std::uint64_t numberAt(const Bytes& bytes, std::size_t at, int count, bool bigEndian) {
  std::uint64_t value = 0;
  for (int i = 0; i < count; ++i) {
    const std::size_t index = at + static_cast<std::size_t>(bigEndian ? i : count - 1 - i);
    value = value << 8 | bytes[index];
  }
  return value;
}

// The chunks of a form that is laid out exactly: the form's size counts the rest of the file, and
// the chunks with their pad bytes fill it. None otherwise.
std::optional<std::vector<ParsedChunk>> strictChunks(const Bytes& file, bool bigEndian) {
  // The form's size leaves out its own first 8 bytes, the identifier and the size field. Anything
  // but an exact match counts as broken, as a reader would otherwise miss the last chunk or run
  // past the end.
  if (file.size() < 12 || numberAt(file, 4, 4, bigEndian) != file.size() - 8) return std::nullopt;
  std::vector<ParsedChunk> chunks;
  std::size_t at = 12;
  while (at < file.size()) {
    // A rest too short for a chunk header means that the chunks do not fill the form.
    if (file.size() - at < 8) return std::nullopt;
    const std::size_t size = numberAt(file, at + 4, 4, bigEndian);
    // The pad byte must be there too, even behind the last chunk. The claimed size is held against
    // the room that is left and not added to the position first, so a huge size cannot carry it
    // past the check.
    if (size + (size & 1) > file.size() - at - 8) return std::nullopt;
    chunks.push_back({std::string(file.begin() + at, file.begin() + at + 4),
                      Bytes(file.begin() + at + 8, file.begin() + at + 8 + size)});
    at += 8 + size + (size & 1);
  }
  return chunks;
}

// Both spellings go, as WAV files here use "id3 " and AIFF files "ID3 ", while one of the WAV
// files below has the upper-case one.
std::vector<ParsedChunk> withoutTagChunks(std::vector<ParsedChunk> chunks) {
  std::erase_if(chunks, [](const ParsedChunk& chunk) { return chunk.id == "id3 " || chunk.id == "ID3 "; });
  return chunks;
}

TagChanges titleAndComment(const std::string& title, const std::string& comment) {
  TagChanges changes;
  changes.keys = {{KeyChange::Kind::set, "TITLE", {title}}, {KeyChange::Kind::set, "COMMENT", {comment}}};
  return changes;
}

// Each call reads the file through a dispatch of its own, so what the test sees comes from the
// file and not from an object used in an earlier step.
audiotag panelOf(const std::string& path) {
  TagDispatch dispatch;
  audiotag tag;
  EXPECT_TRUE(dispatch.readTag(path, tag)) << path;
  return tag;
}

ListEntry entryOf(const std::string& path) {
  TagDispatch dispatch;
  ListEntry entry;
  EXPECT_TRUE(dispatch.rowFor(path)->listEntry(path, entry)) << path;
  return entry;
}

// Three bytes of data force a pad byte, so the chunk takes 8 + 3 + 1 = 12 bytes. Code that forgets
// the pad would look for the next chunk one byte too early.
Bytes oddChunk(bool bigEndian, const std::string& id) { return formChunk(bigEndian, id, toBytes("odd")); }

// A form with odd-sized foreign chunks in front of the sound and behind it, and a tag chunk between
// them when one is given.
Bytes formAroundTag(bool bigEndian, const std::optional<Bytes>& tag) {
  std::vector<Bytes> chunks;
  if (bigEndian) {
    chunks = {oddChunk(true, "APPL"), aiffCommonChunk(8000, 8000), aiffSoundChunk(8000)};
  } else {
    chunks = {oddChunk(false, "junk"), wavFormatChunk(8000), formChunk(false, "data", pcmFrames(8000, false))};
  }
  if (tag) chunks.push_back(formChunk(bigEndian, bigEndian ? "ID3 " : "id3 ", *tag));
  // The chunk behind the tag has to move whenever the tag changes its size, which is what makes it
  // the one most easily damaged.
  chunks.push_back(oddChunk(bigEndian, "tail"));
  return chunkForm(bigEndian, bigEndian ? "AIFF" : "WAVE", chunks);
}

struct FormKind {
  const char* name;
  const char* extension;
  bool bigEndian;
};
const FormKind formKinds[] = {{"wav", ".wav", false}, {"aiff", ".aiff", true}};

class FormTagChunk : public testing::TestWithParam<FormKind> {
protected:
  TempFolder folder;
  std::string path = folder.file(std::string("song") + GetParam().extension);

  // Reads the file anew and expects an exact layout after each step. When the layout is broken the
  // list comes back empty, so the comparisons that follow fail too.
  std::vector<ParsedChunk> chunksNow() {
    const auto chunks = strictChunks(readBytes(path), GetParam().bigEndian);
    EXPECT_TRUE(chunks) << "the sizes of the form no longer fit";
    return chunks.value_or(std::vector<ParsedChunk>{});
  }
};

TEST_P(FormTagChunk, TagChunkAddedGrownShrunkAndRemovedKeepsEveryOtherChunk) {
  const bool bigEndian = GetParam().bigEndian;
  writeBytes(path, formAroundTag(bigEndian, std::nullopt));
  // The chunks of the file before it ever had a tag; every later step is compared with them, byte
  // for byte.
  const std::vector<ParsedChunk> foreign = chunksNow();
  EXPECT_DOUBLE_EQ(entryOf(path).duration, 1.0);

  // Added: at the end of the form.
  ASSERT_TRUE(saveTagChanges(path, titleAndComment("Added", "short")));
  std::vector<ParsedChunk> chunks = chunksNow();
  ASSERT_EQ(chunks.size(), foreign.size() + 1);
  EXPECT_EQ(chunks.back().id, bigEndian ? "ID3 " : "id3 ");
  EXPECT_EQ(withoutTagChunks(chunks), foreign);
  EXPECT_EQ(panelOf(path).Title, "Added");

  // Grown past the padding the first save left: the chunk takes the new size.
  const std::string longComment(9001, 'c');
  // The length is odd and far beyond the few bytes saved before.
  ASSERT_TRUE(saveTagChanges(path, titleAndComment("Grown", longComment)));
  chunks = chunksNow();
  EXPECT_EQ(withoutTagChunks(chunks), foreign);
  // back() is the tag chunk, because the first save put it at the end of the form and later ones
  // leave it there.
  const std::size_t grownSize = chunks.back().data.size();
  EXPECT_GT(grownSize, longComment.size());
  Tag grown;
  ASSERT_TRUE(readWholeTag(path, grown));
  EXPECT_EQ(grown.firstValue("COMMENT").size(), longComment.size());

  // Shrunk: the chunk gives the room back.
  ASSERT_TRUE(saveTagChanges(path, titleAndComment("Shrunk", "x")));
  chunks = chunksNow();
  EXPECT_EQ(withoutTagChunks(chunks), foreign);
  // A tag that shrinks by some 9000 bytes must not keep all of that as padding: the chunk itself
  // gets smaller.
  EXPECT_LT(chunks.back().data.size(), grownSize);
  EXPECT_EQ(panelOf(path).Title, "Shrunk");

  TagDispatch dispatch;
  ASSERT_TRUE(dispatch.remove(path));
  // The header of the tag chunk has to go along with its data, and the form's size must shrink to
  // match, or chunksNow would find the layout broken.
  EXPECT_EQ(chunksNow(), foreign);
  EXPECT_FALSE(dispatch.remove(path)) << "a file without a tag has none to remove";
}

TEST_P(FormTagChunk, TagChunkBetweenForeignChunksIsReplacedWhereItLies) {
  const bool bigEndian = GetParam().bigEndian;
  // Here the tag lies in front of the "tail" chunk and not at the end, so a larger one cannot
  // simply grow at the end of the file.
  writeBytes(path, formAroundTag(bigEndian, id3v23Tag(5001, "Old title")));
  const std::vector<ParsedChunk> before = chunksNow();
  ASSERT_TRUE(saveTagChanges(path, titleAndComment("New title", std::string(7000, 'n'))));
  const std::vector<ParsedChunk> after = chunksNow();
  ASSERT_EQ(after.size(), before.size());
  // The comparison goes by position, so a tag chunk moved to the end would fail on its identifier.
  // Of the tag chunk nothing but the identifier is compared, as its content is meant to change.
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(after[i].id, before[i].id);
    const bool tagChunk = before[i].id == "id3 " || before[i].id == "ID3 ";
    if (!tagChunk) {
      EXPECT_EQ(after[i], before[i]) << before[i].id;
    }
  }
  Tag tag;
  ASSERT_TRUE(readWholeTag(path, tag));
  EXPECT_EQ(tag.firstValue("TITLE"), "New title");
  // Composer and picture come from the old tag and are not named in the changes, so the save has
  // to carry them over into the new one.
  EXPECT_EQ(tag.firstValue("COMPOSER"), "Old composer");
  EXPECT_EQ(tag.pictures.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Forms, FormTagChunk, testing::ValuesIn(formKinds),
                         [](const testing::TestParamInfo<FormKind>& info) { return std::string(info.param.name); });

// A damaged file of a row, and how it was damaged.
struct DamagedFile {
  const char* name;
  const char* extension;
  // Called when the test runs, not while the table is set up.
  std::function<Bytes()> bytes;
};

// The counterpart of numberAt, working on a copy. For byte 1 of a 4-byte number the shift is 8 in
// little endian and 16 in big endian; bits of the value beyond the given width are lost.
Bytes withNumber(Bytes bytes, std::size_t at, std::uint64_t value, int count, bool bigEndian) {
  for (int i = 0; i < count; ++i) {
    const int shift = 8 * (bigEndian ? count - 1 - i : i);
    bytes[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(value >> shift);
  }
  return bytes;
}

// The count must not be larger than the file, since the subtraction is unsigned and would wrap
// round to a huge size.
Bytes cut(Bytes bytes, std::size_t count) {
  bytes.resize(bytes.size() - count);
  return bytes;
}

// Where the chunk of the identifier lies in a form built by formAroundTag.
std::size_t chunkAt(const Bytes& file, const std::string& id) {
  // Looks at each byte position and not from chunk to chunk, so it returns the first place where
  // the four letters occur, even inside another chunk's data. 0 means not found and cannot be
  // mistaken for a chunk, since those start at 12.
  for (std::size_t at = 12; at + 4 <= file.size(); ++at)
    if (std::memcmp(&file[at], id.data(), 4) == 0) return at;
  return 0;
}

// These three must stay above the table, whose entries read them to build their damaged copies.
const Bytes taggedWav = formAroundTag(false, id3v23Tag(600, "Old"));
const Bytes taggedAiff = formAroundTag(true, id3v23Tag(600, "Old"));
const Bytes taggedDsf = dsfFile(1, id3v23Tag(600, "Old"));

// Offset 4 holds the form's size, rightly the file size less 8. Five bytes less than that leaves 7
// of the 12 bytes of "tail", too few for a chunk header. In the row where the tag runs on, 0x0800
// goes into the ID3v2 size field as 0, 0, 8, 0, which at seven bits a byte means 1024. A DSF file
// has its total size at 12 and the place of its tag at 20; behind the header parts of 28 and 52
// bytes the data chunk starts at 80, with its size at 84.
const DamagedFile damagedFiles[] = {
    {"WavRiffSizeTooBig", ".wav", [] { return withNumber(taggedWav, 4, taggedWav.size() + 100, 4, false); }},
    {"WavTruncated", ".wav", [] { return cut(taggedWav, 40); }},
    {"WavDataSizeTooBig", ".wav",
     [] { return withNumber(taggedWav, chunkAt(taggedWav, "data") + 4, 1u << 30, 4, false); }},
    {"WavOddRiffSizeSplitsAChunk", ".wav", [] { return withNumber(taggedWav, 4, taggedWav.size() - 8 - 5, 4, false); }},
    {"WavTagRunsIntoTheNextChunk", ".wav",
     [] { return withNumber(taggedWav, chunkAt(taggedWav, "id3 ") + 8 + 6, 0x0800, 4, true); }},
    {"WavTagChunkPastTheForm", ".wav",
     [] { return withNumber(taggedWav, chunkAt(taggedWav, "id3 ") + 4, 601 + 12, 4, false); }},
    {"AiffFormSizeTooBig", ".aiff", [] { return withNumber(taggedAiff, 4, taggedAiff.size(), 4, true); }},
    {"AiffTruncated", ".aiff", [] { return cut(taggedAiff, 3); }},
    {"AiffSoundSizeTooBig", ".aiff",
     [] { return withNumber(taggedAiff, chunkAt(taggedAiff, "SSND") + 4, 0x7FFFFFF1, 4, true); }},
    {"AiffTagChunkPastTheForm", ".aiff",
     [] { return withNumber(taggedAiff, chunkAt(taggedAiff, "ID3 ") + 4, 620, 4, true); }},
    {"DsfFileSizeWrong", ".dsf", [] { return withNumber(taggedDsf, 12, taggedDsf.size() + 1, 8, false); }},
    {"DsfTruncated", ".dsf", [] { return cut(taggedDsf, 700); }},
    {"DsfMetadataPastTheEnd", ".dsf", [] { return withNumber(taggedDsf, 20, taggedDsf.size() + 10, 8, false); }},
    {"DsfMetadataInsideTheData", ".dsf", [] { return withNumber(taggedDsf, 20, 200, 8, false); }},
    {"DsfDataSizeTooBig", ".dsf", [] { return withNumber(taggedDsf, 84, taggedDsf.size(), 8, false); }},
};

class DamagedChunkSizes : public testing::TestWithParam<DamagedFile> {};

// Saving and removing both have to find the damage before they write anything, since the file is
// compared byte for byte after each of them.
TEST_P(DamagedChunkSizes, AreRefusedWithTheFileByteIdentical) {
  TempFolder folder;
  const std::string path = folder.file(std::string("damaged") + GetParam().extension);
  const Bytes damaged = GetParam().bytes();
  writeBytes(path, damaged);
  EXPECT_FALSE(saveTagChanges(path, titleAndComment("New", "New")));
  EXPECT_EQ(readBytes(path), damaged);
  TagDispatch dispatch;
  EXPECT_FALSE(removeWholeTag(dispatch, path));
  EXPECT_EQ(readBytes(path), damaged);
  // What can be read is still listed.
  ListEntry entry;
  // Listing is more lenient than saving: sizes that do not fit forbid a change to the file but not
  // a look at it.
  EXPECT_TRUE(dispatch.rowFor(path)->listEntry(path, entry));
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedChunkSizes, testing::ValuesIn(damagedFiles),
                         [](const testing::TestParamInfo<DamagedFile>& info) { return std::string(info.param.name); });

// The play time of each container, and the panel's fall-back to the container's own texts.
struct ShownFile {
  const char* name;
  const char* extension;
  std::function<Bytes()> bytes;
  double duration;
  audiotag shown;
};

// Each text is a chunk of its own inside the LIST chunk, closed by a zero byte that its size
// counts. "Info title" thus has 11 bytes of data and needs a pad byte, which the size of the list
// has to include.
Bytes infoList(const std::vector<std::pair<std::string, std::string>>& texts) {
  Bytes data = toBytes("INFO");
  for (const auto& [id, text] : texts) {
    Bytes value = toBytes(text);
    value.push_back(0);
    const Bytes chunk = formChunk(false, id, value);
    data.insert(data.end(), chunk.begin(), chunk.end());
  }
  return formChunk(false, "LIST", data);
}

// An RF64 file: the sizes of the form and of "data" in ds64, the 32-bit fields all ones.
Bytes rf64File() {
  const Bytes sound = pcmFrames(22050, false);
  // The body is 8 + 8 + 8 + 4 = 28 bytes: the sizes of form and data, the number of sample frames,
  // and an empty table of further sizes.
  Bytes ds64;
  appendLittleEndian(ds64, 0, 8);  // the form's size, filled in below
  appendLittleEndian(ds64, sound.size(), 8);
  appendLittleEndian(ds64, 22050, 8);
  appendLittleEndian(ds64, 0, 4);
  // Put together by hand because the size field must hold all ones in place of the real size. A
  // reader that took it literally would never reach the tag chunk behind the sound.
  Bytes data = toBytes("data");
  appendLittleEndian(data, 0xFFFFFFFF, 4);
  data.insert(data.end(), sound.begin(), sound.end());
  Bytes file = chunkForm(false, "WAVE",
                         {formChunk(false, "ds64", ds64), wavFormatChunk(44100), data,
                          formChunk(false, "id3 ", id3v23Tag(300, "Large"))});
  // The file is first built as an ordinary form and then renamed, so only the sizes still have to
  // be changed.
  std::memcpy(file.data(), "RF64", 4);
  file = withNumber(file, 4, 0xFFFFFFFF, 4, false);
  // The form's size can be filled in only now that the file is complete. It is the first field of
  // the ds64 body, at 12 bytes for the form's head plus 8 for the chunk's, which is 20.
  return withNumber(file, 20, file.size() - 8, 8, false);
}

audiotag titled(std::string title, std::string artist = {}, std::string comment = {}) {
  audiotag tag;
  tag.Title = std::move(title);
  tag.Artist = std::move(artist);
  tag.Comment = std::move(comment);
  return tag;
}

// The play time is frames over rate, as in 4000 / 8000 = 0.5. The file cut short held 8000 frames
// of 4 bytes; without its last 16000 bytes 4000 remain, so what counts is the sound that is there
// and not the size the chunk claims. InfoTexts uses the first row by its index, so that one has to
// stay in front.
const ShownFile shownFiles[] = {
    {"WavInfoOnly", ".wav",
     [] {
       return chunkForm(false, "WAVE",
                        {wavFormatChunk(8000), infoList({{"INAM", "Info title"}, {"IART", "Info artist"}}),
                         formChunk(false, "data", pcmFrames(4000, false))});
     },
     0.5, titled("Info title", "Info artist")},
    {"WavTagAndInfo", ".wav",
     [] {
       // The tag's title wins over the one in the list, while the comment, which the tag lacks,
       // comes from the list: the choice is made field by field.
       return chunkForm(false, "WAVE",
                        {wavFormatChunk(8000), formChunk(false, "data", pcmFrames(12000, false)),
                         infoList({{"INAM", "Info title"}, {"ICMT", "Info comment"}}),
                         formChunk(false, "ID3 ", id3v23Tag(200, "Tag title"))});
     },
     1.5, titled("Tag title", "", "Info comment")},
    {"Rf64", ".wav", rf64File, 0.5, titled("Large")},
    {"WavCutShort", ".wav",
     [] { return cut(chunkForm(false, "WAVE", {wavFormatChunk(8000), formChunk(false, "data", pcmFrames(8000, false))}), 16000); },
     0.5, titled("")},
    {"AiffTextChunks", ".aiff",
     [] {
       // The same rule with AIFF's own text chunks: NAME gives way to the tag's title, AUTH and
       // ANNO fill in artist and comment.
       return chunkForm(true, "AIFF",
                        {formChunk(true, "NAME", toBytes("Name")), formChunk(true, "AUTH", toBytes("Auth")),
                         formChunk(true, "ANNO", toBytes("Anno")), aiffCommonChunk(48000, 48000),
                         aiffSoundChunk(48000), formChunk(true, "ID3 ", id3v23Tag(200, "Tag title"))});
     },
     1.0, titled("Tag title", "Auth", "Anno")},
    {"Aifc", ".aifc",
     [] { return chunkForm(true, "AIFC", {aiffCommonChunk(11025, 22050), aiffSoundChunk(11025)}); }, 0.5, titled("")},
    {"Dsf", ".dsf", [] { return dsfFile(8, id3v23Tag(300, "Dsd title")); }, 8.0 * 8 * dsfBlockBytes / dsfRate,
     titled("Dsd title")},
};

class ShownFiles : public testing::TestWithParam<ShownFile> {};

TEST_P(ShownFiles, ListPlayTimeAndPanel) {
  TempFolder folder;
  const std::string path = folder.file(std::string("shown") + GetParam().extension);
  writeBytes(path, GetParam().bytes());
  EXPECT_NEAR(entryOf(path).duration, GetParam().duration, 1e-9);
  const audiotag panel = panelOf(path);
  EXPECT_EQ(panel.Title, GetParam().shown.Title);
  EXPECT_EQ(panel.Artist, GetParam().shown.Artist);
  EXPECT_EQ(panel.Comment, GetParam().shown.Comment);
}

INSTANTIATE_TEST_SUITE_P(Files, ShownFiles, testing::ValuesIn(shownFiles),
                         [](const testing::TestParamInfo<ShownFile>& info) { return std::string(info.param.name); });

TEST(InfoTexts, AreKeptAndNotRewrittenByASave) {
  TempFolder folder;
  const std::string path = folder.file("info.wav");
  // The first row has texts in a LIST chunk and no tag, so the save has to add the tag chunk.
  writeBytes(path, shownFiles[0].bytes());
  const auto before = strictChunks(readBytes(path), false);
  ASSERT_TRUE(saveTagChanges(path, titleAndComment("Tag title", "")));
  const auto after = strictChunks(readBytes(path), false);
  // Both layouts must have parsed before they are dereferenced below.
  ASSERT_TRUE(before && after);
  EXPECT_EQ(withoutTagChunks(*after), *before);
  EXPECT_EQ(panelOf(path).Title, "Tag title");
  // The new tag has no artist, so the panel still takes it from the list, which the save left
  // alone.
  EXPECT_EQ(panelOf(path).Artist, "Info artist");
}

TEST(Rf64, IsReadButRefusedForSavingWithAMessage) {
  TempFolder folder;
  const std::string path = folder.file("large.wav");
  const Bytes original = rf64File();
  writeBytes(path, original);
  Tag tag;
  ASSERT_TRUE(readWholeTag(path, tag));
  EXPECT_EQ(tag.firstValue("TITLE"), "Large");
  const RowResult saved = saveTagChanges(path, titleAndComment("New", ""));
  EXPECT_FALSE(saved);
  // The message is checked as well as the refusal, so that the user learns that the kind of file
  // is the reason.
  ASSERT_EQ(saved.messages.size(), 1u);
  EXPECT_NE(saved.messages[0].find("RF64"), std::string::npos) << saved.messages[0];
  EXPECT_EQ(readBytes(path), original);
}

TEST(ExtendedRate, ReadsTheRatesOfRealFiles) {
  // Exponent and mantissa as AIFF writers store them.
  const struct {
    // Ten bytes: a sign bit, a 15-bit exponent with a bias of 16383, and a 64-bit mantissa whose
    // leading one is stored. For 44100 the exponent is 0x400E - 0x3FFF = 15 and the top 16
    // mantissa bits, 0xAC44, are 44100 themselves. An exponent one lower halves the value, so
    // 0xAC45 with 0x400D gives 22050.5, which shows that fractions are kept.
    Bytes bytes;
    double rate;
  } rates[] = {
      {{0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, 44100},
      {{0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0}, 48000},
      {{0x40, 0x0B, 0xFA, 0, 0, 0, 0, 0, 0, 0}, 8000},
      {{0x40, 0x0D, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, 22050},
      {{0x40, 0x0D, 0xAC, 0x45, 0, 0, 0, 0, 0, 0}, 22050.5},
      {{0xC0, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, 0},  // negative
      {{0x7F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}, 0},     // infinite
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
  };
  // Negative and infinite values come out as 0, the same as a stored zero, so a caller has just
  // one value to check for a rate it cannot use.
  for (const auto& [bytes, rate] : rates) EXPECT_DOUBLE_EQ(extendedToDouble(bytes.data()), rate) << rate;
}

}  // namespace
