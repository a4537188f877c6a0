// The whole tag of Ogg Vorbis, FLAC and Opus files made by the encoders and tagged by mutagen: read
// under the unified keys, saved one key at a time with everything else as mutagen saw it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <tuple>

#include "panelsave.h"
#include "encodedfiles.h"
#include "core/covers.h"
#include "core/dispatch.h"
#include "core/tagsave.h"
#include "platform/text.h"

namespace {

const std::string lyrics = std::string(280, 'l') + " \xc3\xa9nd";  // beyond the 250 bytes the panel reads

// "tag PATH" gives the file the fields and picture below (nothing else); "dump PATH" prints every
// comment as "name=value" (name lower-cased, newlines escaped) in file order, then each picture.
const char* mutagenScript = R"py(
import sys, base64, hashlib, struct, zlib, mutagen
from mutagen.flac import Picture
command, path = sys.argv[1], sys.argv[2]
f = mutagen.File(path)
flac = path.endswith(".flac")
if command == "tag":
    f.tags.clear()
    if flac:
        f.clear_pictures()
    t = f.tags
    t["TITLE"] = ["Song"]
    t["ARTIST"] = ["Artist One", "Artist Two"]
    t["ALBUMARTIST"] = ["Band"]
    t["BPM"] = ["128"]
    t["COMPOSER"] = ["Composer C"]
    t["LYRICS"] = [sys.argv[3]]
    t["ARTISTSORT"] = ["One, Artist"]
    t["MUSICBRAINZ_ALBUMID"] = ["0f3d7f9c-4d8a-4a6e-9b1e-2d6c1f0a5b7e"]
    t["REPLAYGAIN_TRACK_GAIN"] = ["-6.50 dB"]
    t["DESCRIPTION"] = ["A description"]
    t["VELMORA_OWN"] = ["mine"]
    t["TRACKNUMBER"] = ["02/10"]
    t["COVERART"] = [base64.b64encode(b"an old cover").decode()]
    chunk = lambda kind, data: struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 0, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(b"\x00\x00")) + chunk(b"IEND", b""))
    p = Picture()
    p.type, p.mime, p.desc, p.data = 3, "image/png", "front", png
    if flac:
        f.add_picture(p)
    else:
        t["METADATA_BLOCK_PICTURE"] = [base64.b64encode(p.write()).decode()]
    f.save()
    print(png.hex())
else:
    pictures = list(f.pictures) if flac else []
    for name, value in f.tags:
        if name.lower() == "metadata_block_picture":
            pictures.append(Picture(base64.b64decode(value)))
        else:
            print("%s=%s" % (name.lower(), value.replace("\n", "\\n")))
    for p in pictures:
        print("picture=%d:%s:%s:%s" % (p.type, p.mime, p.desc, hashlib.md5(p.data).hexdigest()))
)py";

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The dump prints pictures after the text comments, whatever their place in the file, so the first
// such line marks the end of the comments. A text comment named "picture" would be mistaken for
// one.
bool isPictureLine(const std::string& line) { return line.rfind("picture=", 0) == 0; }

// The lines with the comments of the names replaced by the lines wanted, in the place of the first
// of them (at the end of the comments when there was none).
std::vector<std::string> replaced(std::vector<std::string> lines, const std::vector<std::string>& names,
                                  const std::vector<std::string>& wanted) {
  // The "=" is part of the match, so artist does not also take the artistsort line. Names must be
  // given in lower case, as the dump writes them.
  const auto named = [&](const std::string& line) {
    return std::any_of(names.begin(), names.end(), [&](const std::string& name) { return line.rfind(name + "=", 0) == 0; });
  };
  auto place = std::find_if(lines.begin(), lines.end(), named);
  // A new key is appended to the comments but has to stand before the picture lines of the dump,
  // so the first of those is the place. With no picture line it stays at the end.
  if (place == lines.end()) place = std::find_if(lines.begin(), lines.end(), isPictureLine);
  const auto at = place - lines.begin();
  std::vector<std::string> kept;
  for (auto it = lines.begin(); it != lines.end(); ++it) {
    // The wanted lines go in ahead of the line at that index, and named lines are then dropped.
    // With artist at 1 and 2 and X, Y, Z wanted, the three go in at 1 and both old lines vanish.
    if (it - lines.begin() == at) kept.insert(kept.end(), wanted.begin(), wanted.end());
    if (!named(*it)) kept.push_back(*it);
  }
  // The loop stops before the end index, so an insertion there has to happen here.
  if (at == static_cast<std::ptrdiff_t>(lines.size())) kept.insert(kept.end(), wanted.begin(), wanted.end());
  return kept;
}

// A copy of the encoder's file, tagged by mutagen.
class TaggedFile : public testing::Test {
protected:
  // Runs from SetUp, so a skip or a failed assertion here keeps the test body from running with
  // declaration unset. It must return void, because those macros return without a value. The order
  // matters: the copy is tagged first, and only then are the comments and audio recorded that
  // later checks compare with.
  void prepare(const std::string& fileName) {
    if (!haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    if (!haveMutagen()) GTEST_SKIP() << "mutagen is not installed";
    const std::string source = encodedFile(fileName);
    if (source.empty()) GTEST_SKIP() << "no encoder for " << fileName;
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before Python runs it.
    std::ofstream(script) << mutagenScript;
    path = folder.file(fileName);
    writeBytes(path, readBytes(source));
    ASSERT_EQ(runProgram({mutagenPython, script, "tag", path, lyrics}, &pictureHex), 0);
    declaration = declarationFor(path);
    ASSERT_TRUE(declaration && declaration->readWholeTag && declaration->saveTagEdit);
    before = dump();
    audio = audioMd5();
  }

  // A failed run is recorded but does not stop the test, since a fatal assertion cannot be used in
  // a function that returns a value.
  std::vector<std::string> dump() {
    std::string out;
    EXPECT_EQ(runProgram({mutagenPython, script, "dump", path}, &out), 0);
    return linesOf(out);
  }

  // Hashes the audio as ffmpeg decodes it and not the file's bytes, so a rewritten tag leaves it
  // unchanged. Mapping only audio streams keeps an embedded cover out of it. The check for empty
  // output keeps two failed runs from passing as equal.
  std::string audioMd5() {
    std::string out;
    EXPECT_EQ(runProgram({"ffmpeg", "-v", "error", "-i", path, "-map", "0:a", "-f", "md5", "-"}, &out), 0);
    EXPECT_FALSE(out.empty());
    return out;
  }

  std::optional<Tag> readTag() {
    Tag tag;
    if (!declaration->readWholeTag(path, tag)) return std::nullopt;
    return tag;
  }
  bool save(const TagEdit& edit) { return static_cast<bool>(declaration->saveTagEdit(path, edit)); }

  TempFolder folder;
  // Initialized from folder, which therefore has to be declared before it.
  std::string script = folder.file("tags.py");
  std::string path;
  // Set by prepare and not owned here; readTag and save use it without a null check.
  const RowDeclaration* declaration = nullptr;
  std::vector<std::string> before;
  std::string audio;
  std::string pictureHex;  // the bytes of the picture mutagen added
};

// "opusenc.opus" gives "opus". The result goes into test names, which allow only letters, digits
// and underscores.
std::string rowOf(const std::string& fileName) { return fileName.substr(fileName.rfind('.') + 1); }

const std::vector<std::string> rowFiles = {"oggenc.ogg", "flac.flac", "opusenc.opus"};

class VorbisWholeTagFile : public TaggedFile, public testing::WithParamInterface<std::string> {
protected:
  void SetUp() override { prepare(GetParam()); }
};

TEST_P(VorbisWholeTagFile, ReadReportsEveryFieldUnderItsKeyAndThePicture) {
  const std::optional<Tag> tag = readTag();
  ASSERT_TRUE(tag);
  // In file order with repeated names joined: 02/10 is split into number and total, and neither
  // COVERART nor the picture appears as a text field.
  const std::vector<TagField> expected = {
      {"TITLE", {"Song"}},
      {"ARTIST", {"Artist One", "Artist Two"}},
      {"ALBUMARTIST", {"Band"}},
      {"BPM", {"128"}},
      {"COMPOSER", {"Composer C"}},
      {"LYRICS", {lyrics}},
      {"ARTISTSORT", {"One, Artist"}},
      {"MUSICBRAINZ_ALBUMID", {"0f3d7f9c-4d8a-4a6e-9b1e-2d6c1f0a5b7e"}},
      {"REPLAYGAIN_TRACK_GAIN", {"-6.50 dB"}},
      {"DESCRIPTION", {"A description"}},
      {"VELMORA_OWN", {"mine"}},
      {"TRACKNUMBER", {"02"}},
      {"TRACKTOTAL", {"10"}},
  };
  EXPECT_EQ(tag->fields, expected);
  ASSERT_EQ(tag->pictures.size(), 1u);
  EXPECT_EQ(tag->pictures[0].type, PictureFrontCover);
  EXPECT_EQ(tag->pictures[0].mimeType, "image/png");
  EXPECT_EQ(tag->pictures[0].description, "front");
  std::string hex;
  // High half of the byte first and lower-case digits, to match Python's hex(): 0x89 becomes "89".
  // The script's print adds the newline expected below.
  for (const std::uint8_t byte : tag->pictures[0].data) {
    hex += "0123456789abcdef"[byte >> 4];
    hex += "0123456789abcdef"[byte & 15];
  }
  EXPECT_EQ(hex + "\n", pictureHex);

  Tag none;
  EXPECT_FALSE(readWholeTag(folder.file("missing" + GetParam()), none));
  // A file with the right extension but plain text in it has to be refused by its content.
  writeBytes(folder.file("text" + GetParam()), toBytes(std::string(5000, 't')));
  EXPECT_FALSE(readWholeTag(folder.file("text" + GetParam()), none));
}

// One edit and its expected effect, seen twice: names and wanted give mutagen's view for
// replaced(), readBack the view of our own reader. The text in what becomes part of a test name,
// so it may hold no blanks.
struct KeyEdit {
  const char* what;
  TagField change;
  std::vector<std::string> names;   // the comments mutagen sees replaced...
  std::vector<std::string> wanted;  // ...by these
  std::vector<TagField> readBack;   // and the fields the whole tag then holds for them
};

// The track rows rely on the file's 02/10: a new number 5 gives 5/10, a new total 12 gives 02/12,
// and both keys are read back to show that the other half survived. A removed key has no wanted
// lines and must read back with no values.
const std::vector<KeyEdit> keyEdits = {
    {"OneValue", {"BPM", {"140"}}, {"bpm"}, {"bpm=140"}, {{"BPM", {"140"}}}},
    {"SeveralValues",
     {"ARTIST", {"X", "Y", "Z"}},
     {"artist"},
     {"artist=X", "artist=Y", "artist=Z"},
     {{"ARTIST", {"X", "Y", "Z"}}}},
    {"LongValueBeyondAscii",
     {"ALBUMARTIST", {"B\xc3\xa4nd \xce\xa9 " + std::string(300, 'b')}},
     {"albumartist"},
     {"albumartist=B\xc3\xa4nd \xce\xa9 " + std::string(300, 'b')},
     {{"ALBUMARTIST", {"B\xc3\xa4nd \xce\xa9 " + std::string(300, 'b')}}}},
    {"TrackNumberKeepsItsTotal",
     {"TRACKNUMBER", {"5"}},
     {"tracknumber"},
     {"tracknumber=5/10"},
     {{"TRACKNUMBER", {"5"}}, {"TRACKTOTAL", {"10"}}}},
    {"TrackTotalStaysBehindItsNumber",
     {"TRACKTOTAL", {"12"}},
     {"tracknumber"},
     {"tracknumber=02/12"},
     {{"TRACKNUMBER", {"02"}}, {"TRACKTOTAL", {"12"}}}},
    {"NewKeyAtTheEnd", {"MOOD", {"calm"}}, {"mood"}, {"mood=calm"}, {{"MOOD", {"calm"}}}},
    {"CommentBesideDescription", {"COMMENT", {"c"}}, {"comment"}, {"comment=c"}, {{"COMMENT", {"c"}}, {"DESCRIPTION", {"A description"}}}},
    {"KeyRemoved", {"COMPOSER", {}}, {"composer"}, {}, {{"COMPOSER", {}}}},
    {"OwnKeyRemoved", {"VELMORA_OWN", {}}, {"velmora_own"}, {}, {{"VELMORA_OWN", {}}}},
};

// Three files combined with nine edits make 27 tests. Each prepares its own copy, so no edit
// builds on another.
class VorbisWholeTagSave : public TaggedFile, public testing::WithParamInterface<std::tuple<std::string, KeyEdit>> {
protected:
  void SetUp() override { prepare(std::get<0>(GetParam())); }
};

TEST_P(VorbisWholeTagSave, WritesTheKeyAndKeepsEverythingElseAndTheAudio) {
  const KeyEdit& c = std::get<1>(GetParam());
  TagEdit edit;
  edit.changes = {c.change};
  ASSERT_TRUE(save(edit));
  // Compares the whole dump, picture hash included, so a change outside the named comments fails
  // too.
  EXPECT_EQ(dump(), replaced(before, c.names, c.wanted));
  const std::optional<Tag> tag = readTag();
  ASSERT_TRUE(tag);
  for (const TagField& field : c.readBack) EXPECT_EQ(tag->valuesOf(field.key), field.values) << field.key;
  EXPECT_EQ(audioMd5(), audio);
}

INSTANTIATE_TEST_SUITE_P(Rows, VorbisWholeTagSave, testing::Combine(testing::ValuesIn(rowFiles), testing::ValuesIn(keyEdits)),
                         [](const auto& info) {
                           return rowOf(std::get<0>(info.param)) + "_" + std::get<1>(info.param).what;
                         });

TEST_P(VorbisWholeTagFile, AnEditOfWhatTheFileHoldsChangesNoComment) {
  const std::optional<Tag> tag = readTag();
  ASSERT_TRUE(tag);
  TagEdit edit;
  // Hands back TRACKNUMBER 02 and TRACKTOTAL 10 as separate fields; the save has to join them into
  // 02/10 again for the dump to match.
  edit.changes = tag->fields;
  edit.pictures = tag->pictures;
  const Bytes bytes = readBytes(path);
  ASSERT_TRUE(save(edit));
  EXPECT_EQ(dump(), before);
  // Opus padding behind the comments (its first bit clear) is not kept by a rewrite.
  if (rowOf(GetParam()) != "opus") {
    EXPECT_EQ(readBytes(path), bytes);
  }
  EXPECT_EQ(audioMd5(), audio);
}

TEST_P(VorbisWholeTagFile, PicturesAreReplacedAndRemoved) {
  Picture back;
  back.type = 4;
  back.mimeType = "image/jpeg";
  back.description = "back";
  back.data = ByteBuffer(3000, 0x42);
  Picture front = back;
  front.type = PictureFrontCover;
  front.description = "new front";
  // More than one Ogg page can hold, so in the Vorbis and Opus files the comments have to run over
  // several pages.
  front.data = ByteBuffer(100000, 0x17);
  std::vector<std::string> comments = before;
  std::erase_if(comments, isPictureLine);

  TagEdit edit;
  edit.pictures = std::vector<Picture>{front, back};
  ASSERT_TRUE(save(edit));
  ASSERT_TRUE(readTag());
  EXPECT_EQ(readTag()->pictures, *edit.pictures);
  std::vector<std::string> lines = dump();
  // Has to hold before the iterators below step back two lines.
  ASSERT_EQ(lines.size(), comments.size() + 2);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end() - 2), comments);
  // 30 characters reach just to the end of the description and leave out the hash; 25 do the same
  // for "back".
  EXPECT_EQ(lines.end()[-2].substr(0, 30), "picture=3:image/jpeg:new front");
  EXPECT_EQ(lines.end()[-1].substr(0, 25), "picture=4:image/jpeg:back");

  // The panel's cover change, when no pictures are given: the front cover goes.
  TagEdit cover;
  cover.cover.action = PictureEdit::Action::RemoveShown;
  ASSERT_TRUE(save(cover));
  EXPECT_EQ(readTag()->pictures, std::vector<Picture>{back});

  // An empty list is not the same as no list: it removes the pictures, where the unset one above
  // left the decision to the cover action.
  edit.pictures = std::vector<Picture>{};
  ASSERT_TRUE(save(edit));
  EXPECT_EQ(dump(), comments);
  EXPECT_EQ(audioMd5(), audio);
}

TEST_P(VorbisWholeTagFile, AKeyThatCannotBeACommentNameIsRefusedAndTheFileLeftAlone) {
  const Bytes bytes = readBytes(path);
  for (const std::string key : {"A=B", "", "KÃ", "METADATA_BLOCK_PICTURE"}) {
    EXPECT_FALSE(declaration->storesKey(key)) << key;
    TagEdit edit;
    // The valid TITLE change comes first, so unchanged bytes show that the edit is refused as a
    // whole and not half written.
    edit.changes = {{"TITLE", {"new"}}, {key, {"v"}}};
    EXPECT_FALSE(save(edit)) << key;
    EXPECT_EQ(readBytes(path), bytes) << key;
  }
  EXPECT_TRUE(declaration->storesKey("MY OWN KEY"));
}

// The panel's eight fields and its cover still save through the row; the fields it does not show
// stay whole, however long.
TEST_P(VorbisWholeTagFile, ThePanelSaveKeepsTheFieldsItDoesNotShow) {
  const std::optional<Tag> original = readTag();
  ASSERT_TRUE(original);
  TagDispatch dispatch;
  audiotag texts;
  ASSERT_TRUE(dispatch.readTag(path, texts));
  texts.Title = "Other Song";
  ASSERT_TRUE(savePanelTexts(path, texts));
  ASSERT_TRUE(saveCoverEdit(path, {PictureEdit::Action::RemoveShown, {}}));
  const std::optional<Tag> tag = readTag();
  ASSERT_TRUE(tag);
  EXPECT_EQ(tag->valuesOf("TITLE"), std::vector<std::string>{"Other Song"});
  EXPECT_TRUE(tag->pictures.empty());
  // Compared with the values read before the two saves, so lyrics cut to the length the panel
  // reads would show.
  for (const char* key : {"LYRICS", "BPM", "VELMORA_OWN", "MUSICBRAINZ_ALBUMID", "REPLAYGAIN_TRACK_GAIN"})
    EXPECT_EQ(tag->valuesOf(key), original->valuesOf(key)) << key;
  EXPECT_EQ(audioMd5(), audio);
}

// Runs the tests of this suite once per file, with the extension as the last part of the test
// name.
INSTANTIATE_TEST_SUITE_P(Rows, VorbisWholeTagFile, testing::ValuesIn(rowFiles),
                         [](const auto& info) { return rowOf(info.param); });

}  // namespace
