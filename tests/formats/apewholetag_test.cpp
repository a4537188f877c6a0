// The whole APE tag: a Monkey's Audio file tagged by mutagen is read under the unified keys, and a
// save of one key changes that item alone, as mutagen reads it, the audio and every other item kept.
#include "formats/ape/apewholetag.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "formats/ape/apeitems.h"
#include "formats/ape/apetag.h"
#include "platform/text.h"
#include "encodedfiles.h"
#include "core/dispatch.h"
#include "core/panelview.h"

namespace {

// Tags beyond the eight: two artists, an album artist, BPM, a track and disc with totals, sort names,
// ids, ReplayGain, a key of the user's own, a cover, a binary item and an external locator.
const char* const tagScript = R"py(
import sys
from mutagen.apev2 import APEv2, APEValue, BINARY, EXTERNAL
t = APEv2(sys.argv[1])
t["Artist"] = ["Artist One", "Artist Two"]
t["Album Artist"] = "Band"
t["BPM"] = "120"
t["Track"] = "3/12"
t["Disc"] = "1/2"
t["Composer"] = "Composer C"
t["Lyrics"] = "La la"
t["ARTISTSORT"] = "One, Artist"
t["MUSICBRAINZ_ALBUMID"] = "9e6a5b0d-1111-2222-3333-444455556666"
t["REPLAYGAIN_TRACK_GAIN"] = "-6.50 dB"
t["Label"] = "Label L"
t["My Own Key"] = "mine"
t["Cover Art (Front)"] = APEValue(b"front.png\x00\x89PNG\r\n\x1a\n" + bytes(range(40)), BINARY)
t["Private"] = APEValue(b"\x00\x01\x02binary", BINARY)
t["Homepage"] = APEValue("http://example.org/", EXTERNAL)
t.save()
)py";

// Every item as mutagen reads it, one line each, sorted: key, kind, value.
const char* const dumpScript = R"(
import sys
from mutagen.apev2 import APEv2
for key, value in sorted(APEv2(sys.argv[1]).items()):
    print(repr((key, value.kind, list(value) if value.kind == 0 else value.value)))
)";

std::vector<std::string> mutagenItems(const std::string& path) {
  std::string output;
  EXPECT_EQ(runProgram({mutagenPython, "-c", dumpScript, path}, &output), 0);
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool isLineOf(const std::string& line, const std::string& itemKey) {
  return lowerAscii(line).rfind("('" + lowerAscii(itemKey) + "',", 0) == 0;
}

// The lines of the item of that key (letter case aside), and those of the others.
std::vector<std::string> itemLines(std::vector<std::string> lines, const std::string& itemKey) {
  std::erase_if(lines, [&](const std::string& line) { return !isLineOf(line, itemKey); });
  return lines;
}
std::vector<std::string> withoutItem(std::vector<std::string> lines, const std::string& itemKey) {
  std::erase_if(lines, [&](const std::string& line) { return isLineOf(line, itemKey); });
  return lines;
}

std::vector<ApeItem> fileItems(const std::string& path) {
  const std::optional<ApeTagItems> tagItems = TAPEtag::ReadItems(path);
  EXPECT_TRUE(tagItems);
  if (!tagItems) return {};
  return parseApeItems(tagItems->bytes, tagItems->count).value_or(std::vector<ApeItem>{});
}

std::vector<std::string> keysOf(const std::vector<ApeItem>& items) {
  std::vector<std::string> keys;
  for (const ApeItem& item : items) keys.push_back(item.key);
  return keys;
}

class ApeWholeTag : public ::testing::Test {
protected:
  TempFolder folder;
  std::string path = folder.file("song.ape");
  Bytes audio;

  void SetUp() override {
    if (runProgram({mutagenPython, "-c", "import mutagen.apev2"}) != 0) GTEST_SKIP() << "mutagen not installed";
    const std::string untagged = encodedFile("tone.ape");
    ASSERT_FALSE(untagged.empty());
    audio = readBytes(untagged);
    writeBytes(path, readBytes(encodedFile("tone-tagged.ape")));
    ASSERT_EQ(runProgram({mutagenPython, "-c", tagScript, path}), 0);
  }

  // The Monkey's Audio stream in front of the tag is the untagged file's.
  void expectAudioKept() {
    const Bytes bytes = readBytes(path);
    ASSERT_GE(bytes.size(), audio.size());
    EXPECT_TRUE(std::equal(audio.begin(), audio.end(), bytes.begin()));
  }
};

TEST_F(ApeWholeTag, ReadsEveryTextItemUnderItsUnifiedKey) {
  const std::optional<Tag> tag = readApeWholeTag(path);
  ASSERT_TRUE(tag);
  const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
      {"TITLE", {"Tone"}},
      {"ARTIST", {"Artist One", "Artist Two"}},
      {"ALBUM", {"Fixtures"}},
      {"ALBUMARTIST", {"Band"}},
      {"TRACKNUMBER", {"3"}},
      {"TRACKTOTAL", {"12"}},
      {"DISCNUMBER", {"1"}},
      {"DISCTOTAL", {"2"}},
      {"DATE", {"2024"}},
      {"GENRE", {"Test"}},
      {"COMMENT", {"Made by jmac and mutagen"}},
      {"BPM", {"120"}},
      {"COMPOSER", {"Composer C"}},
      {"LYRICS", {"La la"}},
      {"ARTISTSORT", {"One, Artist"}},
      {"MUSICBRAINZ_ALBUMID", {"9e6a5b0d-1111-2222-3333-444455556666"}},
      {"REPLAYGAIN_TRACK_GAIN", {"-6.50 dB"}},
      {"PUBLISHER", {"Label L"}},
      {"MY OWN KEY", {"mine"}},
  };
  for (const auto& [key, values] : expected) EXPECT_EQ(tag->valuesOf(key), values) << key;
  // Binary items and locators are no keys.
  EXPECT_EQ(tag->fields.size(), expected.size());
  ASSERT_EQ(tag->pictures.size(), 1u);
  EXPECT_EQ(tag->pictures[0].type, PictureFrontCover);
  EXPECT_EQ(tag->pictures[0].description, "front.png");
}

struct KeySave {
  const char* key;
  std::vector<std::string> values;
  const char* itemKey;   // the item mutagen then finds
  const char* expected;  // its line; empty when the item is gone
};

class ApeWholeTagSaves : public ApeWholeTag, public ::testing::WithParamInterface<KeySave> {};

TEST_P(ApeWholeTagSaves, OneKeyChangesItsItemAloneAndKeepsEveryOtherItemByteForByte) {
  const KeySave& save = GetParam();
  const std::vector<std::string> before = mutagenItems(path);
  const std::vector<ApeItem> itemsBefore = fileItems(path);

  TagEdit edit;
  edit.changes = {{save.key, save.values}};
  ASSERT_TRUE(saveApeTagEdit(path, edit));

  const std::vector<std::string> after = mutagenItems(path);
  EXPECT_EQ(withoutItem(after, save.itemKey), withoutItem(before, save.itemKey));
  const std::vector<std::string> changed = itemLines(after, save.itemKey);
  if (*save.expected == '\0') EXPECT_TRUE(changed.empty()) << changed.front();
  else EXPECT_EQ(changed, std::vector<std::string>{save.expected});

  // The other items keep their bytes and their order.
  std::vector<ApeItem> others = fileItems(path);
  std::vector<ApeItem> othersBefore = itemsBefore;
  for (auto* items : {&others, &othersBefore})
    std::erase_if(*items, [&](const ApeItem& item) { return lowerAscii(item.key) == lowerAscii(save.itemKey); });
  EXPECT_EQ(apeItemsBytes(others), apeItemsBytes(othersBefore));
  EXPECT_EQ(keysOf(others), keysOf(othersBefore));
  expectAudioKept();
  EXPECT_EQ(readApeWholeTag(path).value_or(Tag{}).valuesOf(tagKey(save.key)), save.values);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ApeWholeTagSaves,
    ::testing::Values(
        KeySave{"ARTIST", {"New One", "New Two", "Three"}, "Artist", "('Artist', 0, ['New One', 'New Two', 'Three'])"},
        KeySave{"ARTIST", {"Ünïcode ☺"}, "Artist", "('Artist', 0, ['Ünïcode ☺'])"},
        // A number or a total alone keeps the other part of the item.
        KeySave{"TRACKNUMBER", {"5"}, "Track", "('Track', 0, ['5/12'])"},
        KeySave{"TRACKTOTAL", {"10"}, "Track", "('Track', 0, ['3/10'])"},
        KeySave{"DISCTOTAL", {}, "Disc", "('Disc', 0, ['1'])"},
        KeySave{"DISCNUMBER", {}, "Disc", "('Disc', 0, ['/2'])"},
        // Replaced under the spelling the file uses, or removed.
        KeySave{"ALBUMARTIST", {"Other Band"}, "Album Artist", "('Album Artist', 0, ['Other Band'])"},
        KeySave{"PUBLISHER", {"Label M"}, "Label", "('Label', 0, ['Label M'])"},
        KeySave{"my own key", {"yours"}, "My Own Key", "('My Own Key', 0, ['yours'])"},
        KeySave{"BPM", {}, "BPM", ""},
        KeySave{"REPLAYGAIN_TRACK_GAIN", {}, "REPLAYGAIN_TRACK_GAIN", ""},
        // New items take the usual key.
        KeySave{"COMPILATION", {"1"}, "COMPILATION", "('COMPILATION', 0, ['1'])"},
        KeySave{"CATALOGNUMBER", {"CAT-1"}, "Catalog", "('Catalog', 0, ['CAT-1'])"},
        KeySave{"COPYRIGHT", {"(c) 2024"}, "Copyright", "('Copyright', 0, ['(c) 2024'])"}));

TEST_F(ApeWholeTag, PicturesBecomeThoseGivenAndTheCoverEditKeepsTheFields) {
  const std::vector<std::string> before = mutagenItems(path);
  Picture back;
  back.type = 4;
  back.mimeType = "image/png";
  back.description = "back.png";
  back.data = {0x89, 'P', 'N', 'G', 1, 2, 3};
  TagEdit edit;
  edit.pictures = std::vector<Picture>{back};
  ASSERT_TRUE(saveApeTagEdit(path, edit));
  const std::vector<std::string> after = mutagenItems(path);
  EXPECT_EQ(withoutItem(withoutItem(after, "Cover Art (Back)"), "Cover Art (Front)"),
            withoutItem(before, "Cover Art (Front)"));
  EXPECT_TRUE(std::count(after.begin(), after.end(), "('Cover Art (Back)', 1, b'back.png\\x00\\x89PNG\\x01\\x02\\x03')"));
  const std::optional<Tag> tag = readApeWholeTag(path);
  ASSERT_TRUE(tag && tag->pictures.size() == 1);
  EXPECT_EQ(tag->pictures[0].data, back.data);
  EXPECT_EQ(tag->pictures[0].type, 4);

  // A tag holds one item of each key: two back covers cannot be stored, and nothing is written.
  const Bytes saved = readBytes(path);
  edit.pictures = std::vector<Picture>{back, back};
  EXPECT_FALSE(saveApeTagEdit(path, edit));
  EXPECT_EQ(readBytes(path), saved);
  expectAudioKept();
}

TEST_F(ApeWholeTag, KeysThatCannotBeItemsAndBinaryItemsAreRefusedWithTheFileUntouched) {
  const Bytes bytes = readBytes(path);
  const RowDeclaration* row = declarationFor(path);
  ASSERT_TRUE(row);
  for (const std::string& key : std::vector<std::string>{"X", "ID3", "tag", "OggS", "MP+", "K\xC3\xBCr", std::string(256, 'K'), std::string("A\tB")}) {
    EXPECT_FALSE(row->storesKey(key)) << key;
    TagEdit edit;
    edit.changes = {{key, {"value"}}};
    EXPECT_FALSE(row->saveTagEdit(path, edit)) << key;
  }
  for (const std::string& key : std::vector<std::string>{"TITLE", "TRACKTOTAL", "XY", "MUSICBRAINZ_ALBUMID", std::string(255, 'K')})
    EXPECT_TRUE(row->storesKey(key)) << key;
  // Text cannot take the place of a binary item or a locator of that key.
  for (const char* key : {"PRIVATE", "HOMEPAGE"}) {
    TagEdit edit;
    edit.changes = {{key, {"text"}}};
    EXPECT_FALSE(saveApeTagEdit(path, edit)) << key;
  }
  // Neither do two values fit one track number.
  TagEdit twoNumbers;
  twoNumbers.changes = {{"TRACKNUMBER", {"1", "2"}}};
  EXPECT_FALSE(saveApeTagEdit(path, twoNumbers));
  EXPECT_EQ(readBytes(path), bytes);
}

TEST_F(ApeWholeTag, TheExtendedPageSaveKeepsWhatThePanelDoesNotShow) {
  const std::optional<ExtendedTag> shown = readExtendedFields(path);
  ASSERT_TRUE(shown);
  ExtendedTag typed = *shown;
  typed.Composer = "Another Composer";
  const std::vector<std::string> before = mutagenItems(path);
  ASSERT_TRUE(saveTagChanges(path, {extendedChanges(*shown, typed), {}, std::nullopt}));
  // Values over 250 bytes and several artists stay: the eight are not rewritten from the panel.
  EXPECT_EQ(withoutItem(mutagenItems(path), "Composer"), withoutItem(before, "Composer"));
  EXPECT_EQ(readExtendedFields(path), typed);
}

}  // namespace

// Items built in code: the zero byte the old writer put behind each value, and several values, read
// as values of their own; a file that is shorter than its tag claims is not read.
TEST(ApeWholeTagItems, ZeroBytesSeparateValuesAndATagThatDoesNotFitIsNotRead) {
  TempFolder folder;
  const std::string path = folder.file("song.ape");
  std::vector<ApeItem> items = {{0, "Title", std::string("Song\0", 5)},
                                {0, "artist", std::string("A\0\0B\0", 5)},
                                {0, "Comment", std::string(600, 'c')},
                                {0, "TRACK", "7"}};
  const std::string tag = apeItemsBytes(items);
  Bytes bytes(300, 0x55);
  appendText(bytes, tag);
  appendText(bytes, "APETAGEX");
  appendLittleEndian(bytes, 2000, 4);
  appendLittleEndian(bytes, tag.size() + 32, 4);
  appendLittleEndian(bytes, items.size(), 4);
  bytes.insert(bytes.end(), 12, 0);  // flags and the reserved bytes
  writeBytes(path, bytes);

  const std::optional<Tag> read = readApeWholeTag(path);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->fields, (std::vector<TagField>{{"TITLE", {"Song"}},
                                                 {"ARTIST", {"A", "B"}},
                                                 {"COMMENT", {std::string(600, 'c')}},
                                                 {"TRACKNUMBER", {"7"}}}));

  // One item more counted than there are: the tag cannot be read whole, nor saved.
  Bytes wrongCount = bytes;
  wrongCount[wrongCount.size() - 32 + 16] = static_cast<unsigned char>(items.size() + 1);
  writeBytes(path, wrongCount);
  EXPECT_FALSE(readApeWholeTag(path));
  TagEdit edit;
  edit.changes = {{"TITLE", {"Other"}}};
  EXPECT_FALSE(saveApeTagEdit(path, edit));
  EXPECT_EQ(readBytes(path), wrongCount);
}
