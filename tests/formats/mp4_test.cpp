// The MP4 atom walk, the tag's fields and play time, and the writer's two paths (in place, rebuilt).
#include <gtest/gtest.h>

#include <algorithm>

#include "formats/mp4/mp4atoms.h"
#include "formats/mp4/mp4file.h"
#include "mp4fixtures.h"
#include "panelsave.h"

using namespace mp4fixture;

namespace {

// The size field is written as given, whatever the length of the rest, so a header can claim more
// or less than it has: withSize("free", 500) makes eight bytes that announce 500.
Bytes withSize(const std::string& type, std::uint32_t size, const Bytes& rest = {}) {
  Bytes out;
  appendBigEndian(out, size, 4);
  appendText(out, type);
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

// Eight big-endian bytes for the 64-bit size of an atom. They count when the 32-bit field before
// the type is 1, and they sit right behind the type, which makes that header 16 bytes long.
Bytes longSize(std::uint64_t size) {
  Bytes out;
  appendBigEndian(out, size, 8);
  return out;
}

// The function returns a value, so it can't use ASSERT: a failed read is recorded against the test
// and the tag is returned as it stands, leaving the caller's comparison to run as well.
audiotag readTag(const std::string& path) {
  TMp4File mp4;
  EXPECT_TRUE(mp4.ReadFile(path));
  return mp4.Tag;
}

// Saves through the panel's entry point, so the choice between writing in place and rebuilding is
// made as for a real save. The default PictureEdit asks for no picture change, and the result is
// reduced to saved or not.
bool save(const std::string& path, const audiotag& texts, const PictureEdit& pictures = {}) {
  return static_cast<bool>(savePanelTexts(path, texts, pictures));
}

// Every chunk offset still points at its chunk's bytes.
void expectChunksFound(const Bytes& bytes) {
  // The offsets are read out of the saved file's own table and followed into its bytes, so the
  // check holds for stco and co64 alike and doesn't depend on how far the media data moved.
  const std::vector<std::uint64_t> offsets = chunkOffsets(bytes);
  // Must come before the loop, which indexes offsets by chunk number. An ASSERT in a helper leaves
  // the helper alone: the calling test records the failure and goes on.
  ASSERT_EQ(offsets.size(), static_cast<std::size_t>(chunkCount));
  for (int i = 0; i < chunkCount; ++i) {
    const Bytes expected = chunk(i);
    // A wrong offset may point past the file; without this bound the iterators of the next check
    // would be formed outside the vector.
    ASSERT_LE(offsets[i] + expected.size(), bytes.size());
    EXPECT_EQ(Bytes(bytes.begin() + static_cast<long>(offsets[i]), bytes.begin() + static_cast<long>(offsets[i] + expected.size())),
              expected)
        << "chunk " << i;
  }
}

PictureEdit largeCover() {
  PictureEdit edit;
  edit.action = PictureEdit::Action::SetFront;
  edit.picture.mimeType = "image/png";
  // The eight signature bytes and 4000 more make 4008 bytes, well beyond the 600 bytes of free
  // space the layouts here reserve, so a save with this cover can't be done in place there.
  edit.picture.data = toBytes("\x89PNG\r\n\x1A\n" + std::string(4000, 'p'));
  return edit;
}

Bytes customItem() {
  // A freeform item (gapless playback data and the like): never the panel's, always kept.
  return atom("----", joined({fullAtom("mean", 0, toBytes("com.apple.iTunes")), fullAtom("name", 0, toBytes("iTunSMPB")),
                              dataAtom(1, toBytes(" 00000000 00000840"))}));
}

}  // namespace

TEST(Mp4Atoms, HeadersAreTakenOnlyWithinTheirParent) {
  struct Case {
    const char* what;
    Bytes header;
    std::int64_t parentEnd;
    std::optional<std::int64_t> size;  // nothing: refused
    // Eight bytes are the 32-bit size and the type; the one case with an accepted 64-bit size
    // overrides this with 16.
    std::int64_t headerSize = 8;
  };
  // Sizes are judged against parentEnd, not against the few header bytes handed over. The limits
  // lie on both sides: 100 of 100 is accepted and 101 refused, 7 is below the 8-byte header, and
  // 12 is below the 16-byte one. The size with all bits set would be -1 as a signed 64-bit number,
  // so it must not slip through a comparison with the parent's end.
  const Case cases[] = {
      {"32-bit size", withSize("free", 20), 100, 20},
      {"32-bit size up to the parent's end", withSize("free", 100), 100, 100},
      {"32-bit size past the parent", withSize("free", 101), 100, std::nullopt},
      {"size below the header", withSize("free", 7), 100, std::nullopt},
      {"size 0 runs to the parent's end", withSize("mdat", 0), 100, 100},
      {"size 1 takes the 64-bit size", withSize("mdat", 1, longSize(40)), 100, 40, 16},
      {"64-bit size below its header", withSize("mdat", 1, longSize(12)), 100, std::nullopt},
      {"64-bit size past the parent", withSize("mdat", 1, longSize(101)), 100, std::nullopt},
      {"64-bit size beyond any position", withSize("mdat", 1, longSize(~0ull)), 100, std::nullopt},
      {"64-bit size cut off", withSize("mdat", 1, {0, 0, 0}), 100, std::nullopt},
      {"header cut off", Bytes{0, 0, 0, 20, 'f'}, 100, std::nullopt},
      {"parent too short for a header", withSize("free", 8), 6, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // In this loop the local atom hides the fixture's function of that name. The header starts at
    // position 0, so the parent's end is also the largest size it may have.
    const std::optional<Mp4Atom> atom = parseAtomHeader(ByteSpan(c.header.data(), c.header.size()), 0, c.parentEnd);
    // Both sides must agree before either is dereferenced: a refused case leaves the loop body at
    // the next line, and past it both the atom and the expected size are there.
    ASSERT_EQ(atom.has_value(), c.size.has_value());
    if (!atom) continue;
    EXPECT_EQ(atom->size, *c.size);
    EXPECT_EQ(atom->headerSize, c.headerSize);
  }
}

TEST(Mp4Atoms, AWalkStopsAtTheFirstChildItCannotTrust) {
  // The middle child announces 500 bytes but has 8. The third one is sound, yet where it starts
  // depends on the size in front of it, so the walk can't reach it.
  const Bytes container = atom("udta", joined({atom("name", toBytes("a")), withSize("free", 500), atom("name", toBytes("b"))}));
  const ByteSpan bytes(container.data(), container.size());
  // The walk starts at 8, behind the header of udta itself, and ends with the container. Starting
  // at 0 would give udta as the one child.
  const Mp4Children children = childAtoms(bytes, 8, static_cast<std::int64_t>(container.size()));
  // What was read before the damage stays usable, while whole tells the caller that the list isn't
  // complete. Savers need that flag, since a list cut short would drop items from the file.
  EXPECT_FALSE(children.whole);
  ASSERT_EQ(children.atoms.size(), 1u);
  EXPECT_EQ(children.atoms[0].type, "name");

  // A header of size 0 is accepted by parseAtomHeader, which gives it the rest of the parent.
  // Inside a container the walk has to turn it down itself, so the second child is missing from
  // the list here.
  const Bytes toEnd = atom("udta", joined({atom("name", toBytes("a")), withSize("name", 0, toBytes("to the end"))}));
  const Mp4Children runsToEnd = childAtoms(ByteSpan(toEnd.data(), toEnd.size()), 8, static_cast<std::int64_t>(toEnd.size()));
  EXPECT_FALSE(runsToEnd.whole) << "size 0 is for the last atom of a file only";
  EXPECT_EQ(runsToEnd.atoms.size(), 1u);

  // The counterpart: the two children fill the container to its last byte, 9 bytes of name and 12
  // of free, and whole is true.
  const Bytes sound = atom("udta", joined({atom("name", toBytes("a")), atom("free", Bytes(4))}));
  const Mp4Children all = childAtoms(ByteSpan(sound.data(), sound.size()), 8, static_cast<std::int64_t>(sound.size()));
  EXPECT_TRUE(all.whole);
  EXPECT_EQ(all.atoms.size(), 2u);
}

TEST(Mp4Read, FieldsComeFromTheirItems) {
  TempFolder folder;
  struct Case {
    const char* what;
    Bytes items;
    audiotag expected;
  };
  // A hex escape takes in every hex digit that follows, so the literal is split where the type
  // goes on with a to f in either case: "\xA9""ART", but "\xA9nam". The blanks around the comment
  // are there to be trimmed, and the total 12 has no place among the eight fields.
  const Bytes all = joined({textItem("\xA9nam", "Grüße"), textItem("\xA9""ART", "Artist"), textItem("\xA9""alb", "Album"),
                            trackItem(3, 12), textItem("\xA9""day", "2024-05-01"), textItem("\xA9gen", "Jazz"),
                            textItem("\xA9""cmt", " Comment "), textItem("cprt", "(c) us")});
  // Read as a big-endian number this is 18, less one gives 17, which the list names Rock. The
  // bytes 0x12 0x34 further down make 4660, far past the end of the list, and give no genre.
  Bytes genreNumber{0, 18};  // ID3v1 genre 17 plus one
  const Case cases[] = {
      {"every field", all, {"Grüße", "Artist", "Album", "3", "2024-05-01", "Jazz", "Comment", "(c) us"}},
      {"gnre stands in for a missing genre text", atom("gnre", dataAtom(0, genreNumber)), {"", "", "", "", "", "Rock", "", ""}},
      {"the genre text wins over gnre", joined({atom("gnre", dataAtom(0, genreNumber)), textItem("\xA9gen", "Jazz")}),
       {"", "", "", "", "", "Jazz", "", ""}},
      {"a genre number out of the list is no genre", atom("gnre", dataAtom(0, Bytes{0x12, 0x34})), {}},
      {"a short trkn holds the track alone", atom("trkn", dataAtom(0, Bytes{0, 0, 0, 7})), {"", "", "", "7", "", "", "", ""}},
      {"track 0 is no track", trackItem(0, 9), {}},
      {"an item without data is empty", atom("\xA9nam", Bytes{}), {}},
      {"other items are not fields", customItem(), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FileLayout layout;
    layout.items = c.items;
    // Every case overwrites the same file, so a value left over from the case before would show up
    // as a wrong field.
    writeBytes(folder.file("a.m4a"), file(layout));
    EXPECT_EQ(readTag(folder.file("a.m4a")), c.expected);
  }
}

TEST(Mp4Read, PlayTimeComesFromTheMovieHeader) {
  TempFolder folder;
  // The four zero bytes are the version and flags of the mehd atom. At the movie's scale of 1000
  // units a second, 4500 units are 4.5 seconds.
  Bytes fragmentDuration{0, 0, 0, 0};
  appendBigEndian(fragmentDuration, 4500, 4);
  // Track 1 in fragments: three samples of the header's default duration, two of their own.
  Bytes trex;
  appendBigEndian(trex, 1, 4);  // track
  appendBigEndian(trex, 1, 4);  // sample description
  appendBigEndian(trex, 100, 4);  // default duration, overridden by the fragment header
  // Two more four-byte defaults, sample size and sample flags, both zero.
  appendBigEndian(trex, 0, 8);
  const Bytes extends = atom("mvex", fullAtom("trex", 0, trex));
  // Track 1 and a default sample duration of 500. The flag 8 given when the atom is built says
  // that this duration is present, and it takes the place of the 100 in trex.
  Bytes tfhd;
  appendBigEndian(tfhd, 1, 4);
  appendBigEndian(tfhd, 500, 4);
  // The first run has just a count, so its samples take the default: 3 * 500 = 1500. The second
  // lists its own durations: 250 + 350 = 600. Together one fragment lasts 2100 units.
  Bytes defaultRun, ownRun;
  appendBigEndian(defaultRun, 3, 4);
  appendBigEndian(ownRun, 2, 4);
  for (const unsigned duration : {250u, 350u}) {
    appendBigEndian(ownRun, duration, 4);
    appendBigEndian(ownRun, 99, 4);  // a sample size beside each duration
  }
  // The flags 0x300 announce a duration and a size for every sample of the run. A reader that
  // stepped four bytes instead of eight would add the sizes of 99 to the play time.
  const Bytes fragment = atom("moof", atom("traf", joined({fullAtom("tfhd", 8, tfhd), fullAtom("trun", 0, defaultRun),
                                                           fullAtom("trun", 0x300, ownRun)})));
  Bytes otherTrack = fullAtom("tfhd", 8, tfhd);
  // Four bytes each of size, type, and version with flags come before the track number, which
  // therefore takes bytes 12 to 15; 15 is its lowest.
  otherTrack[15] = 2;  // track 2
  const Bytes otherFragment = atom("moof", atom("traf", joined({otherTrack, fullAtom("trun", 0, defaultRun)})));
  struct Case {
    const char* what;
    Bytes mvhd;
    Bytes mvex;
    double seconds;
    Bytes fragments = {};
  };
  // Seconds are units divided by the time scale: 154350 / 44100 = 3.5, and 2^32 / 1000 =
  // 4294967.296, which needs the 64-bit field of version 1. A scale of 0 must give 0 rather than a
  // division. In the last case two fragments of 2100 units make 4.2 seconds; counting the other
  // track's 1500 would give 5.7.
  const Case cases[] = {
      {"version 0", mvhd(0, 44100, 44100 * 3 + 22050), {}, 3.5},
      {"version 1", mvhd(1, 1000, 0x100000000ull), {}, 4294967.296},
      {"unknown duration", mvhd(0, 1000, 0xFFFFFFFFu), {}, 0},
      {"no time scale", mvhd(0, 0, 3000), {}, 0},
      {"cut header", atom("mvhd", Bytes(10, 0)), {}, 0},
      {"a fragmented file's extends header", mvhd(0, 1000, 0), atom("mvex", atom("mehd", fragmentDuration)), 4.5},
      {"the samples of a fragmented file's first track", mvhd(0, 1000, 0), extends, 4.2, joined({fragment, otherFragment, fragment})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FileLayout layout;
    // The layout puts these bytes where the movie header goes, so mvex ends up right behind mvhd
    // inside moov, while the fragments are added as atoms at the top level.
    layout.mvhd = joined({c.mvhd, c.mvex});
    layout.extraTop = c.fragments;
    writeBytes(folder.file("a.m4a"), file(layout));
    TMp4File mp4;
    ASSERT_TRUE(mp4.ReadFile(folder.file("a.m4a")));
    EXPECT_DOUBLE_EQ(mp4.Duration(), c.seconds);
  }
}

TEST(Mp4Read, AFileWithoutMoovIsNoMp4AndADamagedTagIsNotSaved) {
  TempFolder folder;
  const std::string path = folder.file("a.m4a");
  // The file type alone doesn't make a file readable: without moov there is nothing to read and no
  // place for a tag, so the save has to fail too.
  writeBytes(path, joined({atom("ftyp", toBytes("M4A ")), atom("mdat", Bytes(100, 1))}));
  TMp4File mp4;
  EXPECT_FALSE(mp4.ReadFile(path));
  EXPECT_FALSE(mp4.IsValid());
  EXPECT_FALSE(save(path, {"T", "", "", "", "", "", "", ""}));

  FileLayout layout;
  // The second item is eight bytes long and claims 4000, which runs past the end of ilst. The
  // title in front of it can still be read.
  layout.items = joined({textItem("\xA9nam", "Kept"), withSize("\xA9""ART", 4000)});
  const Bytes damaged = file(layout);
  writeBytes(path, damaged);
  // Reading succeeds and ReadFailed is set at the same time: the file is an MP4 whose fields can
  // be shown, but the list of items is incomplete. Writing it back would lose whatever lay behind
  // the damage, so both saving and removing are refused.
  ASSERT_TRUE(mp4.ReadFile(path));
  EXPECT_TRUE(mp4.ReadFailed());
  EXPECT_EQ(mp4.Tag.Title, "Kept");
  EXPECT_FALSE(save(path, {"T", "", "", "", "", "", "", ""}));
  EXPECT_FALSE(mp4.RemoveTag(path));
  EXPECT_EQ(readBytes(path), damaged);
}

TEST(Mp4Write, ATagThatFitsTheFreeSpaceIsWrittenInPlace) {
  TempFolder folder;
  const std::string path = folder.file("a.m4a");
  // With the media data in front of moov or behind it, a save in place must move nothing, so the
  // same checks hold for both orders.
  for (const bool moovFirst : {true, false}) {
    SCOPED_TRACE(moovFirst ? "moov first" : "moov last");
    FileLayout layout;
    layout.moovFirst = moovFirst;
    layout.items = joined({textItem("\xA9nam", "Old"), customItem()});
    // Room enough for the eight short texts. The grown ilst takes what it needs from this atom,
    // and what is left over must again be a free atom, or the walk of meta would end in stray
    // bytes.
    layout.freeBehindIlst = 600;
    const Bytes before = file(layout);
    writeBytes(path, before);
    const audiotag texts{"Title", "Artist", "Album", "5", "2020", "Pop", "Comment", "(c) V"};
    ASSERT_TRUE(save(path, texts));
    const Bytes after = readBytes(path);
    // Same length, same offsets and same media bytes together show that moov kept its size and
    // place.
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(chunkOffsets(after), chunkOffsets(before));
    EXPECT_EQ(slice(after, *find(after, {"mdat"})), slice(before, *find(before, {"mdat"})));
    EXPECT_EQ(readTag(path), texts);
    const Bytes items = slice(after, *find(after, {"moov", "udta", "meta", "ilst"}));
    const Bytes custom = customItem();
    EXPECT_NE(std::search(items.begin(), items.end(), custom.begin(), custom.end()), items.end()) << "the other item is kept";
    EXPECT_TRUE(find(after, {"moov", "udta", "meta", "free"})) << "the rest of the room stays free";
  }
}

// A tag that does not fit: moov is rebuilt, and where it lies before the media data every chunk
// offset moves with it.
TEST(Mp4Write, ARebuiltMoovKeepsTheChunkOffsetsPointingAtTheirChunks) {
  TempFolder folder;
  const std::string path = folder.file("a.m4a");
  struct Case {
    const char* what;
    bool moovFirst;
    bool co64;
    Tag tag;
  };
  // The cases vary the things a rebuild depends on: whether the media data moves, whether the
  // offsets have 32 or 64 bits, and how much of the path moov, udta, meta, ilst is already there
  // and how much has to be created.
  const Case cases[] = {
      {"moov first, stco", true, false, Tag::ilst},
      {"moov first, co64", true, true, Tag::ilst},
      {"moov last", false, false, Tag::ilst},
      {"moov first, no udta", true, false, Tag::none},
      {"moov first, udta without meta", true, false, Tag::udtaOnly},
      {"moov last, meta without ilst", false, false, Tag::metaOnly},
  };
  const audiotag texts{"Title", std::string(3000, 'a'), "Album", "5", "2020", "Pop", "Comment", "(c) V"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FileLayout layout;
    layout.moovFirst = c.moovFirst;
    layout.co64 = c.co64;
    layout.tag = c.tag;
    const Bytes before = file(layout);
    writeBytes(path, before);
    ASSERT_TRUE(save(path, texts));
    const Bytes after = readBytes(path);
    expectChunksFound(after);
    EXPECT_EQ(readTag(path), texts);
    // The movie header holds nothing that depends on positions, so a rebuild has to carry it over
    // byte for byte.
    EXPECT_EQ(slice(after, *find(after, {"moov", "mvhd"})), slice(before, *find(before, {"moov", "mvhd"})));
    // With the media data in front of moov the growth happens behind it. The offsets must then
    // stay as they were: adding the growth here would make every one of them wrong.
    if (!c.moovFirst) {
      EXPECT_EQ(slice(after, *find(after, {"moov", "trak"})), slice(before, *find(before, {"moov", "trak"})))
          << "nothing behind moov moved";
    }
    if (c.tag == Tag::udtaOnly) {
      EXPECT_TRUE(find(after, {"moov", "udta", "name"})) << "the other user data is kept";
    }
    // Needed above all for the layouts that had no meta: the save has to create its handler along
    // with the item list.
    EXPECT_TRUE(find(after, {"moov", "udta", "meta", "hdlr"}));
    // A later save of the same size fits the room the rebuild left.
    ASSERT_TRUE(save(path, {"Other", std::string(3000, 'b'), "", "", "", "", "", ""}));
    // The second tag is no longer than the first, so it has to fit the ilst and the free space the
    // rebuild wrote. An equal file size shows that moov wasn't rebuilt again.
    EXPECT_EQ(readBytes(path).size(), after.size());
    expectChunksFound(readBytes(path));
  }
}

// A damaged 64-bit chunk offset that moving would carry past the largest file position.
TEST(Mp4Write, AChunkOffsetThatCannotMoveLeavesTheFileAsItWas) {
  TempFolder folder;
  const std::string path = folder.file("a.m4a");
  FileLayout layout;
  layout.moovFirst = true;
  layout.co64 = true;
  Bytes before = file(layout);
  const auto table = find(before, {"moov", "trak", "mdia", "minf", "stbl", "co64"});
  ASSERT_TRUE(table);
  // The entry begins 8 bytes into the body, behind version and flags and the entry count. It
  // becomes 0x7FFFFFFFFFFFFFFF, the largest signed 64-bit position, so adding even one byte of
  // growth would overflow.
  for (int k = 0; k < 8; ++k) before[table->offset + 8 + static_cast<std::size_t>(k)] = k == 0 ? 0x7F : 0xFF;
  writeBytes(path, before);
  EXPECT_FALSE(save(path, {"Title", std::string(3000, 'a'), "", "", "", "", "", ""}));
  // The save has to notice this before it changes the file; a rebuilt moov with the other offsets
  // moved would be left half right.
  EXPECT_EQ(readBytes(path), before);
}

TEST(Mp4Write, TheTrackTotalStaysAndATrackTooLargeForTheItemIsRefused) {
  TempFolder folder;
  const std::string path = folder.file("a.m4a");
  FileLayout layout;
  layout.items = trackItem(3, 12);
  writeBytes(path, file(layout));
  ASSERT_TRUE(save(path, {"", "", "", "4", "", "", "", ""}));
  Bytes after = readBytes(path);
  // The panel has a track but no total, so the 12 can come only from the old item. The number is
  // 16 bits wide, which is why 70000 is refused further down: the largest it can hold is 65535.
  EXPECT_EQ(slice(after, *find(after, {"moov", "udta", "meta", "ilst", "trkn"})),
            dataAtom(0, Bytes{0, 0, 0, 4, 0, 12, 0, 0}));
  // Dropping the number would take its total along: the file stays as it is.
  EXPECT_FALSE(save(path, {"", "", "", "70000", "", "", "", ""}));
  EXPECT_EQ(readBytes(path), after);
}

TEST(Mp4Write, RemoveTakesOutTheEightFieldsAndKeepsPicturesAndOtherItems) {
  TempFolder folder;
  const std::string path = folder.file("a.m4a");
  FileLayout layout;
  // The type 13 marks the data as JPEG. The content needn't be a picture, since removing the
  // fields has to carry the item over without looking into it.
  const Bytes cover = atom("covr", dataAtom(13, toBytes("\xFF\xD8\xFF not really")));
  // The gnre item has to go along with the texts: it stands in for a missing genre text, so
  // leaving it would bring a genre back after the removal.
  layout.items = joined({textItem("\xA9nam", "T"), trackItem(1, 2), atom("gnre", dataAtom(0, Bytes{0, 3})), cover,
                       customItem(), textItem("cprt", "(c)")});
  writeBytes(path, file(layout));
  TMp4File mp4;
  ASSERT_TRUE(mp4.RemoveTag(path));
  const Bytes after = readBytes(path);
  // Compared as a whole, so the two items that stay must keep their bytes and order, with nothing
  // in front, between or behind them.
  EXPECT_EQ(slice(after, *find(after, {"moov", "udta", "meta", "ilst"})), joined({cover, customItem()}));
  EXPECT_EQ(readTag(path), audiotag{});
  expectChunksFound(after);

  // A file without a tag has nothing to remove and stays as it is.
  layout.tag = Tag::none;
  // The same items are still set in the layout but aren't written without a tag. Success with an
  // unchanged file is what the caller gets here, not a failure.
  const Bytes untagged = file(layout);
  writeBytes(path, untagged);
  ASSERT_TRUE(mp4.RemoveTag(path));
  EXPECT_EQ(readBytes(path), untagged);
}

TEST(Mp4Write, FragmentPositionsMoveWithTheMediaBehindMoov) {
  TempFolder folder;
  const std::string path = folder.file("a.m4a");
  FileLayout layout;
  // A fragment whose header names its own position as base, and a random access table naming it.
  // Both are filled in once the file's layout is known.
  Bytes tfhdFields;
  appendBigEndian(tfhdFields, 1, 4);  // track
  appendBigEndian(tfhdFields, 0, 8);  // base data offset
  // The flag 1 says that a base data offset is present behind the track number; without it the
  // eight bytes would not be read as a position.
  const Bytes moof = atom("moof", atom("traf", fullAtom("tfhd", 1, tfhdFields)));
  Bytes tfraFields;
  appendBigEndian(tfraFields, 1, 4);  // track
  appendBigEndian(tfraFields, 0, 4);  // one byte each for the three numbers
  appendBigEndian(tfraFields, 1, 4);  // one entry
  appendBigEndian(tfraFields, 0, 8);  // time
  appendBigEndian(tfraFields, 0, 8);  // fragment position
  // The three one-byte numbers tell which traf, run and sample the entry means, and end the
  // table's single entry.
  tfraFields.insert(tfraFields.end(), {1, 1, 1});
  // The top byte of 0x01000000 is version 1, which makes the time and the position eight bytes
  // wide each.
  layout.extraTop = joined({moof, atom("mfra", fullAtom("tfra", 0x01000000, tfraFields))});
  Bytes before = file(layout);
  // The extra atoms are the last thing in the file, so their start follows from the two lengths.
  const std::size_t moofAt = before.size() - layout.extraTop.size();
  // Past the headers of moof, traf and tfhd (8 each), then version and flags (4) and the track
  // (4): the base offset lies 32 bytes into the moof.
  const std::size_t tfhdBase = moofAt + 8 + 8 + 8 + 4 + 4;
  // Past the moof, the headers of mfra and tfra (8 each), version and flags (4), the track,
  // lengths and count (12) and the time (8). The moof is 40 bytes long, so this is moofAt + 80.
  const std::size_t tfraPosition = moofAt + moof.size() + 8 + 8 + 4 + 12 + 8;
  // Both fields get the moof's position in eight big-endian bytes, the highest first.
  for (const std::size_t at : {tfhdBase, tfraPosition})
    for (int k = 0; k < 8; ++k) before[at + k] = static_cast<unsigned char>(moofAt >> (8 * (7 - k)));
  writeBytes(path, before);

  ASSERT_TRUE(save(path, {"Title", std::string(2000, 'a'), "", "", "", "", "", ""}));
  const Bytes after = readBytes(path);
  // Moov lies in front of all the rest, so the whole growth comes before the moof, and the two
  // fields themselves have moved by as much. The check for the type right after this confirms it
  // before the values are read.
  const std::size_t grown = after.size() - before.size();
  const std::size_t newMoofAt = moofAt + grown;
  ASSERT_EQ(std::string(after.begin() + static_cast<long>(newMoofAt) + 4, after.begin() + static_cast<long>(newMoofAt) + 8), "moof");
  for (const std::size_t at : {tfhdBase + grown, tfraPosition + grown}) {
    std::uint64_t value = 0;
    for (int k = 0; k < 8; ++k) value = (value << 8) | after[at + k];
    // Shifting the bytes isn't enough: the numbers stored in them have to grow by the same amount
    // to name the moof's new start.
    EXPECT_EQ(value, newMoofAt);
  }
  expectChunksFound(after);
}

TEST(Mp4Write, NoRebuildMovesTheMediaWhenAHeaderBehindMoovCannotBeTrusted) {
  TempFolder folder;
  const std::string path = folder.file("a.m4a");
  FileLayout layout;
  layout.extraTop = withSize("moof", 4000);  // could hold fragment positions; its size runs past the file
  const Bytes before = file(layout);
  writeBytes(path, before);
  // The long artist makes moov grow and would push the media data back. The header behind it can't
  // be walked, so positions in there couldn't be corrected, and the save gives up instead of
  // moving it.
  EXPECT_FALSE(save(path, {"Title", std::string(2000, 'a'), "", "", "", "", "", ""}));
  EXPECT_EQ(readBytes(path), before);
  EXPECT_TRUE(save(path, {"Short", "", "", "", "", "", "", ""})) << "a tag that fits in place moves nothing";
  EXPECT_EQ(readTag(path).Title, "Short");
}

// Found by fuzzing: a child of "meta" whose size 0 runs to the end of its parent swallowed the
// "ilst" the save put behind it.
TEST(Mp4Write, AChildRunningToItsParentsEndIsNotWrittenBehind) {
  TempFolder folder;
  const std::string path = folder.file("a.m4a");
  FileLayout layout;
  layout.tag = Tag::metaOnly;
  Bytes moov = file(layout);
  const Bytes handler = metaHandler();
  // The handler's bytes are looked up in the whole file, and the distance from the start gives
  // their index. The first four are its size field, which the loop sets to 0.
  const auto at = std::search(moov.begin(), moov.end(), handler.begin(), handler.end()) - moov.begin();
  for (int k = 0; k < 4; ++k) moov[static_cast<std::size_t>(at + k)] = 0;
  writeBytes(path, moov);
  TMp4File mp4;
  ASSERT_TRUE(mp4.ReadFile(path));
  // Readable but marked as failed, as with any child list that can't be walked to its end; the
  // mark is what stops the save.
  EXPECT_TRUE(mp4.ReadFailed());
  EXPECT_FALSE(save(path, {"Grüße aus Köln", "", "", "", "", "", "", ""}));
  EXPECT_EQ(readBytes(path), moov);
}

// A "moov" of size 0 runs to the end of the file. Truly last, it is saved like any other (a rebuild
// writes its real size); with the media data or fragments inside its extent, a save would move them
// as children of "moov" without their offsets, so every save is refused and the file stays as it was.
TEST(Mp4Write, AMoovRunningToTheEndIsSavedOnlyWhenItIsTrulyLast) {
  TempFolder folder;
  const std::string path = folder.file("a.m4a");
  // Builds the layout and then gives its moov the size 0. The result is dereferenced unchecked, so
  // the layout must be one the fixture can change that way.
  const auto runningToTheEnd = [](const FileLayout& layout) { return *withMoovRunningToTheEnd(file(layout)); };
  const audiotag small{"Title", "Artist", "", "", "", "", "", ""};
  const audiotag large{"Title", std::string(3000, 'a'), "", "", "", "", "", ""};

  FileLayout last;
  last.moovFirst = false;
  last.freeBehindIlst = 600;
  const Bytes before = runningToTheEnd(last);
  // The path lookup gives the start of the body, so the header begins 8 bytes earlier. Nothing in
  // front of moov changes, so the position also holds after both saves.
  const std::size_t moovAt = find(file(last), {"moov"})->offset - 8;
  writeBytes(path, before);
  ASSERT_TRUE(save(path, small));
  EXPECT_EQ(readBytes(path).size(), before.size()) << "written in place";
  EXPECT_EQ(readTag(path), small);
  ASSERT_TRUE(save(path, large));
  const Bytes after = readBytes(path);
  // The first four bytes of moov are its size. As it is the last atom, this must be everything
  // from its header to the end of the file, spelled out here as four big-endian bytes.
  EXPECT_EQ(Bytes(after.begin() + static_cast<long>(moovAt), after.begin() + static_cast<long>(moovAt) + 4),
            (Bytes{static_cast<unsigned char>((after.size() - moovAt) >> 24), static_cast<unsigned char>((after.size() - moovAt) >> 16),
                   static_cast<unsigned char>((after.size() - moovAt) >> 8), static_cast<unsigned char>(after.size() - moovAt)}))
      << "the rebuilt moov has its real size";
  expectChunksFound(after);
  EXPECT_EQ(readTag(path), large);

  // By default moov comes first, so once its size is 0 the media data behind it counts as its
  // content. The second layout has moov behind the media data but a fragment after it.
  FileLayout first;
  first.freeBehindIlst = 600;
  FileLayout fragmented = last;
  fragmented.extraTop = atom("moof", atom("traf", Bytes{}));
  const struct Case {
    const char* what;
    Bytes bytes;
  } refused[] = {{"media data inside its extent", runningToTheEnd(first)},
                 {"a fragment inside its extent", runningToTheEnd(fragmented)}};
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    writeBytes(path, c.bytes);
    EXPECT_EQ(readTag(path).Title, "Old title") << "it is read as running to the end";
    // Even the small tag, which would fit the 600 free bytes, is refused. The large one, a cover
    // with unchanged texts and a removal take the other ways into the writer.
    EXPECT_FALSE(save(path, small));
    EXPECT_FALSE(save(path, large));
    EXPECT_FALSE(save(path, readTag(path), largeCover()));
    EXPECT_FALSE(TMp4File().RemoveTag(path));
    EXPECT_EQ(readBytes(path), c.bytes);
  }
}

// Other taggers write several values into one item; the reader shows the first. A save keeps every
// value of the fields it leaves as they were, and writes a changed field as its one value.
TEST(Mp4Write, EveryValueOfAFieldTheSaveLeavesAsItWasIsKept) {
  TempFolder folder;
  const std::string path = folder.file("a.m4a");
  // One item with two data atoms, which is how a field with several values is stored, rather than
  // two items of the same type.
  const auto twoValues = [](const std::string& type, const std::string& first, const std::string& second) {
    return atom(type, joined({dataAtom(1, toBytes(first)), dataAtom(1, toBytes(second))}));
  };
  const Bytes artists = twoValues("\xA9""ART", "A1", "A2");
  const Bytes genres = twoValues("\xA9gen", "Jazz", "Pop");
  const Bytes comments = twoValues("\xA9""cmt", "C1", "C2");
  FileLayout layout;
  layout.items = joined({twoValues("\xA9nam", "T1", "T2"), artists, genres, comments, trackItem(3, 12)});
  for (const bool coverSave : {false, true}) {
    SCOPED_TRACE(coverSave ? "cover save" : "title save");
    writeBytes(path, file(layout));
    audiotag texts = readTag(path);
    // The panel gets just the first value of each field. The save is handed these same texts, so
    // it has to tell unchanged fields by comparing them with what was read, and leave their items
    // alone.
    ASSERT_EQ(texts, (audiotag{"T1", "A1", "", "3", "", "Jazz", "C1", ""}));
    if (!coverSave) texts.Title = "New";
    ASSERT_TRUE(save(path, texts, coverSave ? largeCover() : PictureEdit{}));
    const Bytes after = readBytes(path);
    const Bytes items = slice(after, *find(after, {"moov", "udta", "meta", "ilst"}));
    for (const Bytes& kept : {artists, genres, comments, trackItem(3, 12)})
      EXPECT_NE(std::search(items.begin(), items.end(), kept.begin(), kept.end()), items.end());
    // A cover save leaves the title as it was, so both values must still be there; the title save
    // replaces them with a single one.
    const Bytes title = coverSave ? twoValues("\xA9nam", "T1", "T2") : textItem("\xA9nam", "New");
    EXPECT_NE(std::search(items.begin(), items.end(), title.begin(), title.end()), items.end());
    EXPECT_EQ(readTag(path), texts);
  }
  // A changed field loses its other values: what was typed is the field.
  writeBytes(path, file(layout));
  ASSERT_TRUE(save(path, {"T1", "Band", "", "3", "", "Jazz", "C1", ""}));
  const Bytes after = readBytes(path);
  // The item's body is compared as a whole, so a second data atom left behind A1's replacement
  // would be noticed.
  EXPECT_EQ(slice(after, *find(after, {"moov", "udta", "meta", "ilst", "\xA9""ART"})), dataAtom(1, toBytes("Band")));
}
