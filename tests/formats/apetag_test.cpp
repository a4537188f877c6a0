#include "panelsave.h"
#include "formats/ape/apetag.h"

#include <sys/stat.h>

#include <filesystem>
#include <gtest/gtest.h>

#include "platform/failurereason.h"
#include "platform/files.h"
#include "encodedfiles.h"
#include "core/dispatch.h"

namespace {

struct Item {
  std::string key;
  std::string value;  // stored as given: no zero byte is added
  std::uint32_t flags = 0;
};

Bytes itemBytes(const Item& item) {
  Bytes out;
  appendLittleEndian(out, item.value.size(), 4);
  appendLittleEndian(out, item.flags, 4);
  appendText(out, item.key);
  out.push_back(0);
  appendText(out, item.value);
  return out;
}

void appendFrame(Bytes& out, std::uint32_t version, std::size_t tagSize, std::size_t count,
                 std::uint32_t flags) {
  appendText(out, "APETAGEX");
  appendLittleEndian(out, version, 4);
  appendLittleEndian(out, tagSize, 4);
  appendLittleEndian(out, count, 4);
  appendLittleEndian(out, flags, 4);
  appendLittleEndian(out, 0, 8);
}

// Items and footer, with a header in front when asked (flag bit 31 in both, bit 29 in the header).
Bytes apeTag(const std::vector<Item>& items, std::uint32_t version = 2000, bool header = false) {
  Bytes body;
  for (const Item& item : items) {
    const Bytes bytes = itemBytes(item);
    body.insert(body.end(), bytes.begin(), bytes.end());
  }
  const std::size_t tagSize = body.size() + 32;
  Bytes out;
  if (header) appendFrame(out, version, tagSize, items.size(), 0xA0000000u);
  out.insert(out.end(), body.begin(), body.end());
  appendFrame(out, version, tagSize, items.size(), header ? 0x80000000u : 0);
  return out;
}

// What SaveTag writes for the given values: version 1000, each value followed by a counted zero.
Bytes writtenTag(const std::vector<Item>& items) {
  std::vector<Item> stored = items;
  for (Item& item : stored) item.value += '\0';
  return apeTag(stored, 1000);
}

Bytes audioBytes(std::size_t size = 400) {
  Bytes out(size);
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<unsigned char>(i * 7 + 3);
  return out;
}

Bytes id3v1Tag() {
  Bytes out = toBytes("TAG");
  appendText(out, "Old title");
  out.resize(128, 0);
  return out;
}

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

std::string writeFile(const TempFolder& folder, const Bytes& bytes, const std::string& name = "song.ape") {
  const std::string path = folder.file(name);
  writeBytes(path, bytes);
  return path;
}

TAPEtag readTag(const std::string& path) {
  TAPEtag tag;
  EXPECT_TRUE(tag.ReadTag(path));
  return tag;
}

}  // namespace

TEST(ApeTag, PlacementWithAndWithoutId3v1) {
  for (const bool withId3v1 : {false, true}) {
    SCOPED_TRACE(withId3v1 ? "with ID3v1" : "without ID3v1");
    TempFolder folder;
    const Bytes audio = audioBytes();
    const Bytes tag = apeTag({{"Title", "Song"}, {"Artist", "Band"}, {"Track", "3/12"}}, 2000, true);
    const Bytes tagged = join({audio, tag, withId3v1 ? id3v1Tag() : Bytes{}});
    const std::string path = writeFile(folder, tagged);

    TAPEtag ape = readTag(path);
    EXPECT_TRUE(ape.Exists());
    EXPECT_EQ(ape.TagVersion(), 2000);
    EXPECT_EQ(ape.TagSize(), static_cast<std::int32_t>(tag.size() - 32));  // header not counted
    EXPECT_EQ(ape.Title(), "Song");
    EXPECT_EQ(ape.Artist(), "Band");
    EXPECT_EQ(ape.Track(), 3);

    // Saving replaces header, tag and ID3v1 with a version-1000 tag at the very end.
    ape.SetAlbum("Record");
    ASSERT_TRUE(ape.SaveTag(path));
    EXPECT_EQ(readBytes(path),
              join({audio, writtenTag({{"Title", "Song"}, {"Artist", "Band"}, {"Album", "Record"},
                                       {"Track", "3"}})}));

    writeBytes(path, tagged);
    ASSERT_TRUE(ape.RemoveTag(path));
    EXPECT_EQ(readBytes(path), audio);
  }
}

// Found by fuzzing: a kept item with "TAG" 128 bytes before the end of the file was taken for an
// ID3v1 tag, so the saved values did not read back and a removal cut the tag apart.
TEST(ApeTag, AFooterAtTheEndWinsOverTagBytesInsideTheTag) {
  TempFolder folder;
  const Bytes audio = audioBytes();
  // The footer (32 bytes) and this item's last 96 bytes make up the last 128: the item ends in "TAG" + 93.
  const Item lyrics{"Lyrics", "la la " + std::string("TAG") + std::string(93, 'x')};
  const Bytes tag = apeTag({{"Title", "Song"}, lyrics});
  const std::string path = writeFile(folder, join({audio, tag}));
  ASSERT_EQ(readBytes(path)[readBytes(path).size() - 128], 'T');

  TAPEtag ape = readTag(path);
  EXPECT_TRUE(ape.Exists());
  EXPECT_EQ(ape.Title(), "Song");
  ASSERT_TRUE(ape.RemoveTag(path));
  EXPECT_EQ(readBytes(path), audio);
}

TEST(ApeTag, FilesWithoutApeTag) {
  TempFolder folder;
  const Bytes audio = audioBytes();
  // Only an ID3v1 tag: no APE tag is found, and stripping takes the 128 bytes.
  std::string path = writeFile(folder, join({audio, id3v1Tag()}));
  TAPEtag ape = readTag(path);
  EXPECT_FALSE(ape.Exists());
  EXPECT_EQ(ape.TagSize(), 0);
  ASSERT_TRUE(ape.RemoveTag(path));
  EXPECT_EQ(readBytes(path), audio);

  // Neither tag: the file stays as it is, whatever lies in front of its end.
  for (const std::string& ending : {std::string("apetagex"), std::string("APETAGEx"), std::string(32, '\0')}) {
    Bytes bytes = audio;
    appendText(bytes, ending);
    bytes.resize(bytes.size() + 24, 0xFF);
    path = writeFile(folder, bytes);
    EXPECT_FALSE(readTag(path).Exists()) << ending;
    ASSERT_TRUE(ape.RemoveTag(path));
    EXPECT_EQ(readBytes(path), bytes) << ending;
  }
}

TEST(ApeTag, ValueEncodingsFollowTheVersion) {
  const std::string cut = std::string(249, 'a');
  struct Case {
    std::uint32_t version;
    std::string value;
    std::string expected;
  } cases[] = {
      {2000, "\xC3\x84rzte \xE6\x97\xA5\xE6\x9C\xAC", "\xC3\x84rzte \xE6\x97\xA5\xE6\x9C\xAC"},
      {2000, "ab\xFF" "cd", "ab"},  // decoding stops at a broken sequence
      {1000, "Caf\xE9", "Caf\xC3\xA9"},  // 8-bit text that is not UTF-8 is Windows-1252
      {1000, "\xC3\x84rzte", "\xC3\x84rzte"},  // as this program writes it
      // The 250-byte cut does not leave half a UTF-8 character behind.
      {2000, cut + "\xC3\xA9tail", cut},
      {1000, cut + "\xC3\xA9tail", cut},
      {1000, cut + "\xE9\xE9tail", cut + "\xC3\xA9"},
      // 8-bit text whose last bytes only look like UTF-8 continuation bytes keeps all 250 of them.
      {1000, std::string(248, 'a') + "\xB0\xB0\xB0tail", std::string(248, 'a') + "\xC2\xB0\xC2\xB0"},
      {1000, cut + "\xE9\xB0tail", cut + "\xC3\xA9"},
      {1000, "Caf\xE9 " + std::string(244, 'a') + "\xC2\xB0", "Caf\xC3\xA9 " + std::string(244, 'a') + "\xC3\x82"},
      // UTF-8 across the limit is UTF-8 text, as this program writes it, in either version.
      {1000, std::string(248, 'a') + "\xE6\x97\xA5tail", std::string(248, 'a')},
      {2000, std::string(247, 'a') + "\xF0\x9F\x8E\xB5tail", std::string(247, 'a')},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    const std::string path = writeFile(folder, join({audioBytes(), apeTag({{"Comment", c.value}}, c.version)}));
    EXPECT_EQ(readTag(path).Comment(), c.expected) << c.version << " " << c.value;
  }
}

TEST(ApeTag, KeysMatchWithoutCaseAndTheLaterItemWins) {
  struct Case {
    std::vector<Item> items;
    std::string title;
  } cases[] = {
      {{{"TITLE", "upper"}}, "upper"},
      {{{"title", "lower"}}, "lower"},
      {{{"TITLE", "first"}, {"Title", "second"}}, "second"},
      {{{"Title", "first"}, {"tItLe", "second"}}, "second"},
      {{{"Titles", "other"}}, ""},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    const std::string path = writeFile(folder, join({audioBytes(), apeTag(c.items)}));
    EXPECT_EQ(readTag(path).Title(), c.title) << c.items.front().key;
  }
}

TEST(ApeTag, ValuesAreCutAt250BytesAndTrimmed) {
  const std::string long300(300, 'x');
  const std::string exact250 = std::string(249, 'y') + "z";
  TempFolder folder;
  const std::string path = writeFile(
      folder, join({audioBytes(), apeTag({{"Title", long300}, {"Artist", exact250}, {"Album", "  Blank \t"},
                                          {"Genre", std::string("Pop\0\0", 5)}})}));
  const TAPEtag ape = readTag(path);
  EXPECT_EQ(ape.Title(), std::string(250, 'x'));
  EXPECT_EQ(ape.Artist(), exact250);
  EXPECT_EQ(ape.Album(), "Blank");
  EXPECT_EQ(ape.Genre(), "Pop");
}

TEST(ApeTag, TrackTexts) {
  struct Case {
    std::string text;
    int track;
  } cases[] = {{"7/12", 7}, {"07", 7}, {"abc", 0}, {"300", 44}, {"$0C", 12}, {"", 0}, {"/5", 0}};
  TempFolder folder;
  for (const Case& c : cases) {
    const std::string path = writeFile(folder, join({audioBytes(), apeTag({{"Track", c.text}})}));
    EXPECT_EQ(readTag(path).Track(), c.track) << c.text;
  }
}

TEST(ApeTag, SaveWritesTrimmedNonEmptyValuesInKeyOrder) {
  TempFolder folder;
  const Bytes audio = audioBytes();
  const std::string path = writeFile(folder, audio);
  TAPEtag ape;
  ape.SetCopyright(" (c) Someone ");
  ape.SetComment("Nice");
  ape.SetGenre("   ");  // only blanks: not written
  ape.SetYear("1999");
  ape.SetTrack(0);  // no track: not written
  ape.SetTitle("\tT\xC3\xAEtle\n");
  ASSERT_TRUE(ape.SaveTag(path));
  EXPECT_EQ(readBytes(path), join({audio, writtenTag({{"Title", "T\xC3\xAEtle"}, {"Year", "1999"},
                                                      {"Comment", "Nice"}, {"Copyright", "(c) Someone"}})}));

  // With every value empty the tag is the footer alone.
  TAPEtag empty;
  ASSERT_TRUE(empty.SaveTag(path));
  Bytes footerOnly;
  appendFrame(footerOnly, 1000, 32, 0, 0);
  EXPECT_EQ(readBytes(path), join({audio, footerOnly}));
}

TEST(ApeTag, SaveKeepsItemsOfOtherKeysAsTheyWere) {
  TempFolder folder;
  const Bytes audio = audioBytes();
  const Item cover{"Cover Art (Front)", std::string("front.jpg\0\xFF\xD8\xFF\xE0", 14), 0x2};
  const Item custom{"MUSICBRAINZ_TRACKID", "abc-123", 0x1};
  const Item lowerKey{"lowercase", "kept"};
  const std::string path = writeFile(
      folder, join({audio,
                    apeTag({{"Title", "Old"}, cover, {"TITLE", "also old"}, custom, {"year", "1980"}, lowerKey},
                           2000, true),
                    id3v1Tag()}));
  TAPEtag ape;
  ape.SetTitle("New");
  ape.SetTrack(9);
  ASSERT_TRUE(ape.SaveTag(path));
  const Bytes written = writtenTag({{"Title", "New"}, {"Track", "9"}});
  Bytes expected(audio);
  for (const Bytes& part : {Bytes(written.begin(), written.end() - 32), itemBytes(cover), itemBytes(custom),
                            itemBytes(lowerKey)})
    expected.insert(expected.end(), part.begin(), part.end());
  appendFrame(expected, 1000, expected.size() - audio.size() + 32, 5, 0);
  EXPECT_EQ(readBytes(path), expected);

  const TAPEtag back = readTag(path);
  EXPECT_EQ(back.Title(), "New");
  EXPECT_EQ(back.Year(), "");  // a key of the eight is written from the object, not carried
}

TEST(ApeTag, ATagSizeThatDoesNotMatchTheItemsIsRefusedAndAMatchingOneKeepsItemsOfOtherKeys) {
  TempFolder folder;
  const Bytes audio = audioBytes();
  // The comment's value looks like an item; a footer whose tag size starts the tag there reads it as one.
  const Item custom{"MUSICBRAINZ_TRACKID", "abc-123"};
  const Bytes fake = itemBytes({"Fake", "garbage"});
  const Bytes title = itemBytes({"Title", "Old"});
  const Bytes comment = itemBytes({"Comment", std::string(fake.begin(), fake.end())});
  const Bytes before = join({title, Bytes(comment.begin(), comment.end() - static_cast<std::ptrdiff_t>(fake.size()))});
  Bytes tag = join({fake, itemBytes(custom)});
  appendFrame(tag, 2000, tag.size() + 32, 3, 0);
  const std::string path = writeFile(folder, join({audio, before, tag}));
  TAPEtag ape;
  ape.SetTitle("New");
  // The items the footer counts do not end at the footer: which bytes are the tag's is not known.
  EXPECT_FALSE(ape.SaveTag(path));
  EXPECT_EQ(readBytes(path), join({audio, before, tag}));

  // With a tag size that matches, the same items are kept.
  Bytes whole = join({title, comment, itemBytes(custom)});
  appendFrame(whole, 2000, whole.size() + 32, 3, 0);
  writeBytes(path, join({audio, whole}));
  ASSERT_TRUE(ape.SaveTag(path));
  const Bytes written = writtenTag({{"Title", "New"}});
  Bytes expected = join({audio, Bytes(written.begin(), written.end() - 32), itemBytes(custom)});
  appendFrame(expected, 1000, expected.size() - audio.size() + 32, 2, 0);
  EXPECT_EQ(readBytes(path), expected);
}

// A tag whose size claims bytes in front of its items (or a header it does not have) would take them
// with it on a save or strip: both are refused, the file byte-identical, and the reason noted.
TEST(ApeTag, ATagClaimingMoreThanItsItemsIsNeitherSavedNorStripped) {
  TempFolder folder;
  const Bytes audio = audioBytes(2000);
  const std::vector<Item> items = {{"Title", "Song"}, {"Artist", "Band"}};
  const Bytes withHeader = join({audio, apeTag(items, 2000, true)});
  const Bytes withoutHeader = join({audio, apeTag(items, 2000, false)});
  const std::size_t size = withoutHeader.size() - audio.size();
  // The file with its last 32 bytes made a footer of that size and flags.
  const auto withFooter = [](Bytes bytes, std::size_t tagSize, std::uint32_t flags) {
    Bytes footer;
    appendFrame(footer, 2000, tagSize, 2, flags);
    std::copy(footer.begin(), footer.end(), bytes.end() - 32);
    return bytes;
  };
  const struct Case {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"size 32 bytes too large", withFooter(withHeader, size + 32, 0x80000000u)},
      {"size 32 bytes too large, no header", withFooter(withoutHeader, size + 32, 0)},
      {"size of the file length less 40", withFooter(withHeader, withHeader.size() - 40, 0x80000000u)},
      {"a header announced where none is", withFooter(withoutHeader, size, 0x80000000u)},
      {"size 32 bytes too large, behind it an ID3v1 tag", join({withFooter(withHeader, size + 32, 0x80000000u), id3v1Tag()})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = writeFile(folder, c.bytes);
    TAPEtag ape;
    ape.SetTitle("New");
    clearFailure();
    EXPECT_FALSE(ape.SaveTag(path));
    EXPECT_EQ(readBytes(path), c.bytes);
    EXPECT_EQ(lastFailure(), FailureReason::damagedTag);
    clearFailure();
    EXPECT_FALSE(ape.RemoveTag(path));
    EXPECT_EQ(readBytes(path), c.bytes);
    EXPECT_EQ(lastFailure(), FailureReason::damagedTag);
  }
  clearFailure();
}

TEST(ApeTag, ShortMissingAndFolderPathsFail) {
  TempFolder folder;
  const Bytes shortFile = audioBytes(127);
  const std::string path = writeFile(folder, shortFile);
  for (const std::string& target : {path, folder.file("missing.ape"), folder.path()}) {
    TAPEtag ape;
    ape.SetTitle("x");
    EXPECT_FALSE(ape.ReadTag(target)) << target;
    EXPECT_FALSE(ape.Exists());
    EXPECT_FALSE(ape.RemoveTag(target)) << target;
    EXPECT_FALSE(ape.SaveTag(target)) << target;
  }
  EXPECT_EQ(readBytes(path), shortFile);
  EXPECT_FALSE(std::filesystem::exists(folder.file("missing.ape")));
}

TEST(ApeTag, ReadOnlyFilesAreRefusedAndKeepTheirMode) {
  TempFolder folder;
  const Bytes original = join({audioBytes(), apeTag({{"Title", "x"}}), id3v1Tag()});
  const std::string path = writeFile(folder, original);
  TAPEtag ape;
  ape.SetArtist("Band");
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  for (const bool save : {true, false}) {
    EXPECT_FALSE(save ? ape.SaveTag(path) : ape.RemoveTag(path));
    struct stat info {};
    ::stat(path.c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0444u);
  }
  EXPECT_EQ(readBytes(path), original);
}

TEST(ApeTag, CorruptTagsReadWithoutHarm) {
  TempFolder folder;
  const Bytes audio = audioBytes(2000);
  Bytes huge = audio;
  appendFrame(huge, 2000, 0x7FFFFFF0u, 3, 0);  // tag larger than the file
  Bytes manyItems = audio;
  appendFrame(manyItems, 2000, 400, 0xFFFFFFFFu, 0);  // item count far beyond the bytes
  Bytes bigValue = audio;
  appendLittleEndian(bigValue, 0xFFFFFFF0u, 4);  // value size beyond the file
  appendLittleEndian(bigValue, 0, 4);
  appendText(bigValue, std::string("Title\0x", 7));
  appendFrame(bigValue, 1000, 32 + 15, 2, 0);
  Bytes endlessKey = audio;
  appendLittleEndian(endlessKey, 4, 4);
  appendLittleEndian(endlessKey, 0, 4);
  appendText(endlessKey, std::string(200, 'K'));
  appendFrame(endlessKey, 1000, 32 + 208, 1, 0);
  for (const Bytes& bytes : {huge, manyItems, bigValue, endlessKey}) {
    const std::string path = writeFile(folder, bytes);
    const TAPEtag ape = readTag(path);
    EXPECT_TRUE(ape.Exists());
    EXPECT_EQ(ape.Title(), "");
  }
  // A tag claiming more bytes than the file holds is not stripped.
  const std::string path = writeFile(folder, huge);
  EXPECT_FALSE(TAPEtag().RemoveTag(path));
  EXPECT_FALSE(TAPEtag().SaveTag(path));
  EXPECT_EQ(readBytes(path), huge);
}

TEST(ApeTag, AFailingStepLeavesTheFileAsItWas) {
  TempFolder folder;
  const Bytes audio = audioBytes();
  const Bytes smallTag = apeTag({{"Title", "Song"}}, 2000, true);
  const Bytes bigTag = apeTag({{"Title", "Song"}, {"Comment", std::string(600, 'c')}, {"Extra", "kept"}});
  const std::string path = folder.file("song.ape");
  struct Case {
    const char* name;
    Bytes before;
    bool save;
  } cases[] = {{"save growing", join({audio, smallTag, id3v1Tag()}), true},
               {"save shrinking", join({audio, bigTag}), true},
               {"remove", join({audio, bigTag, id3v1Tag()}), false}};
  for (const Case& c : cases) {
    Bytes after;
    for (long step = 1;; ++step) {
      writeBytes(path, c.before);
      TAPEtag ape;
      ape.SetTitle("A much longer title than before");
      ape.SetAlbum("Album");
      filefaults::failAtStep(step);
      const bool done = c.save ? ape.SaveTag(path) : ape.RemoveTag(path);
      const long taken = filefaults::stepsTaken();
      filefaults::disarm();
      if (done) {
        EXPECT_LT(taken, step) << c.name;
        EXPECT_GT(step, 3) << c.name;
        after = readBytes(path);
        break;
      }
      EXPECT_EQ(readBytes(path), c.before) << c.name << " step " << step;
    }
    EXPECT_NE(after, c.before) << c.name;
    EXPECT_TRUE(std::equal(audio.begin(), audio.end(), after.begin())) << c.name;
  }
}

TEST(ApeTag, RowReadsSavesAndRemoves) {
  TempFolder folder;
  const Bytes audio = audioBytes();
  const std::string path = writeFile(folder, join({audio, apeTag({{"Title", "Song"}, {"Track", "300"}})}));
  TagDispatch dispatch;
  const FormatRow* row = dispatch.rowFor(folder.file("Song.APE"));
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->declaration->extensions, std::vector<std::string>{".ape"});
  EXPECT_EQ(row->declaration->settingsKey, "ape");

  audiotag tag;
  tag.Comment = "left over";
  row->readTag(path, tag);
  EXPECT_EQ(tag.Title, "Song");
  EXPECT_EQ(tag.Track, "44");
  EXPECT_EQ(tag.Comment, "");

  struct Case {
    std::string trackEdit;
    std::string trackBack;
  } cases[] = {{"300", "44"}, {"12", "12"}, {"$0C", "12"}, {"0", ""}, {"-3", ""}, {"abc", ""}, {"256", ""}};
  for (const Case& c : cases) {
    audiotag texts;
    texts.Title = "T";
    texts.Track = c.trackEdit;
    ASSERT_TRUE(savePanelTexts(path, texts));
    row->readTag(path, tag);
    EXPECT_EQ(tag.Track, c.trackBack) << c.trackEdit;
  }
  // Nothing of an earlier save is carried to the next.
  ASSERT_TRUE(savePanelTexts(path, audiotag{}));
  row->readTag(path, tag);
  EXPECT_EQ(tag, audiotag{});
  const Bytes emptied = readBytes(path);
  EXPECT_TRUE(std::equal(audio.begin(), audio.end(), emptied.begin())) << "the audio stays";

  row->remove(path);
  EXPECT_EQ(readBytes(path), audio);
  row->readTag(path, tag);
  EXPECT_EQ(tag, audiotag{});
}

namespace {

struct RealApeFile {
  std::string source;
  const char* title;     // nullptr: 250 'x', longer on disk and cut on reading
  std::int32_t tagEnd;  // bytes from the end of the file to the end of the APE tag
};

// A save keeps every byte in front of the old tag and reads back.
void expectReadSaveAndAudioKept(const std::vector<RealApeFile>& files) {
  TempFolder folder;
  for (const RealApeFile& c : files) {
    const std::string name = std::filesystem::path(c.source).filename().string();
    const std::string path = folder.file(name);
    writeBytes(path, readBytes(c.source));  // a fresh file: the corpus may be read-only
    const TAPEtag original = readTag(path);
    ASSERT_TRUE(original.Exists()) << name;
    if (c.title) EXPECT_EQ(original.Title(), c.title);
    else EXPECT_EQ(original.Title(), std::string(250, 'x'));
    const Bytes before = readBytes(path);
    const std::size_t footer = before.size() - c.tagEnd - 32;
    const bool header = before[footer + 23] & 0x80;
    const std::size_t front = before.size() - c.tagEnd - original.TagSize() - (header ? 32 : 0);

    TAPEtag ape;
    ape.SetTitle("\xD0\x9D\xD0\xBE\xD0\xB2\xD1\x8B\xD0\xB9");
    ape.SetTrack(5);
    ASSERT_TRUE(ape.SaveTag(path)) << name;
    const Bytes after = readBytes(path);
    ASSERT_GE(after.size(), front);
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + static_cast<long>(front), after.begin())) << name;
    const TAPEtag back = readTag(path);
    EXPECT_EQ(back.Title(), ape.Title());
    EXPECT_EQ(back.Track(), 5);
  }
}

}  // namespace

TEST(ApeTag, EncodedFileReadsSavesAndKeepsItsAudio) {
  expectReadSaveAndAudioKept({{encodedFile("tone-tagged.ape"), "Tone", 0}});
  // The untouched stream in front of a new tag is the whole untagged file.
  TempFolder folder;
  const std::string path = folder.file("tone.ape");
  std::filesystem::copy_file(encodedFile("tone.ape"), path);
  const Bytes audio = readBytes(path);
  TAPEtag ape;
  ape.SetTitle("Tone");
  ASSERT_TRUE(ape.SaveTag(path));
  const Bytes after = readBytes(path);
  ASSERT_GT(after.size(), audio.size());
  EXPECT_TRUE(std::equal(audio.begin(), audio.end(), after.begin()));
  EXPECT_EQ(readTag(path).Title(), "Tone");
}

TEST(ApeTag, PeerCorpusFilesReadSaveAndKeepTheirAudio) {
  expectReadSaveAndAudioKept({{PEER_FILE("ape.mp3"), "Title", 0},
                              {PEER_FILE("ape-id3v1.mp3"), "Title", 128},
                              {PEER_FILE("ape-id3v2.mp3"), "Title", 0},
                              {PEER_FILE("mac-399-tagged.ape"), nullptr, 128}});
}

TEST(ApeTag, MutagenReadsWhatIsWrittenAndWritesWhatIsRead) {
  if (runProgram({mutagenPython, "-c", "import mutagen.apev2"}) != 0) GTEST_SKIP() << "mutagen not installed";
  TempFolder folder;
  const Bytes audio = audioBytes();
  const std::string path = writeFile(folder, audio, "song.mp3");
  const std::string title = "\xE6\x97\xA5\xE6\x9C\xAC \xC3\x84rzte";

  TAPEtag ape;
  ape.SetTitle(title);
  ape.SetTrack(7);
  ape.SetComment("Nice");
  ASSERT_TRUE(ape.SaveTag(path));
  std::string output;
  ASSERT_EQ(runProgram({mutagenPython, "-c",
                        "import sys, mutagen.apev2 as a\n"
                        "t = a.APEv2(sys.argv[1])\n"
                        "for k in sorted(t.keys()): sys.stdout.buffer.write((k + '=' + str(t[k]).rstrip('\\0') + '\\n').encode())",
                        path},
                       &output),
            0);
  EXPECT_EQ(output, "Comment=Nice\nTitle=" + title + "\nTrack=7\n");

  // mutagen writes a version-2000 tag with a header; it reads back and strips whole.
  ASSERT_EQ(runProgram({mutagenPython, "-c",
                        "import sys, mutagen.apev2 as a\n"
                        "t = a.APEv2(sys.argv[1])\n"
                        "t['ARTIST'] = sys.argv[2]; t['Year'] = '2001'; t['Track'] = '4/9'\n"
                        "t.save()",
                        path, title}),
            0);
  const TAPEtag back = readTag(path);
  EXPECT_EQ(back.TagVersion(), 2000);
  EXPECT_EQ(back.Title(), title);
  EXPECT_EQ(back.Artist(), title);
  EXPECT_EQ(back.Year(), "2001");
  EXPECT_EQ(back.Track(), 4);
  ASSERT_TRUE(ape.RemoveTag(path));
  EXPECT_EQ(readBytes(path), audio);
}
