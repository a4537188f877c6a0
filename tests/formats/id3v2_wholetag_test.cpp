// The whole ID3v2 tag: tags written by mutagen read under the unified keys, and edits saved so that
// mutagen sees the edited frames changed and every other frame, and the audio, as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "core/dispatch.h"
#include "formats/id3v2/id3v2wholetag.h"
#include "encodedfiles.h"
#include "id3v2_builder.h"
#include "platform/files.h"
#include "testfiles.h"

using namespace id3;

// Failing comparisons of fields show their keys and values.
inline void PrintTo(const TagField& field, std::ostream* out) {
  *out << field.key << '=';
  // Prints several values as KEY="a"|"b", so two values can't be mistaken for one.
  for (std::size_t i = 0; i < field.values.size(); ++i) *out << (i ? "|" : "") << '"' << field.values[i] << '"';
}

namespace {

// Run as "tag" to write a tag or "dump" to print one. The raw literal hands escapes such as \n and
// \x00 to Python untouched, and it ends at the first closing parenthesis followed by a double
// quote, so the script must not contain that pair. The TDAT text "0102" is day then month, which
// together with TYER 2003 makes the same date as the TDRC text 2003-02-01.
const char* const mutagenScript = R"(
import sys
from mutagen.id3 import (ID3, APIC, COMM, POPM, PRIV, TALB, TBPM, TCOM, TCON, TDAT, TDRC, TIT2, TPE1, TPE2, TPOS,
                         TRCK, TSOP, TXXX, TYER, USLT)

command, path = sys.argv[1], sys.argv[2]

if command == "tag":  # path, version, title length (0: a short title)
    version, length = int(sys.argv[3]), int(sys.argv[4])
    tags = ID3()
    tags.add(TIT2(encoding=1, text=["T" * length if length else "Title ǿ"]))
    tags.add(TPE1(encoding=1, text=["Artist One", "Artist Twö"]))
    tags.add(TALB(encoding=0, text=["Album"]))
    tags.add(TPE2(encoding=1, text=["Band"]))
    tags.add(TBPM(encoding=0, text=["120"]))
    tags.add(TCOM(encoding=1, text=["Composer ǿ"]))
    tags.add(TCON(encoding=0, text=["Rock"]))
    if version == 3:  # mutagen would write TDRC as it is
        tags.add(TYER(encoding=0, text=["2003"]))
        tags.add(TDAT(encoding=0, text=["0102"]))
    else:
        tags.add(TDRC(encoding=0, text=["2003-02-01"]))
    tags.add(TRCK(encoding=0, text=["3/12"]))
    tags.add(TPOS(encoding=0, text=["1/2"]))
    tags.add(TSOP(encoding=1, text=["Sort, Artist"]))
    tags.add(USLT(encoding=1, lang="eng", desc="", text="Words ǿ\nand more"))
    tags.add(COMM(encoding=0, lang="eng", desc="", text=["A comment"]))
    tags.add(COMM(encoding=0, lang="eng", desc="iTunNORM", text=[" 0000021F 00000210"]))
    tags.add(TXXX(encoding=0, desc="MusicBrainz Album Id", text=["0b1d3d7c-0000-4000-8000-000000000001"]))
    tags.add(TXXX(encoding=0, desc="REPLAYGAIN_TRACK_GAIN", text=["-6.50 dB"]))
    tags.add(TXXX(encoding=1, desc="My own key", text=["mine ǿ"]))
    tags.add(POPM(email="me@example.org", rating=196, count=3))
    tags.add(PRIV(owner="owner@example.org", data=b"\x00\x01\xff\x00"))
    tags.add(APIC(encoding=0, mime="image/png", type=3, desc="cover", data=b"\x89PNG\r\n\x1a\n" + bytes(range(256)) * 4))
    tags.save(path, v2_version=version, v23_sep=None)

elif command == "dump":  # one line per frame, the encoding left out: version 2.3 has no UTF-8
    tags = ID3(path, load_v1=False)
    print("version=%d.%d" % tags.version[:2])
    for key in sorted(tags.keys()):
        frame = tags[key]
        print("%s|%r" % (key, sorted((k, v) for k, v in vars(frame).items() if k != "encoding")))
)";

// The frames of a tag of version 2.3 or 2.4 without flags, by identifier: their contents in order.
std::multimap<std::string, Bytes> frameContents(const Bytes& file) {
  // A multimap, because one identifier may occur several times: the script writes two COMM and
  // three TXXX frames.
  std::multimap<std::string, Bytes> frames;
  const int version = file[3];
  // Each size byte carries seven bits, so 0, 0, 2, 1 means 2 * 128 + 1 = 257. The ten header bytes
  // are not counted in it, which makes the tag end at 267.
  const std::size_t size = 10 + ((file[6] << 21) | (file[7] << 14) | (file[8] << 7) | file[9]);
  std::size_t at = 10;
  // A zero byte where an identifier should start is padding and ends the frames. The first
  // condition makes sure a whole frame header still fits.
  while (at + 10 <= size && file[at] != 0) {
    // Version 2.4 stores frame sizes in seven-bit bytes too, version 2.3 in plain ones: the bytes
    // 0, 0, 1, 0 mean 128 in the first and 256 in the second.
    const std::size_t length = version == 4 ? (file[at + 4] << 21) | (file[at + 5] << 14) | (file[at + 6] << 7) | file[at + 7]
                                            : (file[at + 4] << 24) | (file[at + 5] << 16) | (file[at + 6] << 8) | file[at + 7];
    frames.emplace(std::string(file.begin() + at, file.begin() + at + 4),
                   Bytes(file.begin() + at + 10, file.begin() + at + 10 + length));
    // Steps over the ten header bytes (identifier, size, two flag bytes) and the content.
    at += 10 + length;
  }
  return frames;
}

// Only meaningful for a file that starts with a tag, since other bytes would be taken for a size.
std::size_t tagSize(const Bytes& file) { return 10 + ((file[6] << 21) | (file[7] << 14) | (file[8] << 7) | file[9]); }

// Lets the audio be compared although a save may change the tag's length.
Bytes behindTag(const Bytes& file) { return Bytes(file.begin() + tagSize(file), file.end()); }


// Runs each test on files tagged by mutagen in the version given by the parameter, 3 or 4. The
// script lies in the temporary folder, so folder must be declared before it.
struct WholeTag : ::testing::TestWithParam<int> {
  TempFolder folder;
  std::string script = folder.file("tags.py");

  void SetUp() override {
    // Without mutagen or lame the test is skipped in SetUp, so its body does not run and nothing
    // fails.
    if (!haveMutagen()) GTEST_SKIP() << "mutagen (python3-mutagen) missing";
    if (encodedFile("lame-cbr.mp3").empty()) GTEST_SKIP() << "lame missing";
    // The unnamed stream closes at the end of the statement, so the script is complete on disk
    // before Python starts.
    std::ofstream(script) << mutagenScript;
  }

  // Uses EXPECT because gtest's ASSERT macros can't be used in a function that returns a value. A
  // failed run therefore marks the test and carries on with whatever was printed.
  std::string mutagen(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {mutagenPython, script};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::string output;
    EXPECT_EQ(runProgram(argv, &output), 0) << arguments[0];
    return output;
  }

  // lame's audio tagged by mutagen in the test's version.
  std::string taggedFile(const std::string& name, int titleLength = 0) {
    const std::string path = folder.file(name);
    // Writing the bare audio first discards the tag of an earlier call, so the save cases can
    // share one file name.
    writeBytes(path, readBytes(encodedFile("lame-cbr.mp3")));
    mutagen({"tag", path, std::to_string(GetParam()), std::to_string(titleLength)});
    return path;
  }

  // Frame hash key: mutagen's view of the frame.
  std::map<std::string, std::string> dump(const std::string& path) {
    std::map<std::string, std::string> frames;
    std::istringstream in(mutagen({"dump", path}));
    for (std::string line; std::getline(in, line);) {
      // A frame line is split at its first bar. The version line has none, so all of it becomes a
      // key with an empty view, such as "version=2.3".
      const auto bar = line.find('|');
      if (bar == std::string::npos) frames[line] = "";
      else frames[line.substr(0, bar)] = line.substr(bar + 1);
    }
    return frames;
  }
};

// Yields v2_3 and v2_4, as gtest accepts only letters, digits and underscores in these names.
std::string versionName(const ::testing::TestParamInfo<int>& info) { return "v2_" + std::to_string(info.param); }

TEST_P(WholeTag, ReadsEveryTextFrameUnderItsKey) {
  const auto tag = readId3v2WholeTag(taggedFile("read.mp3"));
  ASSERT_TRUE(tag);
  // One frame may give two keys: TRCK "3/12" becomes TRACKNUMBER 3 and TRACKTOTAL 12. The date is
  // the same for both versions, though version 2.3 spreads it over TYER and TDAT.
  const std::vector<TagField> expected = {
      {"TITLE", {"Title ǿ"}},
      {"ARTIST", {"Artist One", "Artist Twö"}},
      {"ALBUM", {"Album"}},
      {"ALBUMARTIST", {"Band"}},
      {"BPM", {"120"}},
      {"COMPOSER", {"Composer ǿ"}},
      {"GENRE", {"Rock"}},
      {"DATE", {"2003-02-01"}},
      {"TRACKNUMBER", {"3"}},
      {"TRACKTOTAL", {"12"}},
      {"DISCNUMBER", {"1"}},
      {"DISCTOTAL", {"2"}},
      {"ARTISTSORT", {"Sort, Artist"}},
      {"LYRICS", {"Words ǿ\nand more"}},
      {"COMMENT", {"A comment"}},
      {"COMMENT:ITUNNORM", {" 0000021F 00000210"}},
      {"MUSICBRAINZ_ALBUMID", {"0b1d3d7c-0000-4000-8000-000000000001"}},
      {"REPLAYGAIN_TRACK_GAIN", {"-6.50 dB"}},
      {"MY OWN KEY", {"mine ǿ"}},
  };
  // Looked up by key, so the order in which mutagen writes the frames does not matter. The count
  // below then rules out extra keys.
  for (const TagField& field : expected) EXPECT_EQ(tag->valuesOf(field.key), field.values) << field.key;
  // POPM and PRIV hold no key; nothing else turns up.
  EXPECT_EQ(tag->fields.size(), expected.size());
  ASSERT_EQ(tag->pictures.size(), 1u);
  EXPECT_EQ(tag->pictures[0].type, PictureFrontCover);
  EXPECT_EQ(tag->pictures[0].mimeType, "image/png");
  EXPECT_EQ(tag->pictures[0].description, "cover");
  // The eight bytes of the PNG signature plus four rounds of 256 byte values.
  EXPECT_EQ(tag->pictures[0].data.size(), 8u + 1024u);
}

// Differs from the script's picture in type, description and data, so mutagen lists it as APIC:new
// and it can't be confused with APIC:cover.
Picture newPicture() {
  Picture picture;
  picture.type = PictureOther;
  picture.mimeType = "image/png";
  picture.description = "new";
  picture.data = {0x89, 'P', 'N', 'G', 1, 2, 3};
  return picture;
}

// One edit together with everything it may alter. The test takes whatever is not listed here as
// having to stay the same.
struct SaveCase {
  const char* name;
  TagEdit edit;
  // mutagen's view: frames (by hash key) that go, and those that come or change, with their view.
  std::vector<std::string> gone;
  // Also holds frames that did not exist before, such as TXXX:MOOD, because the test assigns these
  // entries into the expected map.
  std::map<std::string, std::string> changed;
  // The raw identifiers that may differ from the old tag's frames.
  std::vector<std::string> touched;
};

// A field with an empty value list asks for the key's removal, as in {"DISCTOTAL", {}}.
TagEdit changes(std::vector<TagField> fields) {
  TagEdit edit;
  edit.changes = std::move(fields);
  return edit;
}

// Keys that share a frame are edited singly to show that the other half survives: TRACKNUMBER 5
// turns "3/12" into "5/12", and removing DISCTOTAL turns "1/2" into "1". The date case names TYER,
// TDAT and TDRC as touched, because the file holds the date in separate frames while mutagen
// presents it as one TDRC.
std::vector<SaveCase> saveCases() {
  TagEdit pictures;
  // Replaces the whole list, so the old cover must go as the new picture arrives.
  pictures.pictures = std::vector<Picture>{newPicture()};
  TagEdit cover;
  cover.cover = {PictureEdit::Action::RemoveShown, {}};
  return {
      {"two artists", changes({{"ARTIST", {"New One", "New Twö"}}}), {}, {{"TPE1", "[('text', ['New One', 'New Twö'])]"}}, {"TPE1"}},
      {"track number keeps the total", changes({{"TRACKNUMBER", {"5"}}}), {}, {{"TRCK", "[('text', ['5/12'])]"}}, {"TRCK"}},
      {"track total keeps the number", changes({{"TRACKTOTAL", {"14"}}}), {}, {{"TRCK", "[('text', ['3/14'])]"}}, {"TRCK"}},
      {"disc total removed", changes({{"DISCTOTAL", {}}}), {}, {{"TPOS", "[('text', ['1'])]"}}, {"TPOS"}},
      {"MusicBrainz id", changes({{"MUSICBRAINZ_ALBUMID", {"id-2"}}}), {},
       {{"TXXX:MusicBrainz Album Id", "[('desc', 'MusicBrainz Album Id'), ('text', ['id-2'])]"}}, {"TXXX"}},
      {"ReplayGain removed", changes({{"REPLAYGAIN_TRACK_GAIN", {}}}), {"TXXX:REPLAYGAIN_TRACK_GAIN"}, {}, {"TXXX"}},
      {"a key of the user's own", changes({{"MY OWN KEY", {"a", "b"}}}), {},
       {{"TXXX:My own key", "[('desc', 'My own key'), ('text', ['a', 'b'])]"}}, {"TXXX"}},
      {"a new key without a version-2.3 frame", changes({{"MOOD", {"Calm"}}}), {},
       {{"TXXX:MOOD", "[('desc', 'MOOD'), ('text', ['Calm'])]"}}, {}},
      {"lyrics", changes({{"LYRICS", {"New words"}}}), {},
       {{"USLT::eng", "[('desc', ''), ('lang', 'eng'), ('text', 'New words')]"}}, {"USLT"}},
      {"comment removed, iTunes' kept", changes({{"COMMENT", {}}}), {"COMM::eng"}, {}, {"COMM"}},
      {"date", changes({{"DATE", {"2010-07-04"}}}), {}, {{"TDRC", "[('text', ['2010-07-04'])]"}}, {"TYER", "TDAT", "TDRC"}},
      {"BPM and composer at once", changes({{"BPM", {"128"}}, {"COMPOSER", {"Другой"}}}), {},
       {{"TBPM", "[('text', ['128'])]"}, {"TCOM", "[('text', ['Другой'])]"}}, {"TBPM", "TCOM"}},
      {"pictures replaced", pictures, {"APIC:cover"},
       {{"APIC:new", "[('data', b'\\x89PNG\\x01\\x02\\x03'), ('desc', 'new'), ('mime', 'image/png'), ('type', <PictureType.OTHER: 0>)]"}},
       {"APIC"}},
      {"front cover removed", cover, {"APIC:cover"}, {}, {"APIC"}},
  };
}

// A suite of its own that inherits the tagging helpers. The cases are built once and shared by the
// runs for both versions.
struct WholeTagSave : WholeTag {
  static inline const std::vector<SaveCase> cases = saveCases();
};

TEST_P(WholeTagSave, WritesTheNamedKeysAndKeepsEveryOtherFrame) {
  for (const SaveCase& saveCase : cases) {
    SCOPED_TRACE(saveCase.name);
    // Tagged afresh for each case, so no case sees the edit of the one before.
    const std::string path = taggedFile("save.mp3");
    const Bytes before = readBytes(path);
    const auto framesBefore = dump(path);
    const auto tagBefore = readId3v2WholeTag(path);
    ASSERT_TRUE(tagBefore);

    ASSERT_TRUE(underOneLock(path, [&] { return saveId3v2TagEdit(path, saveCase.edit); }));

    const Bytes after = readBytes(path);
    EXPECT_EQ(behindTag(after), behindTag(before)) << "audio changed";
    auto expected = framesBefore;
    // A save writes version 2.3 whatever it read. For a version-2.4 file this swaps the version
    // line, and for a version-2.3 file both steps leave the map as it was.
    expected["version=2.3"] = "";
    expected.erase("version=2.4");
    // Requiring one erased entry shows that the frame was there before the save, so a misspelt key
    // in a case can't pass unnoticed.
    for (const std::string& gone : saveCase.gone) EXPECT_EQ(expected.erase(gone), 1u) << gone;
    for (const auto& [key, view] : saveCase.changed) expected[key] = view;
    // Compares the complete maps, so a lost, added or altered frame fails even if no case mentions
    // it.
    EXPECT_EQ(dump(path), expected);

    // Our own read: the edited keys hold their new values, every other key its old ones.
    const auto tagAfter = readId3v2WholeTag(path);
    ASSERT_TRUE(tagAfter);
    Tag expectedTag = *tagBefore;
    // Applies the same edit in memory. Comparing each field and then the count finds keys that
    // changed or vanished as well as keys that came from nowhere.
    for (const TagField& change : saveCase.edit.changes) expectedTag.setValues(change.key, change.values);
    for (const TagField& field : expectedTag.fields)
      EXPECT_EQ(tagAfter->valuesOf(field.key), field.values) << field.key;
    EXPECT_EQ(tagAfter->fields.size(), expectedTag.fields.size());

    // POPM and PRIV byte for byte; a version-2.3 tag keeps every untouched frame as it was.
    const auto contentsBefore = frameContents(before), contentsAfter = frameContents(after);
    for (const char* kept : {"POPM", "PRIV"}) {
      // An ASSERT, because the next line dereferences the iterator that find returns.
      ASSERT_EQ(contentsAfter.count(kept), 1u) << kept;
      EXPECT_EQ(contentsAfter.find(kept)->second, contentsBefore.find(kept)->second) << kept;
    }
    // Left out for version 2.4, whose frames are converted on saving and so need not match byte
    // for byte.
    if (GetParam() == 3) {
      const auto frames = WrittenTag(after).frames;
      for (const WrittenFrame& frame : WrittenTag(before).frames) {
        // Skips by identifier, so editing one TXXX frame exempts them all here. The comparison of
        // mutagen's dumps above still covers the others.
        if (std::find(saveCase.touched.begin(), saveCase.touched.end(), frame.identifier) != saveCase.touched.end())
          continue;
        // Asks only that an identical frame exists somewhere in the new tag, not that it stands at
        // the same place.
        EXPECT_NE(std::find(frames.begin(), frames.end(), frame), frames.end()) << frame.identifier;
      }
    }
  }
}

TEST_P(WholeTag, LongTitleSurvivesASaveOfTheArtist) {
  // At two bytes a character the title frame takes over 200,000 bytes. Its size needs more than 16
  // bits, and in version 2.4 three of the seven-bit bytes.
  const std::string path = taggedFile("long.mp3", 100000);
  TagEdit edit;
  edit.changes = {{"ARTIST", {"Other"}}};
  ASSERT_TRUE(underOneLock(path, [&] { return saveId3v2TagEdit(path, edit); }));
  const auto tag = readId3v2WholeTag(path);
  ASSERT_TRUE(tag);
  EXPECT_EQ(tag->valuesOf("TITLE"), std::vector<std::string>{std::string(100000, 'T')});
  EXPECT_EQ(tag->valuesOf("ARTIST"), std::vector<std::string>{"Other"});
  // Read by mutagen as well, so an error shared by our own writer and reader would still show.
  EXPECT_EQ(dump(path)["TIT2"], "[('text', ['" + std::string(100000, 'T') + "'])]");
}

INSTANTIATE_TEST_SUITE_P(Versions, WholeTag, ::testing::Values(3, 4), versionName);
// Needs its own line, because instantiating WholeTag does not run the tests of a derived fixture.
INSTANTIATE_TEST_SUITE_P(Versions, WholeTagSave, ::testing::Values(3, 4), versionName);

// Tags built here, for what mutagen does not write: version 2.2, references, odd frames.
const std::string zero(1, '\0');

// A hand-built tag with the exact fields, in order, and the number of pictures that reading it
// must give.
struct ReadCase {
  const char* name;
  Bytes tag;
  std::vector<TagField> fields;
  std::size_t pictures = 0;
};

// A version-2.3 tag whose size ends cut bytes before the end of its frames, which follow it whole.
Bytes tagCutShort(const Bytes& frames, std::size_t cut) {
  // The header announces fewer bytes than follow: with a cut of 4, the announced end falls inside
  // the last frame.
  return Bytes{'I', 'D', '3', 3, 0, 0} + syncsafe(frames.size() - cut) + frames;
}

// A version-2.3 frame header that announces size bytes, and the content that follows it.
Bytes frameClaiming(const std::string& identifier, std::uint32_t size, const Bytes& content) {
  Bytes out = toBytes(identifier);
  // Plain big-endian as version 2.3 wants it, and not checked against the content, so a frame can
  // claim 100000 bytes and bring three letters.
  appendBigEndian(out, size, 4);
  return out + Bytes{0, 0} + content;
}

// Nulls inside the texts are joined on through zero, because a plain literal with "\0" in it would
// be cut off there when turned into a string.
std::vector<ReadCase> readCases() {
  // The encoding byte for UTF-8, put in front of texts in version 2.4 frames.
  const Bytes u8 = {3};
  // The size 6 does not count its own four bytes, so this header is ten bytes long. In version 2.4
  // the size counts itself, which is why that case below has six bytes in all. Flags 0xC0 announce
  // both this header and unsynchronisation of the whole tag.
  const Bytes v3Extended = Bytes{0, 0, 0, 6} + Bytes{0, 0, 0, 0, 0, 0};
  // Genre references are resolved: "(17)" and "17" both give Rock, and "RX" gives Remix. TYER
  // 2004, TDAT 0605 (day, month) and TIME 0708 join into 2004-05-06T07:08, which stands where TYER
  // was. Some frames must leave no field: the second TIT2, the people lists IPLS and TIPL, CRM,
  // and the TALB frame with flag 0x80. A description becomes part of the key in upper case, so the
  // link described as "Shop" is URL:SHOP.
  return {
      {"version 2.2",
       tag(2, {frame(2, "TT2", latin1("Title")), frame(2, "TP1", latin1("Artist")), frame(2, "TRK", latin1("3/12")),
               frame(2, "TCO", latin1("(17)")), frame(2, "TXX", latin1("key" + zero + "value")),
               frame(2, "COM", latin1("eng" + zero + "Note")), frame(2, "PIC", latin1("PNG\3cover" + zero + "\x89PNG")),
               frame(2, "CRM", latin1("x@y" + zero + "?" + zero + "data"))}),
       {{"TITLE", {"Title"}}, {"ARTIST", {"Artist"}}, {"TRACKNUMBER", {"3"}}, {"TRACKTOTAL", {"12"}},
        {"GENRE", {"Rock"}}, {"KEY", {"value"}}, {"COMMENT", {"Note"}}},
       1},
      {"version 2.3: references, dates, links, described and repeated frames",
       tag(3, {frame(3, "TCON", latin1("17")), frame(3, "TYER", latin1("2004")), frame(3, "TDAT", latin1("0605")),
               frame(3, "TIME", latin1("0708")), frame(3, "TXXX", latin1(zero + "bare")),
               frame(3, "WXXX", latin1(zero + "http://own.example")),
               frame(3, "WXXX", latin1("Shop" + zero + "http://shop.example")),
               frame(3, "WOAR", toBytes("http://artist.example")),
               frame(3, "COMM", latin1("engiTunNORM" + zero + " 0001")), frame(3, "TIT2", latin1("First")),
               frame(3, "TIT2", latin1("Second")), frame(3, "TLEN", latin1("1000")),
               frame(3, "IPLS", latin1("producer" + zero + "Bob")), frame(3, "TALB", latin1("xxxx"), 0, 0x80),
               frame(3, "TPE1", text(1, "") + utf16(u"Один") + Bytes{0, 0} + utf16(u"Two") + Bytes{0, 0})}),
       {{"GENRE", {"Rock"}}, {"DATE", {"2004-05-06T07:08"}}, {"TXXX", {"bare"}}, {"URL", {"http://own.example"}},
        {"URL:SHOP", {"http://shop.example"}}, {"WOAR", {"http://artist.example"}},
        {"COMMENT:ITUNNORM", {" 0001"}}, {"TITLE", {"First"}}, {"TLEN", {"1000"}}, {"ARTIST", {"Один", "Two"}}}},
      {"version 2.4: UTF-8 values, its own frames, an unsynchronised frame",
       tag(4, {frame(4, "TPE1", u8 + toBytes("A" + zero + "Б" + zero)), frame(4, "TDRC", latin1("2004-05-06T07:08:09")),
               frame(4, "TMOO", latin1("Calm")), frame(4, "TCON", latin1("17" + zero + "RX")),
               frame(4, "TSST", latin1("Part")), frame(4, "TIPL", latin1("mixer" + zero + "Al")),
               frame(4, "TIT2", unsynchronise(latin1("\xff\xe0")), 0, 0x02)}),
       {{"ARTIST", {"A", "Б"}}, {"DATE", {"2004-05-06T07:08:09"}}, {"MOOD", {"Calm"}}, {"GENRE", {"Rock", "Remix"}},
        {"DISCSUBTITLE", {"Part"}}, {"TITLE", {"ÿà"}}}},
      {"version 2.3 unsynchronised as a whole, behind an extended header",
       tag(3, {unsynchronise(v3Extended + frame(3, "TIT2", latin1("\xff\xe0")) + frame(3, "TPE1", latin1("Artist\xff")))},
           0, 0xC0),
       {{"TITLE", {"ÿà"}}, {"ARTIST", {"Artistÿ"}}}},
      {"version 2.4 behind an extended header", tag(4, {syncsafe(6) + Bytes{1, 0}, frame(4, "TIT2", latin1("Four"))}, 0, 0x40),
       {{"TITLE", {"Four"}}}},
      {"a frame running past the end of the tag is read on from the file",
       tagCutShort(frame(3, "TIT2", latin1("Title")) + frame(3, "TPE1", latin1("Artist")), 4),
       {{"TITLE", {"Title"}}, {"ARTIST", {"Artist"}}}},
      {"a frame running past the end of the file ends the frames",
       tag(3, {frame(3, "TIT2", latin1("Title")), frameClaiming("TPE1", 100000, latin1("Art"))}),
       {{"TITLE", {"Title"}}}},
  };
}

// Makes gtest name the case in its messages instead of dumping the tag's bytes. It must stay in
// the namespace of ReadCase to be found.
void PrintTo(const ReadCase& readCase, std::ostream* out) { *out << readCase.name; }

// Needs no SetUp, since these tags are built in memory and depend on neither mutagen nor lame.
struct WholeTagRead : ::testing::TestWithParam<ReadCase> {
  TempFolder folder;
};

TEST_P(WholeTagRead, FieldsInFileOrder) {
  const std::string path = folder.file("built.mp3");
  writeBytes(path, GetParam().tag + audio());
  const auto tag = readId3v2WholeTag(path);
  ASSERT_TRUE(tag);
  // Compares whole lists, so order counts, and so does an unexpected extra field.
  EXPECT_EQ(tag->fields, GetParam().fields);
  EXPECT_EQ(tag->pictures.size(), GetParam().pictures);
}

// Numbered case0 to case6, because the descriptive names contain blanks and colons that gtest does
// not allow in a test name.
INSTANTIATE_TEST_SUITE_P(Tags, WholeTagRead, ::testing::ValuesIn(readCases()),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// A tag that cannot be read whole is none, and is not saved over; a file without a tag has an empty one.
TEST(WholeTagUnreadable, NoneAndNotSaved) {
  TempFolder folder;
  const std::string path = folder.file("odd.mp3");
  TagEdit edit = changes({{"TITLE", {"New"}}});
  // The first file claims the unknown major version 5. The second announces a tag of (127 << 7) +
  // 127 = 16383 bytes.
  for (const Bytes& file : {tag(5, {frame(4, "TIT2", latin1("Five"))}) + audio(),
                            Bytes{'I', 'D', '3', 3, 0, 0, 0, 0, 0x7F, 0x7F} + audio(100)}) {
    writeBytes(path, file);
    EXPECT_FALSE(readId3v2WholeTag(path));
    EXPECT_FALSE(underOneLock(path, [&] { return saveId3v2TagEdit(path, edit); }));
    // The refused save must leave the file byte for byte as it was.
    EXPECT_EQ(readBytes(path), file);
  }
  writeBytes(path, audio());
  // Holds only if the result is present: an untagged file reads as an empty tag, unlike the two
  // above and the missing file below, which give none.
  EXPECT_EQ(readId3v2WholeTag(path), Tag{});
  // Removing what is not there writes nothing.
  EXPECT_TRUE(underOneLock(path, [&] { return saveId3v2TagEdit(path, changes({{"TITLE", {}}})); }));
  // Not even an empty tag may be put in front of the audio.
  EXPECT_EQ(readBytes(path), audio());
  EXPECT_FALSE(readId3v2WholeTag(folder.file("missing.mp3")));
}

// Every key is saved where a reader finds it again, alone and with all its values.
TEST(WholeTagKeys, EveryKeyReadsBackAsSaved) {
  TempFolder folder;
  const std::string path = folder.file("keys.mp3");
  // The second value mixes an accented Latin letter with a Cyrillic one, so it can't be stored as
  // Latin-1.
  const std::vector<std::string> two = {"value one", "välue ж two"};
  std::vector<TagField> fields;
  // These keys range from ones with a frame of their own to MY OWN KEY, which has none. TLEN and
  // TXXX are frame names used as keys and must come back as such.
  for (const char* key : {"TITLE", "ARTIST", "ALBUM", "ALBUMARTIST", "COMMENT", "COPYRIGHT", "COMPOSER", "LYRICIST",
                          "CONDUCTOR", "REMIXER", "PUBLISHER", "ENCODEDBY", "ENCODING", "BPM", "LYRICS", "COMPILATION",
                          "TITLESORT", "ARTISTSORT", "ALBUMSORT", "ALBUMARTISTSORT", "COMPOSERSORT", "SUBTITLE",
                          "GROUPING", "MOOD", "LANGUAGE", "ISRC", "BARCODE", "CATALOGNUMBER", "MEDIA", "ORIGINALDATE",
                          "MUSICBRAINZ_TRACKID", "MUSICBRAINZ_ALBUMID", "MUSICBRAINZ_ARTISTID",
                          "MUSICBRAINZ_ALBUMARTISTID", "MUSICBRAINZ_RELEASEGROUPID", "MUSICBRAINZ_WORKID",
                          "MUSICBRAINZ_RELEASETRACKID", "MUSICBRAINZ_TRMID", "MUSICBRAINZ_DISCID",
                          "MUSICBRAINZ_ALBUMSTATUS", "MUSICBRAINZ_ALBUMTYPE", "RELEASECOUNTRY", "ACOUSTID_ID",
                          "ACOUSTID_FINGERPRINT", "REPLAYGAIN_TRACK_GAIN", "REPLAYGAIN_TRACK_PEAK",
                          "REPLAYGAIN_ALBUM_GAIN", "REPLAYGAIN_ALBUM_PEAK", "COMMENT:NOTE", "LYRICS:VERSE", "TLEN",
                          "MY OWN KEY", "TXXX", "RELEASEDATE"})
    fields.push_back({key, two});
  // "(Live) set" opens like a genre reference such as "(17)" but has to come back as plain text.
  fields.push_back({"GENRE", {"Rock", "(Live) set"}});
  // Links are listed apart from the loop above, whose test values are not addresses.
  fields.push_back({"URL", {"http://one.example", "http://two.example"}});
  fields.push_back({"URL:SHOP", {"http://shop.example"}});
  fields.push_back({"WOAR", {"http://artist.example"}});
  // Numbers and dates are tried with one value each. "2020-01" has no day to fill TDAT's day and
  // month, and "Spring 2020" is no date at all, yet both must read back unchanged.
  for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
           {"TRACKNUMBER", "7"}, {"TRACKTOTAL", "12"}, {"DISCNUMBER", "2"}, {"DISCTOTAL", "3"},
           {"DATE", "2020"}, {"DATE", "2020-01-02"}, {"DATE", "2020-01-02T03:04"}, {"DATE", "2020-01"},
           {"DATE", "Spring 2020"}})
    fields.push_back({key, {value}});
  for (const TagField& field : fields) {
    SCOPED_TRACE(field.key + "=" + field.values.front());
    // Starts from bare audio each time, so the save has to create the tag and no earlier key can
    // be found in it.
    writeBytes(path, audio());
    ASSERT_TRUE(underOneLock(path, [&] { return saveId3v2TagEdit(path, changes({field})); }));
    const auto tag = readId3v2WholeTag(path);
    ASSERT_TRUE(tag);
    // The whole list must equal the one field. A TRACKTOTAL saved alone, for instance, must not
    // bring a TRACKNUMBER with it.
    EXPECT_EQ(tag->fields, std::vector<TagField>{field});
    EXPECT_EQ(behindTag(readBytes(path)), audio());
  }
}

// A version-2.4 tag becomes version 2.3 with every key as it was, an ID3v1 tag behind the audio stays,
// and a frame edited in a version-2.3 tag keeps its place, language and description.
TEST(WholeTagConversion, KeysSurviveAndFramesKeepTheirPlace) {
  TempFolder folder;
  const std::string path = folder.file("v24.mp3");
  const Bytes u8 = {3};
  // Three letters and 125 filler bytes make the 128 bytes of an ID3v1 tag.
  const Bytes id3v1 = toBytes("TAG" + std::string(125, 'x'));
  // TMOO, TSST, TDRL, TDRC and TDOR belong to version 2.4, so their values have to be carried by
  // other frames after the save. The seconds in TDRC are a hard part, since version 2.3's TIME has
  // room for hours and minutes only.
  writeBytes(path, tag(4, {frame(4, "TIT2", latin1("Title")), frame(4, "TPE1", u8 + toBytes("A" + zero + "Б")),
                           frame(4, "TMOO", latin1("Calm")), frame(4, "TSST", latin1("Part")),
                           frame(4, "TDRL", latin1("2005")), frame(4, "TDRC", latin1("2004-05-06T07:08:09")),
                           frame(4, "TDOR", latin1("1999-01-02")),
                           frame(4, "TXXX", u8 + toBytes("Ключ" + zero + "один" + zero + "два")),
                           frame(4, "COMM", u8 + toBytes("deuiTunNORM" + zero + " 0001")),
                           frame(4, "PRIV", toBytes("me" + zero + "\x01\x02"))}) +
                       audio() + id3v1);
  const auto before = readId3v2WholeTag(path);
  ASSERT_TRUE(before);
  ASSERT_TRUE(underOneLock(path, [&] { return saveId3v2TagEdit(path, changes({{"TITLE", {"New"}}})); }));
  auto expected = *before;
  expected.setValues("TITLE", {"New"});
  // Compares complete tags, so the edit of the title may not reorder or drop any other key.
  EXPECT_EQ(readId3v2WholeTag(path), expected);
  const Bytes saved = readBytes(path);
  EXPECT_EQ(Bytes(saved.end() - 128, saved.end()), id3v1);

  // Now version 2.3: the edited comment keeps its place, language and spelling.
  ASSERT_TRUE(underOneLock(path, [&] { return saveId3v2TagEdit(path, changes({{"COMMENT:ITUNNORM", {"0002"}}})); }));
  const WrittenTag written(readBytes(path));
  // The same identifiers in the same order show that the comment was replaced where it stood, not
  // removed and appended.
  EXPECT_EQ(written.identifiers(), WrittenTag(saved).identifiers());
  ASSERT_TRUE(written.find("COMM"));
  // The edit named the key in upper case, yet language "deu" and the spelling "iTunNORM" stay as
  // they were. Only the text goes from " 0001" to "0002".
  EXPECT_EQ(written.find("COMM")->content, latin1("deuiTunNORM" + zero + "0002"));
}

}  // namespace

namespace {

// Real files of other taggers: a whole tag that reads is saved with one key changed, every other key,
// every picture and the audio kept.
TEST(WholeTagPeerCorpus, SaveOfOneKeyKeepsTheRest) {
  TempFolder folder;
  std::size_t read = 0;
  for (const auto& entry : std::filesystem::directory_iterator(PEER_FILE(""))) {
    if (entry.path().extension() != ".mp3") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const std::string path = folder.file(entry.path().filename().string());
    // Works on a copy in the temporary folder, so the corpus itself is not changed.
    writeBytes(path, readBytes(entry.path().string()));
    const auto before = readId3v2WholeTag(path);
    // Files whose tag can't be read whole are passed over, while a file without a tag reads as an
    // empty one and is tested.
    if (!before) continue;
    ++read;
    const Bytes original = readBytes(path);
    // Noted before the save, because behindTag would take audio bytes for a tag size in a file
    // that has no tag.
    const bool hadTag = std::string(original.begin(), original.begin() + 3) == "ID3";
    ASSERT_TRUE(underOneLock(path, [&] { return saveId3v2TagEdit(path, changes({{"TITLE", {"Changed"}}})); }));
    auto expected = *before;
    expected.setValues("TITLE", {"Changed"});
    EXPECT_EQ(readId3v2WholeTag(path), expected);
    const Bytes saved = readBytes(path);
    // The saved file does have a tag, as a title was just written. Without an earlier tag,
    // everything behind it must equal the whole original file.
    EXPECT_EQ(behindTag(saved), hadTag ? behindTag(original) : original) << "audio changed";
  }
  // Guards against a loop that passes because it tested next to nothing: at least 16 files must
  // have been read.
  EXPECT_GT(read, 15u);
}

}  // namespace
