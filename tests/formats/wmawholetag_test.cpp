// The whole tag of an ASF file (.wma): a file ffmpeg made and mutagen tagged is read under the unified
// keys, and a save of one key changes its attributes alone, as mutagen reads them, every other
// attribute and the audio kept.
#include "formats/asf/wmawholetag.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "formats/asf/asfheader.h"
#include "platform/files.h"
#include "platform/text.h"
#include "asffixture.h"
#include "encodedfiles.h"
#include "core/dispatch.h"

namespace {

// Run by the Python interpreter with the file's path as its only argument. It mixes text, DWORD,
// bool and byte array values, plus a lyric in a second language, so that each kind of reading and
// saving has a case. The picture value is laid out by hand: type byte 3, the data length in four
// little-endian bytes, the MIME type and description as UTF-16LE with a closing null, then 48
// bytes of data (8 of signature, 40 counting up). Title, album and genre are not set here, so they
// come from the encoded file.
const char* const tagScript = R"py(
import sys
from mutagen.asf import ASF, ASFDWordAttribute, ASFBoolAttribute, ASFByteArrayAttribute, ASFUnicodeAttribute
f = ASF(sys.argv[1])
f.tags["Author"] = ["Artist One", "Artist Two"]
f.tags["WM/AlbumArtist"] = ["Band"]
f.tags["WM/TrackNumber"] = [ASFDWordAttribute(3)]
f.tags["WM/PartOfSet"] = ["1/2"]
f.tags["WM/BeatsPerMinute"] = [ASFDWordAttribute(120)]
f.tags["WM/IsCompilation"] = [ASFBoolAttribute(True)]
f.tags["WM/Composer"] = ["Composer C"]
f.tags["WM/Lyrics"] = ["La la", ASFUnicodeAttribute("Lala", language=1)]
f.tags["WM/ArtistSortOrder"] = ["One, Artist"]
f.tags["MusicBrainz/Album Id"] = ["9e6a5b0d-1111-2222-3333-444455556666"]
f.tags["REPLAYGAIN_TRACK_GAIN"] = ["-6.50 dB"]
f.tags["wm/mood"] = ["calm"]
f.tags["My Own Key"] = ["mine"]
f.tags["WM/Private"] = [ASFByteArrayAttribute(b"\x00\x01\x02binary")]
png = b"\x89PNG\r\n\x1a\n" + bytes(range(40))
wide = lambda text: (text + "\0").encode("utf-16-le")
f.tags["WM/Picture"] = [ASFByteArrayAttribute(bytes([3]) + len(png).to_bytes(4, "little") + wide("image/png") +
                                              wide("front") + png)]
f.save()
)py";

// Searching backwards from position 0 can match only at the start, so this is a prefix test. The
// closing quote and comma are part of the prefix, which keeps a name from matching a longer one
// that begins with it. Both sides are lowered because "Title" has to find 'Title' and 'title'
// alike.
bool isLineOf(const std::string& line, const std::string& name) {
  return lowerAscii(line).rfind("('" + lowerAscii(name) + "',", 0) == 0;
}

// With wanted true the attribute's own lines remain, with false the lines of the others. The list
// is taken by value, so the caller's copy stays whole and can be split both ways.
std::vector<std::string> linesOf(std::vector<std::string> lines, const std::string& name, bool wanted) {
  std::erase_if(lines, [&](const std::string& line) { return isLineOf(line, name) != wanted; });
  return lines;
}

class WmaWholeTag : public ::testing::Test {
protected:
  // Declared ahead of the path, whose initialiser calls it.
  TempFolder folder;
  std::string path = folder.file("song.wma");
  // The bytes after tagging and before the test's own save: the baseline for what a save has to
  // leave alone.
  Bytes original;

  // A skip returns from here and the test body does not run, so a machine without mutagen or
  // ffmpeg reports a skip and not a failure. The encoded file is copied first, and the script tags
  // the copy. The baseline is read last, since it has to include what the script wrote.
  void SetUp() override {
    if (runProgram({mutagenPython, "-c", "import mutagen.asf"}) != 0) GTEST_SKIP() << "mutagen not installed";
    const std::string made = encodedFile("ffmpeg-wmav2.wma");
    if (made.empty()) GTEST_SKIP() << "ffmpeg missing";
    writeBytes(path, readBytes(made));
    ASSERT_EQ(runProgram({mutagenPython, "-c", tagScript, path}), 0);
    original = readBytes(path);
  }
};

TEST_F(WmaWholeTag, ReadsEveryAttributeUnderItsUnifiedKey) {
  const std::optional<Tag> tag = readWmaWholeTag(path);
  ASSERT_TRUE(tag);
  // Keys are matched to values here, not to attribute names. One attribute can feed two keys:
  // WM/PartOfSet "1/2" gives DISCNUMBER 1 and DISCTOTAL 2. The bool True reads as "1", and a name
  // outside the known ones is upper-cased, as "My Own Key" is.
  const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
      // ffmpeg writes the title twice: in the content description and as "title".
      {"TITLE", {"Title", "Title"}},
      {"ARTIST", {"Artist One", "Artist Two"}},
      {"ALBUM", {"Album"}},
      {"GENRE", {"Rock"}},
      {"ALBUMARTIST", {"Band"}},
      {"TRACKNUMBER", {"3"}},
      {"DISCNUMBER", {"1"}},
      {"DISCTOTAL", {"2"}},
      {"BPM", {"120"}},
      {"COMPILATION", {"1"}},
      {"COMPOSER", {"Composer C"}},
      {"LYRICS", {"La la", "Lala"}},
      {"ARTISTSORT", {"One, Artist"}},
      {"MUSICBRAINZ_ALBUMID", {"9e6a5b0d-1111-2222-3333-444455556666"}},
      {"REPLAYGAIN_TRACK_GAIN", {"-6.50 dB"}},
      {"MOOD", {"calm"}},
      {"MY OWN KEY", {"mine"}},
  };
  for (const auto& [key, values] : expected) EXPECT_EQ(tag->valuesOf(key), values) << key;
  // Binary attributes and the numbers the editor computes are no keys.
  for (const char* key : {"WM/PRIVATE", "WM/PICTURE", "DURATION", "BITRATE", "FILESIZE", "IS_PROTECTED", "ISVBR"})
    EXPECT_TRUE(tag->valuesOf(key).empty()) << key;
  // Fatal, because the next lines index the first picture.
  ASSERT_EQ(tag->pictures.size(), 1u);
  EXPECT_EQ(tag->pictures[0].type, PictureFrontCover);
  EXPECT_EQ(tag->pictures[0].description, "front");
}

// One row of the table below. An empty list of values asks for the key to be removed.
struct KeySave {
  const char* key;
  std::vector<std::string> values;
  const char* name;                    // the attribute mutagen then finds
  std::vector<std::string> expected;   // its lines
};

// The fixture's SetUp runs again for each row, so a row starts from a newly tagged file and does
// not see the save of another.
class WmaWholeTagSaves : public WmaWholeTag, public ::testing::WithParamInterface<KeySave> {};

TEST_P(WmaWholeTagSaves, OneKeyChangesItsAttributesAloneAndKeepsEveryOtherOne) {
  const KeySave& save = GetParam();
  // Taken before the save, as the file is changed in place.
  const std::vector<std::string> before = asf::mutagenAttributes(path);
  TagEdit edit;
  edit.changes = {{save.key, save.values}};
  ASSERT_TRUE(saveWmaTagEdit(path, edit));

  const std::vector<std::string> after = asf::mutagenAttributes(path);
  // The two lists are compared as wholes, so a line lost, added, altered or moved among the other
  // attributes fails the test.
  EXPECT_EQ(linesOf(after, save.name, false), linesOf(before, save.name, false));
  EXPECT_EQ(linesOf(after, save.name, true), save.expected);
  EXPECT_EQ(asf::body(readBytes(path)), asf::body(original));
  // The way back through the reader has to agree too: DISCTOTAL "3" is stored inside "1/3" and
  // must come out as "3" again.
  EXPECT_EQ(readWmaWholeTag(path).value_or(Tag{}).valuesOf(save.key), save.values);
}

// Removal shows in two ways. MY OWN KEY and ALBUMARTIST own their attribute, so no line is left,
// while DISCNUMBER shares its attribute and leaves "/2" for the total. The name in a row is
// compared without case, which is how the single name "Title" collects both spellings in the TITLE
// row.
INSTANTIATE_TEST_SUITE_P(
    Keys, WmaWholeTagSaves,
    ::testing::Values(
        // Values in the content description, one of them gone.
        KeySave{"ARTIST", {"Solo"}, "Author", {"('Author', 'ASFUnicodeAttribute', 'Solo', None, None)"}},
        // Each of ffmpeg's two titles changed in place, its spelling kept.
        KeySave{"TITLE", {"Ünïcode ☺", "Second"}, "Title",
                {"('Title', 'ASFUnicodeAttribute', 'Ünïcode ☺', None, None)", "('title', 'ASFUnicodeAttribute', 'Second', None, None)"}},
        // A number keeps its type while the value is one.
        KeySave{"TRACKNUMBER", {"5"}, "WM/TrackNumber", {"('WM/TrackNumber', 'ASFDWordAttribute', 5, None, None)"}},
        KeySave{"TRACKNUMBER", {"5a"}, "WM/TrackNumber", {"('WM/TrackNumber', 'ASFUnicodeAttribute', '5a', None, None)"}},
        KeySave{"BPM", {"128"}, "WM/BeatsPerMinute", {"('WM/BeatsPerMinute', 'ASFDWordAttribute', 128, None, None)"}},
        KeySave{"COMPILATION", {"0"}, "WM/IsCompilation", {"('WM/IsCompilation', 'ASFBoolAttribute', False, None, None)"}},
        // The disc number and total share one attribute.
        KeySave{"DISCTOTAL", {"3"}, "WM/PartOfSet", {"('WM/PartOfSet', 'ASFUnicodeAttribute', '1/3', None, None)"}},
        KeySave{"DISCNUMBER", {}, "WM/PartOfSet", {"('WM/PartOfSet', 'ASFUnicodeAttribute', '/2', None, None)"}},
        // Every language's value is one of the key's.
        KeySave{"LYRICS", {"New words"}, "WM/Lyrics", {"('WM/Lyrics', 'ASFUnicodeAttribute', 'New words', None, None)"}},
        KeySave{"MOOD", {"sad"}, "wm/mood", {"('wm/mood', 'ASFUnicodeAttribute', 'sad', None, None)"}},
        KeySave{"MY OWN KEY", {}, "My Own Key", {}},
        KeySave{"ALBUMARTIST", {}, "WM/AlbumArtist", {}},
        KeySave{"MUSICBRAINZ_ALBUMID", {"other-id"}, "MusicBrainz/Album Id",
                {"('MusicBrainz/Album Id', 'ASFUnicodeAttribute', 'other-id', None, None)"}},
        // New attributes take the usual names.
        KeySave{"GROUPING", {"Group"}, "WM/ContentGroupDescription",
                {"('WM/ContentGroupDescription', 'ASFUnicodeAttribute', 'Group', None, None)"}},
        KeySave{"COMMENT", {"A comment"}, "Description", {"('Description', 'ASFUnicodeAttribute', 'A comment', None, None)"}}));

TEST_F(WmaWholeTag, ATrackTotalIsRefusedAndTheFileLeftAlone) {
  const RowDeclaration* row = declarationFor(path);
  // Both the row and its save function have to be there before either is used.
  ASSERT_TRUE(row && row->saveTagEdit);
  EXPECT_FALSE(row->storesKey("TRACKTOTAL"));
  EXPECT_FALSE(row->storesKey("Duration"));
  EXPECT_TRUE(row->storesKey("DISCTOTAL"));
  EXPECT_TRUE(row->storesKey("TRACKNUMBER"));
  TagEdit edit;
  // The title alone could be saved, as the table above shows. Paired with a key the format does
  // not store, it must not be written either: the edit is taken whole or not at all.
  edit.changes = {{"TITLE", {"New"}}, {"TRACKTOTAL", {"12"}}};
  EXPECT_FALSE(row->saveTagEdit(path, edit));
  // Even a removal of the total is refused, though the file holds none.
  edit.changes = {{"TRACKTOTAL", {}}};
  EXPECT_FALSE(row->saveTagEdit(path, edit));
  // One comparison of bytes after both attempts covers the two refusals.
  EXPECT_EQ(readBytes(path), original);
}

TEST_F(WmaWholeTag, PicturesBecomeThoseGivenWithTheFieldsKept) {
  const std::vector<std::string> before = asf::mutagenAttributes(path);
  Picture back;
  back.type = 4;
  back.mimeType = "image/jpeg";
  back.description = "back";
  // A descriptor there counts its value in 16 bits, at most 65535 bytes, so 70000 has to be stored
  // elsewhere in the header.
  back.data = ByteBuffer(70000, 0xAB);  // beyond what an extended content descriptor holds
  TagEdit edit;
  // Only the pictures are set and the key changes stay empty. The list given replaces the old one,
  // so the front cover from the script has to go and one picture is left.
  edit.pictures = std::vector<Picture>{back};
  ASSERT_TRUE(saveWmaTagEdit(path, edit));
  EXPECT_EQ(linesOf(asf::mutagenAttributes(path), "WM/Picture", false), linesOf(before, "WM/Picture", false));
  const std::optional<Tag> tag = readWmaWholeTag(path);
  ASSERT_TRUE(tag);
  ASSERT_EQ(tag->pictures.size(), 1u);
  // Comparing the full data shows that the large picture was not cut at the 16-bit limit.
  EXPECT_EQ(tag->pictures[0].data, back.data);
  EXPECT_EQ(tag->pictures[0].type, 4);
  EXPECT_EQ(asf::body(readBytes(path)), asf::body(original));
}

}  // namespace

// A file without a track number gets a DWORD one when the value is a number.
TEST(WmaWholeTagNew, ANewTrackNumberIsADwordWhenItIsANumber) {
  // Works on a file built in memory, so this test needs neither ffmpeg nor mutagen and looks at
  // the stored type through the header itself.
  TempFolder folder;
  const std::string path = folder.file("song.wma");
  // "7" is a number as a whole and becomes a DWORD. "7/9" is not, so it is kept as text.
  for (const auto& [value, type] : {std::pair<std::string, WMT_ATTR_DATATYPE>{"7", WMT_TYPE_DWORD},
                                    std::pair<std::string, WMT_ATTR_DATATYPE>{"7/9", WMT_TYPE_STRING}}) {
    // Written anew for each value, or the second would change the attribute made by the first and
    // not create one.
    writeBytes(path, asf::typicalFile());
    TagEdit edit;
    edit.changes = {{"TRACKNUMBER", {value}}};
    ASSERT_TRUE(saveWmaTagEdit(path, edit));
    InputFile file(path);
    const std::optional<AsfHeader> header = AsfHeader::read(file);
    ASSERT_TRUE(header);
    const std::vector<std::size_t> found = header->indicesOf(u"WM/TrackNumber", nullptr);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(header->attributes()[found[0]].type, type) << value;
    // Unlike the disc number, "7/9" is not split: it comes back whole under TRACKNUMBER.
    EXPECT_EQ(readWmaWholeTag(path).value_or(Tag{}).valuesOf("TRACKNUMBER"), std::vector<std::string>{value});
  }
}
