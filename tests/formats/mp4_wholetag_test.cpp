// The whole tag of MP4 files: the items under our keys, an edit that rewrites only the items of the
// keys it names, and tags of mutagen on ffmpeg's files read and edited with mutagen reading them back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "encodedfiles.h"
#include "formats/mp4/mp4items.h"
#include "formats/mp4/mp4wholetag.h"
#include "mp4fixtures.h"
#include "testfiles.h"

namespace fx = mp4fixture;

namespace {

// Two zero bytes, the number and the total, two bytes each; trkn has two more zero bytes at its
// end. So trkn 3 of 12 is 00 00 00 03 00 0C 00 00, and disk 1 of 2 is 00 00 00 01 00 02. A 0
// stands for a part that isn't set.
Bytes pairItem(const std::string& type, unsigned number, unsigned total) {
  Bytes value{0, 0};
  appendBigEndian(value, number, 2);
  appendBigEndian(value, total, 2);
  if (type == "trkn") appendBigEndian(value, 0, 2);
  return fx::atom(type, fx::dataAtom(0, value));
}

// The mean and name atoms come first, then one data atom per value. Type 1 marks text and 0 leaves
// the kind open, which the tests use for binary data. The mean can be changed to check that an
// edit keeps it.
Bytes freeform(const std::string& name, const std::vector<std::string>& values, std::uint32_t type = 1,
               const std::string& mean = "com.apple.iTunes") {
  Bytes body = fx::joined({fx::fullAtom("mean", 0, toBytes(mean)), fx::fullAtom("name", 0, toBytes(name))});
  for (const std::string& value : values) body = fx::joined({body, fx::dataAtom(type, toBytes(value))});
  return fx::atom("----", body);
}

// All values go into one item, a data atom for each. Two calls with the same type give two items,
// the other way a file can hold several values.
Bytes textItems(const std::string& type, const std::vector<std::string>& values) {
  Bytes body;
  for (const std::string& value : values) body = fx::joined({body, fx::dataAtom(1, toBytes(value))});
  return fx::atom(type, body);
}

// Type 21 marks a big-endian integer whose width is the number of bytes given, so {0, 120} is a
// 16-bit 120 and {1} an 8-bit 1.
Bytes integerItem(const std::string& type, const Bytes& value) { return fx::atom(type, fx::dataAtom(21, value)); }

// The body has no header of its own, so the walk starts at 0 and the positions found count from
// its first byte. They are valid just for this same body, which is why the helpers below pass both
// together.
std::vector<Mp4Atom> itemsOf(const Bytes& body) {
  return childAtoms(ByteSpan(body.data(), body.size()), 0, static_cast<std::int64_t>(body.size())).atoms;
}

Tag readItems(const Bytes& body) { return readIlstTag(ByteSpan(body.data(), body.size()), itemsOf(body)); }

// Nothing returned means the edit was refused, which is not the same as an empty body, the result
// of removing the last item. The copy into Bytes lets the tests compare with what the fixtures
// build.
std::optional<Bytes> edited(const Bytes& body, const TagEdit& edit) {
  const std::optional<ByteBuffer> out = editedIlstBody(ByteSpan(body.data(), body.size()), itemsOf(body), edit);
  if (!out) return std::nullopt;
  return Bytes(out->begin(), out->end());
}

TagEdit changing(std::vector<TagField> changes) {
  TagEdit edit;
  edit.changes = std::move(changes);
  return edit;
}

// The items of the file's "ilst", each whole, in order.
std::vector<Bytes> ilstItems(const Bytes& file) {
  std::vector<Bytes> items;
  const auto ilst = fx::find(file, {"moov", "udta", "meta", "ilst"});
  if (!ilst) return items;
  // An item must have at least its 8 header bytes left before its size is read; this walk is the
  // test's own and doesn't go through childAtoms, so a mistake there can't hide itself here.
  for (std::size_t at = ilst->offset; at + 8 <= ilst->offset + ilst->size;) {
    // The top byte is widened before the shift: as an int, a byte of 0x80 or more shifted by 24
    // would run into the sign.
    const std::size_t size = (std::size_t{file[at]} << 24) | (file[at + 1] << 16) | (file[at + 2] << 8) | file[at + 3];
    // A size below the header, 0 above all, would keep the loop from moving on.
    if (size < 8) break;
    items.push_back(fx::slice(file, {at, size}));
    at += size;
  }
  return items;
}

// The item's type, or for a freeform item "----:" and its name.
std::string itemLabel(const Bytes& item) {
  const std::string type(item.begin() + 4, item.begin() + 8);
  if (type != "----") return type;
  // The item is searched as if it were a file of its own, with the freeform atom at its top level.
  const auto name = fx::find(item, {"----", "name"});
  // The name's body begins with four bytes of version and flags, which are skipped. The mean isn't
  // part of the label, so two items that differ just in it would share one.
  return name ? "----:" + std::string(item.begin() + static_cast<long>(name->offset) + 4,
                                      item.begin() + static_cast<long>(name->offset + name->size))
              : type;
}

}  // namespace

TEST(Mp4WholeTagRead, ItemsComeUnderTheirKeys) {
  struct Case {
    const char* what;
    Bytes items;
    std::vector<TagField> expected;
  };
  // The fields are compared as a list, so their order counts too: a key stands where its first
  // item lay, and the later ARTIST item adds A3 to it. A pair gives one field for each part that
  // isn't 0, so disk 0 of 2 has a total alone. Three bytes are no integer width, and the tempo in
  // them is left out.
  const Case cases[] = {
      {"text atoms, several values in one item and over two items",
       fx::joined({textItems("\xA9""ART", {"A1", "A2"}), textItems("aART", {"Band"}), textItems("\xA9""ART", {"A3"}),
                   textItems("soco", {"Bach, J. S."}), textItems("\xA9too", {"Lavf"}), textItems("\xA9""enc", {"Me"})}),
       {{"ARTIST", {"A1", "A2", "A3"}}, {"ALBUMARTIST", {"Band"}}, {"COMPOSERSORT", {"Bach, J. S."}},
        {"ENCODING", {"Lavf"}}, {"ENCODEDBY", {"Me"}}}},
      {"numbers and their totals", fx::joined({pairItem("trkn", 3, 12), pairItem("disk", 1, 2)}),
       {{"TRACKNUMBER", {"3"}}, {"TRACKTOTAL", {"12"}}, {"DISCNUMBER", {"1"}}, {"DISCTOTAL", {"2"}}}},
      {"a total alone", pairItem("disk", 0, 2), {{"DISCTOTAL", {"2"}}}},
      {"integer items", fx::joined({integerItem("tmpo", {0, 120}), integerItem("cpil", {1})}),
       {{"BPM", {"120"}}, {"COMPILATION", {"1"}}}},
      {"an integer of no integer size is no field", integerItem("tmpo", {0, 0, 120}), {}},
      {"gnre stands in for a missing genre text", fx::atom("gnre", fx::dataAtom(0, {0, 18})), {{"GENRE", {"Rock"}}}},
      {"the genre text wins over gnre", fx::joined({fx::atom("gnre", fx::dataAtom(0, {0, 18})), textItems("\xA9gen", {"Jazz"})}),
       {{"GENRE", {"Jazz"}}}},
      {"freeform names unified, upper-cased or kept as the user's",
       fx::joined({freeform("MusicBrainz Track Id", {"t"}), freeform("MusicBrainz Album Id", {"a"}),
                   freeform("Acoustid Id", {"ac"}), freeform("replaygain_track_gain", {"-1 dB"}), freeform("LABEL", {"L"}),
                   freeform("MusicBrainz Album Release Country", {"GB"}), freeform("My Key", {"x", "y"}),
                   freeform("iTunSMPB", {" 0 840"})}),
       {{"MUSICBRAINZ_TRACKID", {"t"}}, {"MUSICBRAINZ_ALBUMID", {"a"}}, {"ACOUSTID_ID", {"ac"}},
        {"REPLAYGAIN_TRACK_GAIN", {"-1 dB"}}, {"PUBLISHER", {"L"}}, {"RELEASECOUNTRY", {"GB"}}, {"MY KEY", {"x", "y"}},
        {"ITUNSMPB", {" 0 840"}}}},
      {"a freeform item of another mean", freeform("CATALOGNUMBER", {"C1"}, 1, "org.example"), {{"CATALOGNUMBER", {"C1"}}}},
      {"binary items are no fields",
       fx::joined({freeform("Blob", {"\x01\x02"}, 0), integerItem("stik", {1}), fx::atom("rtng", fx::dataAtom(21, {0}))}),
       {}},
      {"a text atom of no tagger we know", textItems("tvsh", {"Show"}), {{"TVSH", {"Show"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(readItems(c.items).fields, c.expected);
  }
}

TEST(Mp4WholeTagRead, EveryPictureOfCovrIsAFrontCover) {
  const Bytes png = toBytes("\x89PNG\r\n\x1A\n" + std::string(40, 'p'));
  const Bytes jpeg = toBytes("\xFF\xD8\xFF" + std::string(40, 'j'));
  // The data types 14 and 13 say PNG and JPEG, and the MIME types have to follow from them or from
  // the bytes. Both agree here.
  const Tag tag = readItems(fx::atom("covr", fx::joined({fx::dataAtom(14, png), fx::dataAtom(13, jpeg)})));
  ASSERT_EQ(tag.pictures.size(), 2u);
  EXPECT_EQ(tag.pictures[0].mimeType, "image/png");
  EXPECT_EQ(tag.pictures[1].mimeType, "image/jpeg");
  // An item in covr has no place for a picture type, so the reader has to supply one, the same for
  // both.
  for (const Picture& picture : tag.pictures) EXPECT_EQ(picture.type, PictureFrontCover);
  EXPECT_EQ(tag.pictures[0].data, png);
  EXPECT_EQ(tag.pictures[1].data, jpeg);
}

// An edit rewrites the items of the keys it names where the first of them lay, and keeps every other
// item's bytes in its place.
TEST(Mp4WholeTagEdit, OnlyTheItemsOfTheNamedKeysChange) {
  // The three items no edit here names: playback data as text, binary data and an integer that is
  // no field. They stand between the changed items to show that neither their bytes nor their
  // places change.
  const Bytes custom = freeform("iTunSMPB", {" 0 840"});
  const Bytes binary = freeform("Blob", {"\x01\x02"}, 0);
  const Bytes stik = integerItem("stik", {1});
  struct Case {
    const char* what;
    Bytes items;
    std::vector<TagField> changes;
    Bytes expected;
  };
  // Keys match without regard to case, as "artist" shows. A pair is rewritten from its old other
  // half: 3 of 12 with number 5 becomes 5 of 12, and a total of 9 without a track becomes 0 of 9.
  // Keys without an item are added at the end in the order of the edit, a new freeform name in
  // upper case, while an item already there keeps its own spelling and mean.
  const Case cases[] = {
      {"a text key in place", fx::joined({textItems("\xA9nam", {"Old"}), custom, textItems("\xA9""ART", {"A"})}),
       {{"TITLE", {"New"}}}, fx::joined({textItems("\xA9nam", {"New"}), custom, textItems("\xA9""ART", {"A"})})},
      {"several values into one item, a second item of the key gone",
       fx::joined({textItems("\xA9""ART", {"A1"}), stik, textItems("\xA9""ART", {"A2"})}), {{"artist", {"X", "Y"}}},
       fx::joined({textItems("\xA9""ART", {"X", "Y"}), stik})},
      {"a removal", fx::joined({binary, textItems("\xA9wrt", {"C"}), stik}), {{"COMPOSER", {}}}, fx::joined({binary, stik})},
      {"empty values remove", textItems("\xA9wrt", {"C"}), {{"COMPOSER", {""}}}, {}},
      {"a track number keeps the total", pairItem("trkn", 3, 12), {{"TRACKNUMBER", {"5"}}}, pairItem("trkn", 5, 12)},
      {"a total keeps the number", pairItem("disk", 1, 2), {{"DISCTOTAL", {"3"}}}, pairItem("disk", 1, 3)},
      {"a number and its total removed", pairItem("trkn", 3, 12), {{"TRACKNUMBER", {}}, {"TRACKTOTAL", {}}}, {}},
      {"a total for a file without a track", custom, {{"TRACKTOTAL", {"9"}}}, fx::joined({custom, pairItem("trkn", 0, 9)})},
      {"numbers", fx::joined({integerItem("tmpo", {0, 120}), stik}), {{"BPM", {"98"}}, {"COMPILATION", {"1"}}},
       fx::joined({integerItem("tmpo", {0, 98}), stik, integerItem("cpil", {1})})},
      {"the genre replaces gnre", fx::joined({fx::atom("gnre", fx::dataAtom(0, {0, 18})), custom}), {{"GENRE", {"Pop"}}},
       fx::joined({textItems("\xA9gen", {"Pop"}), custom})},
      {"a freeform item keeps its mean and name",
       fx::joined({freeform("replaygain_track_gain", {"-1 dB"}), freeform("Foo", {"1"}, 1, "org.example")}),
       {{"REPLAYGAIN_TRACK_GAIN", {"-2 dB"}}, {"FOO", {"2"}}},
       fx::joined({freeform("replaygain_track_gain", {"-2 dB"}), freeform("Foo", {"2"}, 1, "org.example")})},
      {"new freeform items under the shared names, in the edit's order", stik,
       {{"MUSICBRAINZ_TRACKID", {"t"}}, {"PUBLISHER", {"L"}}, {"REPLAYGAIN_ALBUM_PEAK", {"0.9"}}, {"My Key", {"v"}}},
       fx::joined({stik, freeform("MusicBrainz Track Id", {"t"}), freeform("LABEL", {"L"}),
                   freeform("replaygain_album_peak", {"0.9"}), freeform("MY KEY", {"v"})})},
      {"an atom of no tagger we know keeps its type", textItems("tvsh", {"Show"}), {{"TVSH", {"Other"}}},
       textItems("tvsh", {"Other"})},
      {"the last change of a key wins", {}, {{"TITLE", {"A"}}, {"TITLE", {"B"}}}, textItems("\xA9nam", {"B"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<Bytes> out = edited(c.items, changing(c.changes));
    // An edit that removes everything still has to give a result, an empty body; nothing at all
    // would mean that it was refused.
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, c.expected);
  }
}

TEST(Mp4WholeTagEdit, AValueItsItemCannotHoldRefusesTheSave) {
  // Text where a number belongs, two values for an item that holds one, a negative total, and
  // numbers past their width: 70000 is more than the 65535 of a pair's 16 bits, and 256 more than
  // the 255 of one byte.
  const std::vector<std::vector<TagField>> refused = {
      {{"BPM", {"fast"}}},        {{"BPM", {"90", "100"}}},  {{"TRACKNUMBER", {"x"}}}, {{"TRACKTOTAL", {"-1"}}},
      {{"DISCNUMBER", {"70000"}}}, {{"COMPILATION", {"yes"}}}, {{"COMPILATION", {"256"}}},
  };
  TempFolder folder;
  const std::string path = folder.file("a.m4a");
  fx::FileLayout layout;
  layout.items = fx::joined({pairItem("trkn", 3, 12), textItems("\xA9nam", {"T"})});
  const Bytes before = fx::file(layout);
  for (const std::vector<TagField>& changes : refused) {
    SCOPED_TRACE(changes.front().key + "=" + changes.front().values.front());
    // Checked twice: the edit on the items alone gives nothing, and the save built on it must
    // leave the file's bytes as they were. The file is written anew each time, so one wrong save
    // can't affect the next change.
    EXPECT_FALSE(edited(layout.items, changing(changes)));
    writeBytes(path, before);
    EXPECT_FALSE(saveMp4TagEdit(path, changing(changes)));
    EXPECT_EQ(readBytes(path), before);
  }
}

TEST(Mp4WholeTagEdit, PicturesBecomeThoseGivenOrTakeThePanelsEdit) {
  const Bytes png = toBytes("\x89PNG\r\n\x1A\n" + std::string(40, 'p'));
  const Bytes jpeg = toBytes("\xFF\xD8\xFF" + std::string(40, 'j'));
  const Bytes title = textItems("\xA9nam", {"T"});
  const Bytes covers = fx::atom("covr", fx::joined({fx::dataAtom(14, png), fx::dataAtom(13, jpeg)}));
  Picture newCover;
  newCover.mimeType = "image/jpeg";
  newCover.data = toBytes("\xFF\xD8\xFF new");

  TagEdit given;
  // A list of pictures replaces all those there. The two covers become one, and the new item stays
  // in front of the title, where the old one lay.
  given.pictures = std::vector<Picture>{newCover};
  EXPECT_EQ(*edited(fx::joined({covers, title}), given), fx::joined({fx::atom("covr", fx::dataAtom(13, newCover.data)), title}));
  // The list is now empty but still set, and that asks for the removal of covr. An edit whose list
  // isn't set leaves the pictures alone.
  given.pictures->clear();
  EXPECT_EQ(*edited(fx::joined({covers, title}), given), title);
  given.pictures = std::vector<Picture>{newCover};
  // Without a covr to replace, the new item goes behind the others.
  EXPECT_EQ(*edited(title, given), fx::joined({title, fx::atom("covr", fx::dataAtom(13, newCover.data))}));

  // The panel's edit knows one front cover, not the whole list. The first picture is exchanged,
  // and its data type turns from 14 to 13 with the new JPEG, while the second one stays.
  TagEdit panel;
  panel.cover = {PictureEdit::Action::SetFront, newCover};
  EXPECT_EQ(*edited(fx::joined({covers, title}), panel),
            fx::joined({fx::atom("covr", fx::joined({fx::dataAtom(13, newCover.data), fx::dataAtom(13, jpeg)})), title}))
      << "the first picture is the front cover it replaces";
}

TEST(Mp4WholeTagFile, NoneForAFileThatIsNoMp4OrWhoseItemsCannotAllBeWalked) {
  TempFolder folder;
  const std::string path = folder.file("a.m4a");
  fx::FileLayout layout;
  // This is the fixture's Tag, which says how much of the tag's path the file has; the Tag
  // compared below is the one the reader returns.
  layout.tag = fx::Tag::none;
  writeBytes(path, fx::file(layout));
  ASSERT_TRUE(readMp4WholeTag(path));
  // An MP4 without a tag gives an empty tag, not nothing. Callers can tell it from a file they
  // can't read, and it may be given a tag.
  EXPECT_EQ(*readMp4WholeTag(path), Tag{});

  // Eight bytes that announce 1000, so the walk ends after the title. Returning just the title
  // would let an edit write a list without the rest; reading and saving are both refused instead.
  Bytes cut;
  appendBigEndian(cut, 1000, 4);  // runs past the end of the list
  appendText(cut, "\xA9""ART");
  layout.tag = fx::Tag::ilst;
  layout.items = fx::joined({textItems("\xA9nam", {"T"}), cut});
  const Bytes damaged = fx::file(layout);
  writeBytes(path, damaged);
  EXPECT_FALSE(readMp4WholeTag(path));
  EXPECT_FALSE(saveMp4TagEdit(path, changing({{"TITLE", {"New"}}})));
  EXPECT_EQ(readBytes(path), damaged);

  // Too little here looks like an atom: the first four bytes, taken as a size, run far past the
  // end of the text.
  writeBytes(path, toBytes("not an MP4 file at all"));
  EXPECT_FALSE(readMp4WholeTag(path));
}

namespace {

// "tag PATH" tags as a MusicBrainz tagger would, with items beyond the panel's; "show PATH" prints
// every item, one a line.
const char* const mutagenScript = R"py(
import hashlib, sys
from mutagen.mp4 import MP4, MP4FreeForm, MP4Cover, AtomDataType
command, path = sys.argv[1], sys.argv[2]
f = MP4(path)
if command == "tag":
    f["\xa9ART"] = ["Artist one", "Artist two"]
    f["aART"], f["tmpo"], f["\xa9wrt"], f["\xa9lyr"] = ["Album artist"], [128], ["Composer"], ["Lyrics"]
    f["soar"] = ["Artist, The"]
    f["----:com.apple.iTunes:MusicBrainz Album Id"] = [MP4FreeForm(b"9e9b4c6a-album")]
    f["----:com.apple.iTunes:replaygain_track_gain"] = [MP4FreeForm(b"-6.50 dB")]
    f["----:com.apple.iTunes:My Key"] = [MP4FreeForm(b"mine")]
    f["----:com.apple.iTunes:Blob"] = [MP4FreeForm(b"\x00\x01\x02", dataformat=AtomDataType.IMPLICIT)]
    f["trkn"], f["disk"], f["cpil"], f["stik"] = [(3, 12)], [(1, 2)], True, [1]
    f["covr"] = [MP4Cover(b"\x89PNG\r\n\x1a\n" + b"p" * 100, imageformat=MP4Cover.FORMAT_PNG)]
    f.save()
else:
    for key in sorted(f.tags or {}):
        values = f.tags[key]
        if key == "covr":
            values = [(int(cover.imageformat), hashlib.md5(bytes(cover)).hexdigest()) for cover in values]
        elif key.startswith("----"):
            values = [bytes(value).decode(errors="replace") for value in values]
        print(key, values)
)py";

// Text behind the last line break is dropped. The script prints whole lines, so nothing is lost,
// and an empty output gives no lines.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

class Mp4WholeTagPeers : public ::testing::TestWithParam<const char*> {
protected:
  // Has to be declared before the paths: members are initialised in this order, and the paths are
  // made from it.
  TempFolder folder;
  std::string script = folder.file("mp4.py");
  std::string path = folder.file("song.m4a");
  // Stays untouched after SetUp, so a test can copy it over the working file and start again.
  std::string tagged;  // the file as mutagen tagged it
  std::string audioDigest;

  void SetUp() override {
    // A skip in SetUp also keeps the test's body from running, so machines without these programs
    // report the tests as skipped, not failed.
    if (!haveMutagen()) GTEST_SKIP() << "mutagen (python3-mutagen) missing";
    const std::string source = encodedFile(GetParam());
    if (source.empty() || !haveProgram("ffprobe")) GTEST_SKIP() << "ffmpeg missing";
    // The stream is a temporary that is closed at the end of this statement, so the script is
    // completely on disk before it is run below.
    std::ofstream(script) << mutagenScript;
    tagged = folder.file("tagged.m4a");
    std::filesystem::copy_file(source, tagged);
    run({mutagenPython, script, "tag", tagged});
    std::filesystem::copy_file(tagged, path);
    // Must come after the copy, since audio() reads the working file. The digest is taken from the
    // tagged file before any save of ours.
    audioDigest = audio();
  }

  // A failing program is recorded and its output returned anyway, so the comparisons that follow
  // fail as well. The message names the first two arguments, so argv needs at least two.
  std::string run(const std::vector<std::string>& argv) {
    std::string output;
    EXPECT_EQ(runProgram(argv, &output), 0) << argv[0] << " " << argv[1];
    return output;
  }
  std::vector<std::string> items() { return linesOf(run({mutagenPython, script, "show", path})); }
  // The audio is decoded and its samples hashed, so the digest stays the same just as long as the
  // chunk offsets still lead to the right media data. Tags and the place of moov have no part in
  // it.
  std::string audio() { return run({"ffmpeg", "-loglevel", "error", "-i", path, "-map", "0:a", "-f", "md5", "-"}); }
  double peerSeconds() {
    // The output format prints the bare number without a section name or key, as std::stod needs
    // it at the start of the text.
    return std::stod(run({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path}));
  }
};

}  // namespace

TEST_P(Mp4WholeTagPeers, ATagOfMutagenIsReadUnderTheUnifiedKeys) {
  const std::optional<Tag> tag = readMp4WholeTag(path);
  ASSERT_TRUE(tag);
  // All but the title come from the script; the title was already in the encoded file and shows
  // that tagging kept it. Keys are looked up one by one, so other fields the encoder wrote don't
  // matter.
  const std::vector<TagField> expected = {
      {"ARTIST", {"Artist one", "Artist two"}}, {"ALBUMARTIST", {"Album artist"}}, {"BPM", {"128"}},
      {"COMPOSER", {"Composer"}}, {"LYRICS", {"Lyrics"}}, {"ARTISTSORT", {"Artist, The"}},
      {"MUSICBRAINZ_ALBUMID", {"9e9b4c6a-album"}}, {"REPLAYGAIN_TRACK_GAIN", {"-6.50 dB"}}, {"MY KEY", {"mine"}},
      {"TRACKNUMBER", {"3"}}, {"TRACKTOTAL", {"12"}}, {"DISCNUMBER", {"1"}}, {"DISCTOTAL", {"2"}},
      {"COMPILATION", {"1"}}, {"TITLE", {"Title"}},
  };
  for (const TagField& field : expected) EXPECT_EQ(tag->valuesOf(field.key), field.values) << field.key;
  // Looked for by name because the check above would not notice a field too many.
  for (const TagField& field : tag->fields) {
    EXPECT_NE(field.key, "BLOB") << "binary data is no field";
    EXPECT_NE(field.key, "STIK");
  }
  ASSERT_EQ(tag->pictures.size(), 1u);
  EXPECT_EQ(tag->pictures[0].mimeType, "image/png");
  EXPECT_EQ(tag->pictures[0].data, toBytes("\x89PNG\r\n\x1A\n" + std::string(100, 'p')));
}

// Each edit writes the item mutagen reads back; every other item keeps its bytes (mutagen sees them
// as before), and the audio stays.
TEST_P(Mp4WholeTagPeers, ASaveWritesTheNamedKeyAndKeepsEverythingElse) {
  struct Case {
    TagField change;
    std::string item;        // the label of the items it may change
    std::string peerKey;     // mutagen's key of the item
    std::string peerValues;  // what mutagen reads in it; empty when the item is gone
  };
  // 300 * 1024 = 307200 bytes of lyrics.
  const std::string large(300 * 1024, 'l');
  const std::string mbAlbum = "----:com.apple.iTunes:MusicBrainz Album Id";
  // An item's label has the raw byte A9, while the script prints the same sign as UTF-8, C2 A9, so
  // the two columns differ. The values are Python's way of printing them: a removed total shows as
  // 0 in the pair, and a compilation of 0 as False.
  const Case cases[] = {
      {{"TITLE", {"New title"}}, "\xA9nam", "\xC2\xA9nam", "['New title']"},
      {{"ARTIST", {"A", "B", "C"}}, "\xA9""ART", "\xC2\xA9""ART", "['A', 'B', 'C']"},
      {{"BPM", {"90"}}, "tmpo", "tmpo", "[90]"},
      {{"TRACKNUMBER", {"5"}}, "trkn", "trkn", "[(5, 12)]"},
      {{"TRACKTOTAL", {"14"}}, "trkn", "trkn", "[(3, 14)]"},
      {{"DISCTOTAL", {}}, "disk", "disk", "[(1, 0)]"},
      {{"COMPILATION", {"0"}}, "cpil", "cpil", "False"},
      {{"COMPOSER", {}}, "\xA9wrt", "\xC2\xA9wrt", ""},
      {{"MUSICBRAINZ_ALBUMID", {"new-id"}}, "----:MusicBrainz Album Id", mbAlbum, "['new-id']"},
      {{"MUSICBRAINZ_TRACKID", {"track-id"}}, "----:MusicBrainz Track Id", "----:com.apple.iTunes:MusicBrainz Track Id",
       "['track-id']"},
      {{"REPLAYGAIN_TRACK_GAIN", {}}, "----:replaygain_track_gain", "----:com.apple.iTunes:replaygain_track_gain", ""},
      {{"MY KEY", {"changed", "twice"}}, "----:My Key", "----:com.apple.iTunes:My Key", "['changed', 'twice']"},
      {{"PUBLISHER", {"Label"}}, "----:LABEL", "----:com.apple.iTunes:LABEL", "['Label']"},
      // Larger than any room left: moov is rebuilt, and the chunk offsets move with the media data.
      {{"LYRICS", {large}}, "\xA9lyr", "\xC2\xA9lyr", "['" + large + "']"},
  };
  const Bytes before = readBytes(tagged);
  const std::vector<std::string> linesBefore = items();
  const double seconds = peerSeconds();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change.key);
    // Every case starts from the tagged file again, so what it expects doesn't depend on the edits
    // before it.
    std::filesystem::copy_file(tagged, path, std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(saveMp4TagEdit(path, changing({c.change})));
    const std::vector<std::string> lines = items();
    // The blank behind the key ends it, so a key that merely begins the same way isn't taken for
    // this one.
    const auto ofTheItem = [&](const std::string& line) { return line.rfind(c.peerKey + " ", 0) == 0; };
    for (const std::string& line : linesBefore) {
      if (!ofTheItem(line)) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << "kept: " << line;
      }
    }
    const auto line = std::find_if(lines.begin(), lines.end(), ofTheItem);
    if (c.peerValues.empty()) {
      // The search ran through all lines, so reaching the end means that the item is gone, not
      // just empty.
      EXPECT_EQ(line, lines.end()) << "removed";
    } else {
      ASSERT_NE(line, lines.end());
      EXPECT_EQ(*line, c.peerKey + " " + c.peerValues);
    }

    const Bytes after = readBytes(path);
    std::vector<Bytes> keptBefore;
    // Items of the changed label are left out on both sides, so a case that adds or removes one
    // compares the same remaining lists. This looks at bytes and order, which the sorted lines of
    // the script can't show.
    for (const Bytes& item : ilstItems(before))
      if (itemLabel(item) != c.item) keptBefore.push_back(item);
    std::vector<Bytes> keptAfter;
    for (const Bytes& item : ilstItems(after))
      if (itemLabel(item) != c.item) keptAfter.push_back(item);
    EXPECT_EQ(keptAfter, keptBefore) << "every other item keeps its bytes and order";

    EXPECT_EQ(audio(), audioDigest);
    EXPECT_NEAR(peerSeconds(), seconds, 0.01);
    const std::optional<Tag> tag = readMp4WholeTag(path);
    ASSERT_TRUE(tag);
    // An empty list of values stands for a removed key here, so the same comparison covers changes
    // and removals.
    EXPECT_EQ(tag->valuesOf(c.change.key), c.change.values) << "read back";
  }
}

TEST_P(Mp4WholeTagPeers, PicturesGivenReplaceTheCover) {
  Picture jpeg;
  jpeg.mimeType = "image/jpeg";
  jpeg.data = toBytes("\xFF\xD8\xFF" + std::string(200, 'j'));
  Picture png;
  png.mimeType = "image/png";
  png.data = toBytes("\x89PNG\r\n\x1A\n" + std::string(200, 'q'));
  TagEdit edit;
  // The order differs from the usual one of PNG first, and both pictures are new, so neither type
  // nor place can come from the cover that was there.
  edit.pictures = std::vector<Picture>{jpeg, png};
  ASSERT_TRUE(saveMp4TagEdit(path, edit));
  const std::vector<std::string> lines = items();
  const auto covr = std::find_if(lines.begin(), lines.end(), [](const std::string& line) { return line.rfind("covr ", 0) == 0; });
  ASSERT_NE(covr, lines.end());
  // Eight characters, up to the first digit of the first format number. 13 is JPEG and 14 PNG, so
  // the next two lines tell the formats apart.
  EXPECT_EQ(covr->substr(0, 8), "covr [(1");
  EXPECT_NE(covr->find("(13, "), std::string::npos);
  EXPECT_NE(covr->find("(14, "), std::string::npos);
  const std::optional<Tag> tag = readMp4WholeTag(path);
  ASSERT_TRUE(tag);
  ASSERT_EQ(tag->pictures.size(), 2u);
  EXPECT_EQ(tag->pictures[0].data, jpeg.data);
  EXPECT_EQ(tag->pictures[1].data, png.data);

  // The list is still set but empty, which removes the item; the pictures saved just before make
  // sure there is one to remove.
  edit.pictures->clear();
  ASSERT_TRUE(saveMp4TagEdit(path, edit));
  for (const std::string& line : items()) EXPECT_NE(line.rfind("covr", 0), 0u) << line;
  EXPECT_EQ(audio(), audioDigest);
}

// The media data behind moov and in front of it.
INSTANTIATE_TEST_SUITE_P(Encoders, Mp4WholeTagPeers, testing::Values("ffmpeg-aac.m4a", "ffmpeg-alac-faststart.m4a"),
                         [](const auto& info) {
                           std::string name = info.param;
                           // Cuts the seven characters of "ffmpeg-" and the four of ".m4a": 25 -
                           // 11 leaves the 14 of "alac-faststart". A file name of another form
                           // would need another cut.
                           name = name.substr(7, name.size() - 11);
                           // Test names may have letters, digits and underscores, so the dash has
                           // to go: the second file gives "alac_faststart".
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });
