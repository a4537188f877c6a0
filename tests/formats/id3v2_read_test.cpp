/*
 * Checks what TID3v2 reads from ID3v2 tags of versions 2.2, 2.3 and 2.4, mostly tags put together
 * byte by byte. frame() and tag() build the bytes, ReadFixture writes them to a temporary file and
 * reads them back, and the getters are compared with the expected texts. ReadTag tells whether the
 * file could be read, while Exists tells whether it held a tag, so a file without a tag gives true
 * and then false. The last tests turn to real files, from a corpus and from encoders, to check the
 * same reader against tags made elsewhere.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "formats/id3v2/genres.h"
#include "formats/id3v2/id3v2.h"
#include "id3v2_builder.h"
#include "encodedfiles.h"

using namespace id3;

namespace {

// A plain struct and not a gtest fixture, so a loop can make a new one, with a new folder and
// reader, for each case. Inside it the name tag means the reader and hides the builder function
// tag() that the tests call.
struct ReadFixture {
  TempFolder folder;
  std::string path = folder.file("song.mp3");
  TID3v2 tag;

  // Writes the bytes (plus some audio) and reads them; the result of ReadTag.
  bool read(const Bytes& bytes, bool withAudio = true) {
    // Tests in which the length of the file matters pass false, so that the file ends where their
    // bytes end.
    writeBytes(path, withAudio ? bytes + audio() : bytes);
    return tag.ReadTag(path);
  }
};

TEST(ID3v2Read, HeaderAndSizeRules) {
  ReadFixture f;
  // One byte short of the 10-byte header, which counts as a failed read and not as a file without
  // a tag.
  EXPECT_FALSE(f.read(Bytes{'I', 'D', '3', 3, 0, 0, 0, 0, 0}, false)) << "9 bytes";
  EXPECT_FALSE(f.tag.Exists());

  // Ten bytes are enough for a header. Without the "ID3" mark the read succeeds and finds no tag.
  EXPECT_TRUE(f.read(toBytes("ABCDEFGHIJ"), false));
  EXPECT_FALSE(f.tag.Exists());
  EXPECT_EQ(f.tag.TagSize(), 0);

  // An unknown version still counts as a tag with a size, so the audio behind it can be found, but
  // none of its frames are read.
  EXPECT_TRUE(f.read(tag(5, {frame(4, "TIT2", latin1("Title"))})));
  EXPECT_TRUE(f.tag.Exists());
  EXPECT_EQ(f.tag.TagVersion(), 5);
  // The header takes 10 bytes and the frame 16: its own header of 10, the encoding byte and the
  // five letters of "Title".
  EXPECT_EQ(f.tag.TagSize(), 10 + 16);
  EXPECT_EQ(f.tag.Title(), "");

  // Declared size larger than the file.
  Bytes tooLong = tag(3, {frame(3, "TIT2", latin1("Title"))});
  // Byte 9 is the lowest of the size. With 100 in place of 16 the header declares 110 bytes in a
  // file of 26, so the tag is reported as present, but with size 0 and without texts.
  tooLong[9] = 100;
  EXPECT_TRUE(f.read(tooLong, false));
  EXPECT_TRUE(f.tag.Exists());
  EXPECT_EQ(f.tag.TagSize(), 0);
  EXPECT_EQ(f.tag.Title(), "");

  // A tag that fills the file exactly is accepted; the footer flag adds 10 more bytes.
  EXPECT_TRUE(f.read(tag(3, {frame(3, "TIT2", latin1("Title"))}, 20), false));
  // Header, frame and 20 bytes of padding make 46 bytes, exactly the length of the file.
  EXPECT_EQ(f.tag.TagSize(), 10 + 16 + 20);
  EXPECT_EQ(f.tag.Title(), "Title");
  EXPECT_TRUE(f.read(tag(4, {frame(4, "TIT2", latin1("Title"))}, 20, 0x10)));
  EXPECT_EQ(f.tag.TagSize(), 10 + 16 + 20 + 10);

  // Each size byte counts whole, bit 7 included.
  ID3v2TagInfo info;
  // 0x81 is 129, so the size is 129 * 128 + 128 + 10 = 16650. With bit 7 masked off it would be
  // 138. room is set well above both, so that the limit of the file does not come into play.
  info.header = {'I', 'D', '3', 3, 0, 0, 0, 0, 0x81, 0x80};
  info.room = 100000;
  EXPECT_EQ(TID3v2::FullTagSize(info), 0x81 * 128 + 0x80 + 10);

  EXPECT_FALSE(f.tag.ReadTag(f.folder.file("missing.mp3")));
}

// Every slot, read through the identifiers of each version.
TEST(ID3v2Read, FrameWalkOfEachVersion) {
  // ids runs parallel to contents below: the identifier at an index is stored with the content at
  // the same index, so both lists must keep one order.
  struct Case {
    int version;
    std::vector<std::string> ids;  // TIT2 TPE1 TALB TRCK TYER TCON COMM TCOM TENC TCOP TLAN WXXX
  };
  const Case cases[] = {
      {2, {"TT2", "TP1", "TAL", "TRK", "TYE", "TCO", "COM", "TCM", "TEN", "TCR", "TLA", "WXX"}},
      {3, {"TIT2", "TPE1", "TALB", "TRCK", "TYER", "TCON", "COMM", "TCOM", "TENC", "TCOP", "TLAN", "WXXX"}},
      {4, {"TIT2", "TPE1", "TALB", "TRCK", "TYER", "TCON", "COMM", "TCOM", "TENC", "TCOP", "TLAN", "WXXX"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    // The explicit lengths 4 and 1 keep the zero bytes that a plain literal would lose. The
    // comment consists of language, empty description and text, the link of an empty description
    // and the address.
    const std::vector<Bytes> contents = {
        latin1("Title"), latin1("Artist"), latin1("Album"), latin1("3/12"), latin1("1999"),
        latin1("Jazz"), latin1(std::string("eng\0", 4) + "Comment"), latin1("Composer"),
        latin1("Encoder"), latin1("(C) Me"), latin1("eng"), latin1(std::string("\0", 1) + "http://x.org")};
    // An identifier the reader does not know comes first, so the walk has to step over it by its
    // size before it reaches the others. Version 2.2 identifiers have three letters, hence "XXX".
    std::vector<Bytes> frames = {frame(c.version, c.version == 2 ? "XXX" : "XXXX", latin1("unknown"))};
    for (std::size_t i = 0; i < contents.size(); ++i) frames.push_back(frame(c.version, c.ids[i], contents[i]));
    ReadFixture f;
    ASSERT_TRUE(f.read(tag(c.version, frames, 100)));
    EXPECT_EQ(f.tag.TagVersion(), c.version);
    EXPECT_EQ(f.tag.Title(), "Title");
    EXPECT_EQ(f.tag.Artist(), "Artist");
    EXPECT_EQ(f.tag.Album(), "Album");
    // The number stops at the slash, while the text keeps the total as stored.
    EXPECT_EQ(f.tag.Track(), 3);
    EXPECT_EQ(f.tag.TrackText(), "3/12");
    EXPECT_EQ(f.tag.Year(), "1999");
    EXPECT_EQ(f.tag.Genre(), "Jazz");
    EXPECT_EQ(f.tag.Comment(), "Comment");
    EXPECT_EQ(f.tag.Composer(), "Composer");
    EXPECT_EQ(f.tag.EncodedBy(), "Encoder");
    EXPECT_EQ(f.tag.Copyright(), "(C) Me");
    EXPECT_EQ(f.tag.Language(), "eng");
    EXPECT_EQ(f.tag.URL(), "http://x.org");
  }
}

TEST(ID3v2Read, SlotRulesAndWalkEnds) {
  // Fields a case leaves out are expected to be empty, so a frame read into a wrong slot also
  // shows up.
  struct Case {
    const char* name;
    Bytes tagBytes;
    std::string title, artist = {}, album = {}, year = {};
  };
  Bytes big(1000, 'x');
  // Zero is the Latin-1 encoding byte. The content is longer than the 500 bytes read from a frame,
  // so the next frame is found just if the walk goes by the declared size.
  big[0] = 0;
  // The last two arguments of frame() are its flag bytes. The second means compressed 0x80,
  // encrypted 0x40 and grouped 0x20 in version 2.3, but grouped 0x40, compressed 0x08 and data
  // length 0x01 in 2.4. With 0x41 a group byte and a four-byte length stand before the text and
  // must be skipped. The size 200 is stored as 1, 72 in 7-bit steps; read as a plain number it
  // would be 328 and miss the next frame.
  const Case cases[] = {
      {"last frame wins", tag(3, {frame(3, "TIT2", latin1("One")), frame(3, "TIT2", latin1("Two"))}), "Two"},
      {"fallback slots",
       tag(3, {frame(3, "TIT1", latin1("Group")), frame(3, "TOPE", latin1("Orig")),
               frame(3, "TOAL", latin1("OrigAlbum")), frame(3, "TDRC", latin1("2004-05-06"))}),
       "Group", "Orig", "OrigAlbum", "2004"},
      {"own slot before fallback",
       tag(3, {frame(3, "TIT2", latin1("Title")), frame(3, "TIT1", latin1("Group")),
               frame(3, "TYER", latin1("1999")), frame(3, "TDRC", latin1("2004"))}),
       "Title", "", "", "1999"},
      {"v2 fallbacks", tag(2, {frame(2, "TT1", latin1("Group")), frame(2, "TOR", latin1("1987"))}), "Group",
       "", "", "1987"},
      {"v4 size of 200 bytes", tag(4, {frame(4, "TXXX", Bytes(200, 'a')), frame(4, "TIT2", latin1("Title"))}),
       "Title"},
      {"1000-byte frame, walk continues", tag(3, {frame(3, "TXXX", big), frame(3, "TIT2", latin1("Title"))}),
       "Title"},
      {"compressed v3 frame passed over",
       tag(3, {frame(3, "TIT2", latin1("Plain")), frame(3, "TIT2", latin1("Packed"), 0, 0x80)}), "Plain"},
      {"encrypted v3 frame passed over",
       tag(3, {frame(3, "TIT2", latin1("Plain")), frame(3, "TIT2", Bytes{0x80} + latin1("Secret"), 0, 0x40)}),
       "Plain"},
      {"grouped v3 frame", tag(3, {frame(3, "TIT2", Bytes{0x81} + latin1("Grouped"), 0, 0x20)}), "Grouped"},
      {"compressed v4 frame passed over",
       tag(4, {frame(4, "TIT2", latin1("Plain")), frame(4, "TIT2", syncsafe(6) + latin1("Packed"), 0, 0x09)}),
       "Plain"},
      {"v4 data length and group", tag(4, {frame(4, "TIT2", Bytes{0x90} + syncsafe(6) + latin1("Title"), 0, 0x41)}),
       "Title"},
      {"unknown encoding ignored",
       tag(4, {frame(4, "TIT2", latin1("Plain")), frame(4, "TIT2", text(4, "Odd"))}), "Plain"},
      {"zero padding ends the walk",
       tag(3, {frame(3, "TIT2", latin1("Title")), Bytes(10, 0), frame(3, "TPE1", latin1("Hidden"))}), "Title"},
      {"lower-case identifier ends the walk",
       tag(3, {frame(3, "TIT2", latin1("Title")), frame(3, "tPE1", latin1("x")), frame(3, "TALB", latin1("y"))}),
       "Title"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new reader for each case, so no text can be left over from the case before. Frames that
    // are passed over must not clear an earlier value either, which is why those cases expect
    // "Plain".
    ReadFixture f;
    ASSERT_TRUE(f.read(c.tagBytes));
    EXPECT_EQ(f.tag.Title(), c.title);
    EXPECT_EQ(f.tag.Artist(), c.artist);
    EXPECT_EQ(f.tag.Album(), c.album);
    EXPECT_EQ(f.tag.Year(), c.year);
  }
}

TEST(ID3v2Read, FrameRunningPastTheFileEndsTheWalk) {
  // The second frame declares more content than the file holds: 1000 bytes, then 4 GiB.
  for (const unsigned long long declared : {1000ULL, 0xFFFFFFFFULL}) {
    SCOPED_TRACE(declared);
    Bytes bytes = tag(3, {frame(3, "TIT2", latin1("Title")), frame(3, "TPE1", latin1("Artist"))});
    // Built again for its length alone, which tells where the second frame begins.
    const Bytes title = frame(3, "TIT2", latin1("Title"));
    Bytes size;
    appendBigEndian(size, declared, 4);
    // Overwrites the size of the second frame: 10 bytes of tag header, 16 of the first frame and 4
    // of identifier put it at offset 30. The second value would be -1 in a signed 32-bit number
    // and would wrap round if added to a 32-bit position.
    std::copy(size.begin(), size.end(), bytes.begin() + 10 + title.size() + 4);
    ReadFixture f;
    // Without audio the file ends right behind the frame, so the declared content cannot fit. The
    // artist stays empty although its bytes are there, and the title read before it is kept.
    EXPECT_TRUE(f.read(bytes, false));
    EXPECT_EQ(f.tag.Title(), "Title");
    EXPECT_EQ(f.tag.Artist(), "");
  }
}

TEST(ID3v2Read, CommentAndLinkBehindTheirDescription) {
  const std::string zero(1, '\0');
  // An empty wxxx means that no link frame is written, and the address must then be empty as well.
  struct Case {
    const char* name;
    Bytes comm, wxxx;
    std::string comment, url;
  };
  // In the case without a terminator COMM holds 501 bytes, of which 500 are read. Less the
  // encoding byte and the language, "Nice" and 492 of the 493 letters remain. WXXX holds exactly
  // 500, so all 499 letters after its encoding byte come through. The link is single-byte text
  // even where its description is UTF-16, which is why toBytes() supplies it.
  const Case cases[] = {
      {"latin1", latin1("eng" + std::string("Desc") + zero + "Nice"), latin1("Desc" + zero + "http://a.b"),
       "Nice", "http://a.b"},
      {"no terminator within the frame: nothing skipped", latin1("engNice" + std::string(493, 'x')),
       latin1(std::string(499, 'h')), "Nice" + std::string(492, 'x'), std::string(499, 'h')},
      {"utf-16 with marks", text(1, "eng") + utf16(u"Comment") + Bytes{0, 0} + utf16(u"Nice"),
       text(1, "") + utf16(u"D") + Bytes{0, 0} + toBytes("http://a.b"), "Nice", "http://a.b"},
      // The terminator is a zero unit at an even distance: "\x100" has a zero byte at an odd one.
      {"utf-16 odd zero byte", text(1, "eng") + utf16(u"\x0100", false) + Bytes{0, 0} + utf16(u"Nice", false),
       Bytes{}, "Nice", ""},
      {"utf-16 big-endian (v2.4 encoding 2)",
       text(2, "eng") + utf16(u"Comment", false, true) + Bytes{0, 0} + utf16(u"Nice", false, true), Bytes{},
       "Nice", ""},
      {"utf-8 (v2.4 encoding 3)", text(3, "eng" + std::string("Désc") + zero + "Niçe"), Bytes{}, "Niçe", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Version 2.4 throughout, as encodings 2 and 3 do not exist in the earlier ones.
    std::vector<Bytes> frames = {frame(4, "COMM", c.comm)};
    if (!c.wxxx.empty()) frames.push_back(frame(4, "WXXX", c.wxxx));
    ReadFixture f;
    ASSERT_TRUE(f.read(tag(4, frames)));
    EXPECT_EQ(f.tag.Comment(), c.comment);
    EXPECT_EQ(f.tag.URL(), c.url);
  }
}

TEST(ID3v2Read, OnlyTheFirst500BytesOfAFrameAreRead) {
  ReadFixture f;
  std::string comment(1000, 'c');
  ASSERT_TRUE(f.read(tag(3, {frame(3, "COMM", latin1(std::string("eng\0", 4) + comment)),
                             frame(3, "TIT2", latin1("After"))})));
  // Of the 500 bytes, 5 go to the encoding byte, the three letters of the language and the zero
  // that ends the empty description, which leaves 495.
  EXPECT_EQ(f.tag.Comment(), std::string(500 - 5, 'c'));
  // The next frame begins after all 1005 bytes of the comment, not after the 500 that were read.
  EXPECT_EQ(f.tag.Title(), "After");
}

// A comment with a description (iTunNORM and the like) does not replace the one without.
TEST(ID3v2Read, DescribedCommentsDoNotHideThePlainOne) {
  const std::string zero(1, '\0');
  ReadFixture f;
  ASSERT_TRUE(f.read(tag(3, {frame(3, "COMM", latin1("eng" + zero + "Mine")),
                             frame(3, "COMM", latin1("engiTunNORM" + zero + " 0000021F 00000210"))})));
  EXPECT_EQ(f.tag.Comment(), "Mine");
  // Among comments without a description the last one wins, just as with the other frames, and the
  // described one in front has no say.
  ASSERT_TRUE(f.read(tag(3, {frame(3, "COMM", latin1("engiTunNORM" + zero + " 0000021F")),
                             frame(3, "COMM", latin1("eng" + zero + "Mine")),
                             frame(3, "COMM", latin1("eng" + zero + "Later"))})));
  EXPECT_EQ(f.tag.Comment(), "Later");
  // With no plain comment in the tag a described one is shown after all, again the last.
  ASSERT_TRUE(f.read(tag(3, {frame(3, "COMM", latin1("engA" + zero + "First")),
                             frame(3, "COMM", latin1("engB" + zero + "Second"))})));
  EXPECT_EQ(f.tag.Comment(), "Second");
}

TEST(ID3v2Read, TextEncodings) {
  struct Case {
    const char* name;
    Bytes content;
    std::string expected;
  };
  // Byte 0x80 read as a euro sign means that encoding 0 is taken as Windows-1252 and not as strict
  // Latin-1. Spaces and zeros are trimmed at the ends, but a zero inside stays in the text, which
  // the explicit lengths 7 and 3 make visible. A byte order mark counts at the start alone. The
  // literal is split before "B" because the hex escape would otherwise take that letter as another
  // digit. In the last case the first two bytes of a three-byte character are dropped, as a cut at
  // 500 bytes may leave them.
  const Case cases[] = {
      {"latin1 is converted", latin1("Caf\xE9 \x80"), "Café €"},
      {"latin1 trimmed, inner zero kept", latin1(std::string(" A\0B \0\0", 7)), std::string("A\0B", 3)},
      {"utf-16 little-endian mark", text(1, "") + utf16(u"Caf\u00e9"), "Café"},
      {"utf-16 big-endian mark", text(1, "") + utf16(u"Caf\u00e9", true, true), "Café"},
      {"utf-16 without mark is little-endian", text(1, "") + utf16(u"Abc", false), "Abc"},
      {"U+00FF and U+01FF survive", text(1, "") + utf16(u"\u00ff\u01ff\u00ff"), "ÿǿÿ"},
      {"a later FF FE is a character", text(1, "") + utf16(u"A\ufffeB"), "A\xEF\xBF\xBE" "B"},
      {"surrogate pair", text(1, "") + utf16(u"\U0001F600!"), "😀!"},
      {"stops at the first zero unit", text(1, "") + utf16(u"Ab") + Bytes{0, 0} + utf16(u"Cd", false), "Ab"},
      {"utf-16 trimmed", text(1, "") + utf16(u"  Ab \t"), "Ab"},
      {"utf-16 big-endian encoding", text(2, "") + utf16(u"Кот", false, true), "Кот"},
      {"utf-8 encoding", text(3, "Кот 日本"), "Кот 日本"},
      {"utf-8 cut sequence dropped", text(3, "Ab\xE6\x97"), "Ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReadFixture f;
    ASSERT_TRUE(f.read(tag(4, {frame(4, "TIT2", c.content)})));
    EXPECT_EQ(f.tag.Title(), c.expected);
  }
}

TEST(ID3v2Read, ExtendedHeadersAreSkipped) {
  ReadFixture f;
  // Version 3: a size of 6 that leaves itself out, flags, padding size.
  const Bytes v3Extended = Bytes{0, 0, 0, 6} + Bytes{0, 0, 0, 0, 0, 0};
  // The flag 0x40 announces the extended header. Its size 6 excludes the four size bytes, so 10
  // bytes are skipped; stopping after 6 would make the walk start on zeros and end there.
  ASSERT_TRUE(f.read(tag(3, {v3Extended, frame(3, "TIT2", latin1("Three"))}, 0, 0x40)));
  EXPECT_EQ(f.tag.Title(), "Three");
  // Version 3 with a CRC: size 10.
  const Bytes v3Crc = Bytes{0, 0, 0, 10, 0x80, 0, 0, 0, 0, 0, 1, 2, 3, 4};
  // The same rule with size 10: 4 + 10 = 14 bytes lie before the first frame.
  ASSERT_TRUE(f.read(tag(3, {v3Crc, frame(3, "TIT2", latin1("Crc"))}, 0, 0x40)));
  EXPECT_EQ(f.tag.Title(), "Crc");
  // Version 4: a syncsafe size that counts itself.
  const Bytes v4Extended = syncsafe(6) + Bytes{1, 0};
  // Here 6 is the whole length, four size bytes and two more. Adding 4 as in version 2.3 would
  // land inside the identifier of the first frame.
  ASSERT_TRUE(f.read(tag(4, {v4Extended, frame(4, "TIT2", latin1("Four"))}, 0, 0x40)));
  EXPECT_EQ(f.tag.Title(), "Four");
}

TEST(ID3v2Read, UnsynchronisationIsUndone) {
  ReadFixture f;
  // Up to version 3 the whole tag behind the header, frame headers included.
  const Bytes v3Frames = frame(3, "TIT2", latin1("\xFF\xFFy")) + frame(3, "TPE1", text(1, "") + utf16(u"\u00ff\u01ff"));
  // The frames are built first and the zero bytes put in afterwards, so the frame sizes count the
  // original bytes. The reader has to take the zeros out before it walks, or it would lose its
  // place after the first frame.
  ASSERT_TRUE(f.read(tag(3, {unsynchronise(v3Frames)}, 0, 0x80)));
  EXPECT_EQ(f.tag.Title(), "ÿÿy");
  EXPECT_EQ(f.tag.Artist(), "ÿǿ");
  // Version 2 likewise.
  ASSERT_TRUE(f.read(tag(2, {unsynchronise(frame(2, "TT2", latin1("\xFF\xE0")))}, 0, 0x80)));
  // FF E0 looks like the start of an audio frame, so it is stored as FF 00 E0, and the added zero
  // must not show in the title.
  EXPECT_EQ(f.tag.Title(), "ÿà");
  // Version 4 per frame (flag 0x02, with a data length indicator), or for every frame by the
  // header flag.
  const Bytes content = text(1, "") + utf16(u"\u00ff\u01ff");
  // Flag 0x03 joins unsynchronised 0x02 and data length 0x01. The length, 7 here, is part of what
  // was unsynchronised, so the zeros come out first and the four length bytes after that. The
  // artist frame has no flag and its closing FF is kept as it is.
  ASSERT_TRUE(f.read(tag(4, {frame(4, "TIT2", unsynchronise(syncsafe(content.size()) + content), 0, 0x03),
                             frame(4, "TPE1", latin1("Plain\xFF"))})));
  EXPECT_EQ(f.tag.Title(), "ÿǿ");
  EXPECT_EQ(f.tag.Artist(), "Plainÿ");
  // The frame has no flags of its own; the 0x80 in the tag header is enough to have its content
  // restored.
  ASSERT_TRUE(f.read(tag(4, {frame(4, "TIT2", unsynchronise(content))}, 0, 0x80)));
  EXPECT_EQ(f.tag.Title(), "ÿǿ");
}

// "(n)" and the bare number n refer to a genre in every version, as the common readers take them;
// the bare keywords only in version 4.
TEST(ID3v2Read, GenreReferences) {
  // Text behind a reference takes its place, so "(17)Hard Rock" is "Hard Rock", while two bare
  // references are joined with a hyphen. A doubled parenthesis stands for one that belongs to the
  // text. Numbers beyond 191, the last genre known, stay as they were stored, and so do brackets
  // around something that is no reference. Leading zeros do no harm: "017" is 17.
  const std::tuple<int, std::string, std::string> cases[] = {
      {3, "(17)", "Rock"},          {3, "(17)Hard Rock", "Hard Rock"}, {3, "17", "Rock"},
      {3, "0", "Blues"},            {3, "101", "Speech"},              {3, "(RX)", "Remix"},
      {3, "(CR)", "Cover"},         {3, "RX", "RX"},                   {3, "Rock (live)", "Rock (live)"},
      {3, "(51)(39)", "Techno-Industrial"}, {3, "(191)", "Psybient"}, {3, "(192)", "(192)"},
      {3, "255", "255"},            {3, "((Words))", "(Words))"},      {3, "(17)((Paren)", "(Paren)"},
      {3, "(abc)", "(abc)"},        {3, "Pop", "Pop"},                 {3, "", ""},
      {2, "(17)", "Rock"},          {2, "17", "Rock"},            {2, "191", "Psybient"},
      {3, "192", "192"},            {3, "017", "Rock"},           {3, "1000", "1000"},
      {4, "17", "Rock"},            {4, "0", "Blues"},                 {4, "101", "Speech"},
      {4, "255", "255"},            {4, "RX", "Remix"},                {4, "CR", "Cover"},
      {4, "(17)", "Rock"},          {4, "Pop", "Pop"}};
  for (const auto& [version, stored, shown] : cases) {
    SCOPED_TRACE(std::to_string(version) + ": " + stored);
    ReadFixture f;
    ASSERT_TRUE(f.read(tag(version, {frame(version, version == 2 ? "TCO" : "TCON", latin1(stored))})));
    EXPECT_EQ(f.tag.Genre(), shown);
  }
  // Both neighbours of the valid range 0 to 191 give an empty name and do not read past the table.
  EXPECT_EQ(genreName(-1), "");
  EXPECT_EQ(genreName(192), "");
}

TEST(ID3v2Read, TrackTexts) {
  // The number is kept in 16 bits: 65536 becomes 0, 65537 becomes 1 and -3 becomes 65533. A dollar
  // sign introduces a hexadecimal number, so "$0C" is 12. Text that does not begin with a number
  // gives 0, and the stored text is still there to be shown.
  const std::tuple<std::string, int, std::string> cases[] = {
      {"3/12", 3, "3/12"}, {"A1", 0, "A1"},   {"65536", 0, "65536"}, {"65537", 1, "65537"},
      {" 7 ", 7, "7"},     {"$0C", 12, "$0C"}, {"-3", 65533, "-3"},  {"/5", 0, "/5"}};
  for (const auto& [stored, number, text] : cases) {
    SCOPED_TRACE(stored);
    ReadFixture f;
    ASSERT_TRUE(f.read(tag(3, {frame(3, "TRCK", latin1(stored))})));
    EXPECT_EQ(f.tag.Track(), number);
    EXPECT_EQ(f.tag.TrackText(), text);
  }
}

TEST(ID3v2Read, NewReadStartsFromScratch) {
  ReadFixture f;
  ASSERT_TRUE(f.read(tag(3, {frame(3, "TIT2", latin1("Title")), frame(3, "TCOM", latin1("Comp"))})));
  // The same reader now meets a file without a tag. Texts, version and the mark that a tag exists
  // must all be reset, or one song would show the data of another.
  ASSERT_TRUE(f.read(toBytes("no tag here")));
  EXPECT_FALSE(f.tag.Exists());
  EXPECT_EQ(f.tag.Title(), "");
  EXPECT_EQ(f.tag.Composer(), "");
  EXPECT_EQ(f.tag.TagVersion(), 0);
}

TEST(ID3v2Read, PeerCorpusFilesReadWithoutHarm) {
  // An empty file name yields the folder itself, which is then walked entry by entry.
  const std::string corpus = PEER_FILE("");
  int read = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    SCOPED_TRACE(entry.path().filename().string());
    TID3v2 tag;
    EXPECT_TRUE(tag.ReadTag(entry.path().string()));
    // Whatever a damaged header declares, the size must stay within the file, since audio is
    // looked for behind it. The cast makes both sides signed for the comparison.
    EXPECT_LE(tag.TagSize(), static_cast<std::int32_t>(entry.file_size()));
    ++read;
  }
  // The loop would also pass on a nearly empty folder, so the number of files read is checked too.
  EXPECT_GT(read, 30);
}

// The tags lame and ffmpeg wrote (ID3v2.3 and 2.4) hold what they were given.
TEST(ID3v2Read, EncodedTagsReadAsGiven) {
  struct Case {
    const char* file;
    int version;
    std::string title, artist, album, year, genre, comment;
    int track;
  };
  // An empty text or a track of 0 is a claim as well: that encoder's tag gives the reader nothing
  // for the field.
  const Case cases[] = {
      {"lame-id3v2.mp3", 3, "Title", "Artist", "Album", "2024", "Rock", "Comment", 3},
      {"ffmpeg-id3v23.mp3", 3, "Title", "Artist", "Album", "", "", "", 3},
      {"ffmpeg-id3v24.mp3", 4, "Title", "Artist", "", "2024", "Rock", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = encodedFile(c.file);
    // An empty path means the encoder could not make the file. The skip leaves the whole test, so
    // the cases after it are not run either.
    if (path.empty()) GTEST_SKIP() << "lame or ffmpeg is not installed";
    TID3v2 tag;
    ASSERT_TRUE(tag.ReadTag(path));
    EXPECT_TRUE(tag.Exists());
    EXPECT_EQ(tag.TagVersion(), c.version);
    EXPECT_EQ(tag.Title(), c.title);
    EXPECT_EQ(tag.Artist(), c.artist);
    EXPECT_EQ(tag.Album(), c.album);
    EXPECT_EQ(tag.Year(), c.year);
    EXPECT_EQ(tag.Genre(), c.genre);
    EXPECT_EQ(tag.Comment(), c.comment);
    EXPECT_EQ(tag.Track(), c.track);
  }
}

// What other readers (mutagen, and the bytes themselves) find in the real files.
TEST(ID3v2Read, PeerCorpusTagsReadAsOtherReadersDo) {
  struct Case {
    const char* file;
    std::string title, artist, album, year, genre, comment;
    int track;
  };
  // Rows with empty texts matter too: a tag is there, but nothing in it fills these fields, and
  // the reader must neither fail nor show stray bytes.
  const Case cases[] = {
      {"itunes10.mp3", "iTunes10MP3", "Artist", "Album", "2011", "Heavy Metal", "Comments", 1},
      {"extended-header.mp3", "Druids", "Excelsis", "Vo Chrieger U Drache", "2013", "Folk/Power Metal", "", 3},
      {"duplicate_id3v2.mp3", "TitleXXXX", "ArtistXXXX", "AlbumXXXX", "", "", "", 0},
      {"ape-id3v2.mp3", "Title", "", "", "", "", "", 0},
      {"id3v22-tda.mp3", "", "", "", "2010", "", "", 1},
      {"rare_frames.mp3", "", "", "", "", "Pop", "A COMMENT", 0},
      {"compressed_id3_frame.mp3", "", "", "", "", "", "", 0},
      {"w000.mp3", "", "", "", "", "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TID3v2 tag;
    ASSERT_TRUE(tag.ReadTag(PEER_FILE(c.file)));
    // Asked of all the files, so an empty title cannot come from a tag that was overlooked.
    EXPECT_TRUE(tag.Exists());
    EXPECT_EQ(tag.Title(), c.title);
    EXPECT_EQ(tag.Artist(), c.artist);
    EXPECT_EQ(tag.Album(), c.album);
    EXPECT_EQ(tag.Year(), c.year);
    EXPECT_EQ(tag.Genre(), c.genre);
    EXPECT_EQ(tag.Comment(), c.comment);
    EXPECT_EQ(tag.Track(), c.track);
  }
}

}  // namespace
