/*
 * Checks what TID3v2 leaves on disk when it saves or removes a tag, byte for byte where the layout
 * matters. Files are put together from hand-built frames and audio() in a temporary folder,
 * changed by SaveTag or RemoveTag, and then examined twice over: WrittenTag takes the raw frames
 * apart, while a fresh TID3v2 shows what a reader makes of them. The rules covered are size and
 * padding, encodings, frames carried over from older tag versions, and the bytes behind the tag
 * staying as they were. Later tests make file steps fail one after another, and the last ones run
 * the panel's save path over files of real encoders.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <tuple>

#include "panelsave.h"
#include "core/tagsave.h"
#include "formats/id3v2/id3v2.h"
#include "id3v2_builder.h"
#include "platform/files.h"
#include "encodedfiles.h"
#include "core/dispatch.h"

using namespace id3;

namespace {

// from may equal the size, which gives an empty result, but must not exceed it: the iterator would
// pass the end.
Bytes tail(const Bytes& bytes, std::size_t from) { return Bytes(bytes.begin() + from, bytes.end()); }

// A tag of exactly total bytes holding one title frame.
Bytes tagOfSize(int version, std::size_t total, unsigned char flags = 0) {
  // Version 2.2 identifiers have three letters, the later versions four.
  const Bytes title = frame(version, version == 2 ? "TT2" : "TIT2", latin1("Old"));
  // Bit 0x10 of the header flags announces a ten-byte footer behind the tag.
  const std::size_t footer = (flags & 0x10) ? 10 : 0;
  // The padding takes whatever the header, the frame and the footer leave of total. For version 3
  // and 2048 bytes the frame is 14 long (10 + encoding byte + 3 letters), so 2024 bytes of padding
  // follow. The subtraction is unsigned, so total must be at least the sum of those parts.
  Bytes out = tag(version, {title}, total - 10 - title.size() - footer, flags);
  // The stored size counts neither header nor footer, hence total - 20: a 1024-byte tag declares
  // 1004, which is 14 bytes of frame and 990 of padding.
  if (footer) out = out + Bytes{'3', 'D', 'I', 4, 0, flags} + syncsafe(total - 20);
  return out;
}

// A save reuses the old tag's space if the frames fit and the old tag is no larger than 4096
// bytes. Otherwise the tag is rebuilt, padded to 4096 bytes, or exactly as large as needed when
// that is more.
TEST(ID3v2Write, SizesPaddingAndPlace) {
  struct Case {
    const char* name;
    Bytes oldTag;
    std::size_t titleLength;  // the only frame written: 11 + length bytes
    // Counts the ten header bytes too, so the padding expected below is newTagSize - 21 -
    // titleLength.
    std::size_t newTagSize;
  };
  // The lengths sit on the borders. With 2027 letters a tag needs 10 + 11 + 2027 = 2048 bytes and
  // just fits the old one; one letter more needs 2049 and forces the rebuild. Likewise an old tag
  // of 4096 bytes stays in place, while one of 4097 is replaced by a smaller one.
  const Case cases[] = {
      {"no tag, 200 bytes needed: padded to 4096", {}, 200 - 10 - 11, 4096},
      {"2048-byte tag with room: in place", tagOfSize(3, 2048), 310 - 10 - 11, 2048},
      {"tag that fills exactly: in place", tagOfSize(3, 2048), 2048 - 10 - 11, 2048},
      {"tag one byte short: rebuilt", tagOfSize(3, 2048), 2048 - 10 - 11 + 1, 4096},
      {"10000-byte tag: rebuilt to 4096", tagOfSize(3, 10000), 100, 4096},
      {"4096-byte tag: in place", tagOfSize(3, 4096), 100, 4096},
      {"4097-byte tag: rebuilt", tagOfSize(3, 4097), 100, 4096},
      {"5000 bytes needed: exact, no padding", tagOfSize(3, 2048), 5000 - 10 - 11, 5000},
      {"2.4 tag with footer, 1024 bytes: in place without footer", tagOfSize(4, 1024, 0x10), 100, 1024},
      {"2.2 tag: in place", tagOfSize(2, 1024), 100, 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string path = folder.file("a.mp3");
    const Bytes original = c.oldTag + audio();
    writeBytes(path, original);
    TID3v2 tag;
    // The object has read nothing, so the title is its only field and TIT2 the only frame
    // expected.
    tag.SetTitle(std::string(c.titleLength, 't'));
    ASSERT_TRUE(tag.SaveTag(path));
    const Bytes saved = readBytes(path);
    const WrittenTag written(saved);
    EXPECT_EQ(written.size, c.newTagSize);
    EXPECT_EQ(written.identifiers(), std::vector<std::string>{"TIT2"});
    EXPECT_EQ(written.padding, c.newTagSize - 10 - 11 - c.titleLength);
    // The audio may have moved, so each side is cut at the end of its own tag. In the footer case
    // this also proves that the old footer's ten bytes now belong to the padding and not to the
    // audio.
    EXPECT_EQ(tail(saved, written.size), tail(original, c.oldTag.size())) << "audio changed";
    // A rebuild must not leave a working copy beside the file.
    EXPECT_EQ(folderNames(folder.path()), std::vector<std::string>{"a.mp3"});
  }
}

// A text that fits ISO-8859-1 is stored with encoding byte 0, any other as UTF-16 with encoding
// byte 1. The choice is made for each frame, so both kinds stand side by side in one tag.
TEST(ID3v2Write, FrameLayoutAndEncodings) {
  TempFolder folder;
  const std::string path = folder.file("a.mp3");
  writeBytes(path, audio());
  TID3v2 tag;
  // Outer white space is dropped when the field is set, not only on saving: Title() is checked
  // before SaveTag runs.
  tag.SetTitle("  Café \n");
  tag.SetArtist("Кот");
  tag.SetAlbum("Price €5");  // the euro sign has no ISO-8859-1 byte
  tag.SetTrack(7);
  tag.SetYear("1999");
  tag.SetGenre("Rock");
  tag.SetComment("Nice");
  // This character lies outside the 16-bit range and takes two UTF-16 units, a surrogate pair.
  tag.SetCopyright("😀");
  EXPECT_EQ(tag.Title(), "Café");
  ASSERT_TRUE(tag.SaveTag(path));
  const WrittenTag written(readBytes(path));
  const std::vector<std::string> order = {"TIT2", "TPE1", "TALB", "TRCK", "TYER", "TCON", "COMM", "TCOP"};
  EXPECT_EQ(written.identifiers(), order);
  for (const auto& frame : written.frames) EXPECT_EQ(frame.status + frame.format, 0) << frame.identifier;
  EXPECT_EQ(written.find("TIT2")->content, latin1("Caf\xE9"));
  EXPECT_EQ(written.find("TPE1")->content, text(1, "") + utf16(u"Кот"));
  EXPECT_EQ(written.find("TALB")->content, text(1, "") + utf16(u"Price €5"));
  EXPECT_EQ(written.find("TRCK")->content, latin1("7"));
  EXPECT_EQ(written.find("TCOP")->content, text(1, "") + utf16(u"\U0001F600"));
  // The comment frame byte for byte.
  const Bytes expectedComm = {0x43, 0x4F, 0x4D, 0x4D, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00,
                              0x00, 0x65, 0x6E, 0x67, 0x00, 0x4E, 0x69, 0x63, 0x65};
  // The size field above holds 9: one encoding byte, three letters of "eng", one zero that ends
  // the empty description and four letters of "Nice".
  const Bytes saved = readBytes(path);
  EXPECT_NE(std::search(saved.begin(), saved.end(), expectedComm.begin(), expectedComm.end()), saved.end());

  // A comment outside ISO-8859-1: UTF-16 with an empty description.
  tag.SetComment("Ещё");
  // Track 0 means no track, so the second save must drop the TRCK frame the first one wrote.
  tag.SetTrack(0);
  ASSERT_TRUE(tag.SaveTag(path));
  const WrittenTag again(readBytes(path));
  EXPECT_EQ(again.find("COMM")->content, (text(1, "eng") + utf16(u"") + Bytes{0, 0} + utf16(u"Ещё")));
  EXPECT_EQ(again.find("TRCK"), nullptr);

  // What is written reads back as typed.
  TID3v2 reader;
  ASSERT_TRUE(reader.ReadTag(path));
  EXPECT_EQ(reader.Title(), "Café");
  EXPECT_EQ(reader.Artist(), "Кот");
  EXPECT_EQ(reader.Album(), "Price €5");
  EXPECT_EQ(reader.Comment(), "Ещё");
  EXPECT_EQ(reader.Copyright(), "😀");
}

// Composer, encoder, language and link are written as the last read found them; the track comes
// back as the bare number. The frames that only stood in for empty ones stay as they were, and the
// recording time leaves its date behind the year.
TEST(ID3v2Write, FieldsOfTheLastReadAreWrittenBack) {
  TempFolder folder;
  const std::string path = folder.file("a.mp3");
  // A literal turned into a std::string ends at its first zero byte, so the separator is joined in
  // as a string of its own.
  const std::string zero(1, '\0');
  writeBytes(path, tag(4, {frame(4, "TIT2", latin1("Title")), frame(4, "TRCK", latin1("3/12")),
                           frame(4, "TCOM", latin1("Composer")), frame(4, "TENC", latin1("Encoder")),
                           frame(4, "TLAN", latin1("deu")), frame(4, "WXXX", latin1("Site" + zero + "http://a.b/\x80")),
                           frame(4, "TDRC", latin1("2004-05-06")), frame(4, "TOPE", latin1("Orig")),
                           frame(4, "TIT1", latin1("Group")), frame(4, "TOAL", latin1("OrigAlbum"))}) +
                       audio());
  TID3v2 tag;
  ASSERT_TRUE(tag.ReadTag(path));
  // Exists() and TagSize() describe the last read; a save must not alter them, although the tag in
  // the file is a new one.
  const auto exists = tag.Exists();
  const auto size = tag.TagSize();
  ASSERT_TRUE(tag.SaveTag(path));
  EXPECT_EQ(tag.Exists(), exists);
  EXPECT_EQ(tag.TagSize(), size);
  const WrittenTag written(readBytes(path));
  const std::vector<std::string> order = {"TIT2", "TPE1", "TALB", "TRCK", "TYER", "TCOM", "TENC", "TLAN",
                                          "WXXX", "TDAT", "TOPE", "TIT1", "TOAL"};
  EXPECT_EQ(written.identifiers(), order);
  // The panel's track is a plain number, so the total of "3/12" is not written.
  EXPECT_EQ(written.find("TRCK")->content, latin1("3"));
  EXPECT_EQ(written.find("TYER")->content, latin1("2004"));
  // TDAT is day then month in four digits: 2004-05-06 gives 0605, with the year in TYER.
  EXPECT_EQ(written.find("TDAT")->content, latin1("0605"));
  EXPECT_EQ(written.find("TPE1")->content, latin1("Orig"));
  EXPECT_EQ(written.find("TOPE")->content, latin1("Orig"));
  EXPECT_EQ(written.find("WXXX")->content, latin1("Site" + zero + "http://a.b/\x80"));
  EXPECT_EQ(written.find("TLAN")->content, latin1("deu"));
}

// A comment keeps the description of the one shown, unless that would cut the typed text short for
// the reader (a description with bytes 0x80-0x9F turns the frame into UTF-16).
TEST(ID3v2Write, TypedCommentKeepsTheShownDescriptionWhileItFits) {
  TempFolder folder;
  const std::string path = folder.file("a.mp3");
  const std::string zero(1, '\0');
  // 89 bytes, of which 0x8D and 0x90 fall in the range that forces UTF-16. There the description
  // alone takes 178 bytes, which still leaves room for "Nice" but not for the 200-letter comment
  // of the second case.
  const std::string description = "\xA2\x8D\x90 Only - www.promo.example " + std::string(60, 'p');
  std::u16string descriptionUnits;  // ISO-8859-1: each byte is its own code point
  // Without the step through unsigned char, a platform with signed char would turn 0x8D into
  // 0xFF8D.
  for (const char byte : description) descriptionUnits += static_cast<char16_t>(static_cast<unsigned char>(byte));
  // In the second case the description goes, and with it the need for UTF-16, but the language
  // "deu" stays.
  const struct {
    std::string comment;
    Bytes content;
  } cases[] = {
      {"Nice", text(1, "deu") + utf16(descriptionUnits) + Bytes{0, 0} + utf16(u"Nice")},
      {std::string(200, 'c'), latin1("deu" + zero + std::string(200, 'c'))},
  };
  for (const auto& c : cases) {
    writeBytes(path, tag(3, {frame(3, "COMM", latin1("deu" + description + zero + "Old"))}) + audio());
    TID3v2 tag;
    ASSERT_TRUE(tag.ReadTag(path));
    tag.SetComment(c.comment);
    ASSERT_TRUE(tag.SaveTag(path));
    EXPECT_EQ(WrittenTag(readBytes(path)).find("COMM")->content, c.content) << c.comment.size();
    TID3v2 reader;
    ASSERT_TRUE(reader.ReadTag(path));
    EXPECT_EQ(reader.Comment(), c.comment);
  }
}

// Of several comments and links the reader shows the last (one without a description before any
// with one); a save, whether it changes the comment or not, must leave the one it wrote shown.
TEST(ID3v2Write, TheWrittenCommentAndLinkStayTheShownOnes) {
  TempFolder folder;
  const std::string path = folder.file("a.mp3");
  const std::string zero(1, '\0');
  const struct {
    const char* name;
    int version;
    std::vector<Bytes> frames;
    // With two plain comments the later "Meins" is shown; "Mine" wins over the described comment
    // behind it because it has no description.
    std::string comment, link;  // shown before the save
  } cases[] = {
      {"two plain comments", 3,
       {frame(3, "COMM", latin1("eng" + zero + "Mine")), frame(3, "COMM", latin1("deu" + zero + "Meins"))},
       "Meins", ""},
      {"only described comments, version 2.2", 2,
       {frame(2, "COM", latin1("engmCm" + zero + "First")), frame(2, "COM", latin1("engiTuA" + zero + "Second"))},
       "Second", ""},
      {"a plain comment before a described one", 3,
       {frame(3, "COMM", latin1("eng" + zero + "Mine")), frame(3, "COMM", latin1("engiTunNORM" + zero + " 0001"))},
       "Mine", ""},
      {"two plain links", 3,
       {frame(3, "WXXX", latin1(zero + "http://a.example")), frame(3, "WXXX", latin1(zero + "http://b.example"))},
       "", "http://b.example"},
  };
  for (const auto& c : cases) {
    // The empty string stands for a save that changes only the title. The shown comment is then
    // written back from the read, and must not lose its place to one of the others.
    for (const char* typed : {"", "Changed"}) {
      SCOPED_TRACE(std::string(c.name) + (*typed ? ", comment typed" : ", title typed"));
      writeBytes(path, tag(c.version, c.frames) + audio());
      TID3v2 tag;
      ASSERT_TRUE(tag.ReadTag(path));
      // If the reader picked another comment here, the checks after the save would prove nothing,
      // so the test stops.
      ASSERT_EQ(tag.Comment(), c.comment);
      ASSERT_EQ(tag.URL(), c.link);
      tag.SetTitle("Title");
      if (*typed) tag.SetComment(typed);
      ASSERT_TRUE(tag.SaveTag(path));
      TID3v2 reader;
      ASSERT_TRUE(reader.ReadTag(path));
      EXPECT_EQ(reader.Comment(), *typed ? typed : c.comment);
      EXPECT_EQ(reader.URL(), c.link);
    }
  }
}

TEST(ID3v2Write, UnknownFramesOfVersion3AreCarriedOverAsTheyWere) {
  // The picture contains the pair FF E0, which looks like the start of an MPEG frame.
  // Unsynchronisation puts a zero between the two, so the second round fails if the save does not
  // take it out again.
  Bytes picture = latin1("image/png") + Bytes{0, 3} + toBytes("cover") + Bytes{0, 0xFF, 0xD8, 0xFF, 0xE0, 0, 0xFF};
  const Bytes apic = frame(3, "APIC", picture, 0x40, 0);
  const Bytes txxx = frame(3, "TXXX", latin1(std::string("key\0value", 9)));
  // Format bit 0x20 marks a grouped frame in version 2.3; the group byte 0x85 stands before the
  // owner text and has to travel with it.
  const Bytes grouped = frame(3, "PRIV", Bytes{0x85} + toBytes("owner") + Bytes{0, 1, 2}, 0, 0x20);
  // TDRC and COMM belong to fields of the object. It was never read, so it has no year or comment
  // to write, and the old frames are not carried over either.
  const std::vector<Bytes> oldFrames = {frame(3, "TIT2", latin1("Old")), apic, frame(3, "TDRC", latin1("2001")),
                                        txxx, frame(3, "COMM", latin1(std::string("engiTunNORM\0 0001", 17))),
                                        grouped};
  for (const unsigned char flags : {0x00, 0x80}) {
    SCOPED_TRACE(flags == 0 ? "plain" : "unsynchronised");
    TempFolder folder;
    const std::string path = folder.file("a.mp3");
    Bytes body;
    for (const Bytes& f : oldFrames) body = body + f;
    // In version 2.3 unsynchronisation covers the whole tag body, so it is applied after the
    // frames are joined and not to each one.
    const Bytes oldTag = tag(3, {flags ? unsynchronise(body) : body}, 200, flags);
    writeBytes(path, oldTag + audio());
    TID3v2 tag;
    tag.SetTitle("New");
    ASSERT_TRUE(tag.SaveTag(path));
    const Bytes saved = readBytes(path);
    const WrittenTag written(saved);
    EXPECT_EQ(written.identifiers(), (std::vector<std::string>{"TIT2", "APIC", "TXXX", "PRIV"}));
    Bytes carried;
    // Starts behind the new TIT2. The frames are put together again with their flags, so the
    // comparison covers headers as well as contents.
    for (std::size_t i = 1; i < written.frames.size(); ++i)
      carried = carried + frame(3, written.frames[i].identifier, written.frames[i].content,
                                written.frames[i].status, written.frames[i].format);
    EXPECT_EQ(carried, apic + txxx + grouped);
    EXPECT_EQ(tail(saved, written.size), audio());
  }
}

// Version 2.4 has other flag bits, another order of the extra bytes before the data and syncsafe
// frame sizes. A frame copied without translation would be misread as version 2.3.
TEST(ID3v2Write, Version4FramesAreTranslated) {
  const Bytes plain = latin1(std::string("key\0value", 9));
  const Bytes data = Bytes{0, 0xFF, 0xE0, 1};  // needs unsynchronisation
  // The format bits change as follows: grouped 0x40 to 0x20, compressed 0x08 to 0x80, encrypted
  // 0x04 to 0x40. Unsynchronised 0x02 and data length 0x01 have no counterpart, so their effect on
  // the data is undone. MCDI's 0x4D thus becomes 0xE0.
  const std::vector<Bytes> oldFrames = {
      frame(4, "TIT2", latin1("Old")),
      frame(4, "TXXX", plain, 0x30, 0),                                     // status bits move up
      frame(4, "PRIV", unsynchronise(syncsafe(4) + data), 0, 0x03),         // unsynchronised, data length
      frame(4, "GEOB", Bytes{0x90} + data, 0, 0x40),                        // grouped
      frame(4, "MCDI", Bytes{0x90, 0x81} + syncsafe(300) + data, 0, 0x4D),  // grouped, compressed, encrypted
      frame(4, "TDRL", data, 0, 0x08),                                      // compressed without length: dropped
      frame(4, "TDRC", latin1("2001")),
      frame(4, "USLT", latin1("eng") + Bytes(200, 'x')),  // syncsafe size above 127
  };
  TempFolder folder;
  const std::string path = folder.file("a.mp3");
  Bytes body;
  for (const Bytes& f : oldFrames) body = body + f;
  writeBytes(path, tag(4, {body}, 100) + audio());
  TID3v2 tag;
  tag.SetTitle("New");
  ASSERT_TRUE(tag.SaveTag(path));
  const WrittenTag written(readBytes(path));
  // Stops on a mismatch, because the checks below index the frames up to 5.
  ASSERT_EQ(written.identifiers(), (std::vector<std::string>{"TIT2", "TXXX", "PRIV", "GEOB", "MCDI", "USLT"}));
  // The status bits sit one place higher in version 2.3, so 0x30 becomes 0x60.
  EXPECT_EQ(written.frames[1], (WrittenFrame{"TXXX", 0x60, 0, plain}));
  EXPECT_EQ(written.frames[2], (WrittenFrame{"PRIV", 0, 0, data}));
  EXPECT_EQ(written.frames[3], (WrittenFrame{"GEOB", 0, 0x20, Bytes{0x90} + data}));
  Bytes compressedSize;
  // Version 2.3 wants the unpacked size first, as a plain number, then the encryption byte, then
  // the group byte. 300 is 00 00 02 2C in syncsafe form and 00 00 01 2C here. TDRL gives no such
  // size, so it has no valid version-2.3 form.
  appendBigEndian(compressedSize, 300, 4);
  EXPECT_EQ(written.frames[4], (WrittenFrame{"MCDI", 0, 0xE0, compressedSize + Bytes{0x81, 0x90} + data}));
  // The content is 204 bytes long, stored in the old frame as 00 00 01 4C. Read as a plain number
  // that would be 332 and run past the frame.
  EXPECT_EQ(written.frames[5].content, latin1("eng") + Bytes(200, 'x'));
}

// Version-2.2 frames take their version-2.3 identifiers, a picture its MIME type; frames without a
// version-2.3 form are dropped.
TEST(ID3v2Write, Version2FramesAreTranslated) {
  const std::string zero(1, '\0');
  TempFolder folder;
  const std::string path = folder.file("a.mp3");
  // A version-2.2 picture names its format with three letters, followed by the picture type, the
  // description with its terminator and the image. The third one has no terminator, so nobody can
  // tell where its image begins, and it is dropped.
  writeBytes(path, tag(2, {frame(2, "TT2", latin1("Old")), frame(2, "PIC", latin1("PNG\3" + zero + "\x89PNG")),
                           frame(2, "PIC", text(1, "JPG\4") + utf16(u"Зад") + Bytes{0, 0, 0xFF, 0xD8}),
                           frame(2, "PIC", latin1("PNG\3no end")),  // no description terminator
                           frame(2, "TXX", latin1("key" + zero + "value")), frame(2, "TCM", latin1("Comp")),
                           frame(2, "ULT", latin1("eng" + zero + "Words")), frame(2, "CRM", latin1("x")),
                           frame(2, "COM", latin1("eng" + zero + "Mine")),
                           frame(2, "COM", latin1("engiTunNORM" + zero + " 0001")),
                           frame(2, "WXX", latin1("Site" + zero + "http://a.b")), frame(2, "TT1", latin1("Group")),
                           frame(2, "TCP", latin1("1")), frame(2, "TOR", latin1("1971"))},
                   100) +
                       audio());
  TID3v2 tag;
  ASSERT_TRUE(tag.ReadTag(path));
  EXPECT_EQ(tag.Comment(), "Mine");
  ASSERT_TRUE(tag.SaveTag(path));
  const WrittenTag written(readBytes(path));
  // The original year stands in for the missing year, and stays.
  EXPECT_EQ(written.identifiers(), (std::vector<std::string>{"TIT2", "TYER", "COMM", "TCOM", "WXXX", "APIC", "APIC",
                                                             "TXXX", "USLT", "COMM", "TIT1", "TCMP", "TORY"}));
  // The comment shown comes from the object's field and stands among the known fields; the
  // iTunNORM one, checked below at index 9, is carried over as it was.
  EXPECT_EQ(written.frames[2].content, latin1("eng" + zero + "Mine"));
  EXPECT_EQ(written.frames[4].content, latin1("Site" + zero + "http://a.b"));
  EXPECT_EQ(written.frames[5].content, latin1("image/png" + zero + "\3" + zero + "\x89PNG"));
  // The MIME type is single-byte text ended by one zero even in a UTF-16 frame; only the
  // description is UTF-16 and ends with two.
  EXPECT_EQ(written.frames[6].content, (text(1, "image/jpeg") + Bytes{0, 4} + utf16(u"Зад") + Bytes{0, 0, 0xFF, 0xD8}));
  EXPECT_EQ(written.frames[7].content, latin1("key" + zero + "value"));
  EXPECT_EQ(written.frames[8].content, latin1("eng" + zero + "Words"));
  EXPECT_EQ(written.frames[9].content, latin1("engiTunNORM" + zero + " 0001"));
  EXPECT_EQ(written.frames[11].content, latin1("1"));
  EXPECT_EQ(written.frames[12].content, latin1("1971"));
}

// A genre reads back as typed: a leading "(" is escaped, so it is never taken for a reference. A bare
// number of the genre list has no escape: it reads back as its genre, as the common readers show it.
TEST(ID3v2Write, GenresReadBackAsTyped) {
  // Each row is typed, stored, shown. Exactly one "(" is added, and only to a leading one: "((x"
  // becomes "(((x", while "Rock (live)" stays. 17 and 101 come back as Rock and Speech; 192 has no
  // genre in the list and stays a number.
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {"(1)", "((1)", "(1)"},             {"((x", "(((x", "((x"},   {"101", "101", "Speech"},
      {"Rock", "Rock", "Rock"},           {"(17)Rock", "((17)Rock", "(17)Rock"},
      {"(", "((", "("},                   {"17", "17", "Rock"},     {"192", "192", "192"},
      {"Rock (live)", "Rock (live)", "Rock (live)"},                {"(RX)", "((RX)", "(RX)"},
      {"Ü (Mix)", "\xDC (Mix)", "Ü (Mix)"}};
  for (const auto& [typed, stored, shown] : cases) {
    SCOPED_TRACE(typed);
    TempFolder folder;
    const std::string path = folder.file("a.mp3");
    writeBytes(path, audio());
    TID3v2 tag;
    tag.SetGenre(typed);
    ASSERT_TRUE(tag.SaveTag(path));
    EXPECT_EQ(WrittenTag(readBytes(path)).find("TCON")->content, latin1(stored));
    TID3v2 reader;
    ASSERT_TRUE(reader.ReadTag(path));
    EXPECT_EQ(reader.Genre(), shown);
  }
}

TEST(ID3v2Write, RemoveTag) {
  // The usual sizes of both trailing structures: 128 bytes for ID3v1 and 32 for an APE footer.
  // RemoveTag must leave them alone.
  const Bytes id3v1 = toBytes("TAG") + Bytes(125, 'v');
  const Bytes ape = toBytes("APETAGEX") + Bytes(24, 1);
  struct Case {
    const char* name;
    Bytes before;
    bool removed;
    // Bytes missing from the front afterwards; 0 means the file must be unchanged.
    std::size_t cut;
  };
  // In the last case the size bytes 7F 00 00 00 declare 127 * 2097152 = 266338304 bytes, far more
  // than the file has. The call still returns true, but cuts nothing.
  const Case cases[] = {
      {"no tag", audio() + id3v1, false, 0},
      {"tag, ID3v1 and APE tag at the end", tagOfSize(3, 2048) + audio() + ape + id3v1, true, 2048},
      {"tag with footer", tagOfSize(4, 1024, 0x10) + audio(), true, 1024},
      {"declared size beyond the file: nothing cut", Bytes{'I', 'D', '3', 3, 0, 0, 0x7F, 0, 0, 0} + audio(), true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string path = folder.file("a.mp3");
    writeBytes(path, c.before);
    EXPECT_EQ(TID3v2().RemoveTag(path), c.removed);
    EXPECT_EQ(readBytes(path), tail(c.before, c.cut));
    EXPECT_EQ(folderNames(folder.path()), std::vector<std::string>{"a.mp3"});
  }
}

TEST(ID3v2Write, MissingFilesAndFolders) {
  TempFolder folder;
  TID3v2 tag;
  tag.SetTitle("x");
  // The folder itself is a path that exists without being a file that can be rewritten.
  for (const std::string& path : {folder.file("missing.mp3"), folder.path()}) {
    EXPECT_FALSE(tag.SaveTag(path));
    EXPECT_FALSE(tag.RemoveTag(path));
  }
  // Shorter than a header: cannot be rebuilt.
  const std::string tiny = folder.file("tiny.mp3");
  // Three bytes cannot hold even the ten-byte header that is looked for first.
  writeBytes(tiny, Bytes{1, 2, 3});
  EXPECT_FALSE(tag.SaveTag(tiny));
  EXPECT_EQ(readBytes(tiny), (Bytes{1, 2, 3}));
}

// Replacing a file by renaming another over it needs write permission for the folder only, so the
// file's own mode has to be respected separately. All three ways of changing a file are tried.
TEST(ID3v2Write, ReadOnlyFilesAreRefusedAndKeepTheirMode) {
  struct Case {
    const char* name;
    Bytes content;
    bool remove;
  };
  const Case cases[] = {{"rebuild", audio(), false}, {"in place", tagOfSize(3, 1024) + audio(), false},
                        {"remove", tagOfSize(3, 1024) + audio(), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string path = folder.file("a.mp3");
    writeBytes(path, c.content);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    TID3v2 tag;
    tag.SetTitle("New");
    EXPECT_FALSE(c.remove ? tag.RemoveTag(path) : tag.SaveTag(path));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type bits and keeps the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0444u);
    EXPECT_EQ(readBytes(path), c.content);
  }
}

// A file under the name older versions used for their copy may be anyone's: it stays as it is.
TEST(ID3v2Write, LeftoverOfTheOldTemporaryNameIsNotTouched) {
  TempFolder folder;
  const std::string path = folder.file("a.mp3");
  writeBytes(path, audio());
  writeBytes(path + "~", Bytes(10000, 'L'));
  TID3v2 tag;
  tag.SetTitle("New");
  ASSERT_TRUE(tag.SaveTag(path));
  // The file had no tag, so this save takes the way that rebuilds it, with a 4096-byte tag before
  // the audio.
  EXPECT_EQ(readBytes(path).size(), 4096 + audio().size());
  EXPECT_EQ(readBytes(path + "~"), Bytes(10000, 'L'));
}

// A failure at any file step leaves the file byte for byte as it was, and no "~" file behind.
TEST(ID3v2Write, FailureAtEveryStepLeavesTheFileAsItWas) {
  // The 600 bytes of padding have room for the longer title and the comment; the 5000-byte picture
  // below makes its tag larger than 4096 bytes, which rules out a save in place.
  const Bytes withRoom = tag(4, {frame(4, "TIT2", latin1("Old")), frame(4, "APIC", Bytes(300, 0xFF), 0, 0x02)}, 600);
  const Bytes crowded = tag(3, {frame(3, "TIT2", latin1("Old")), frame(3, "APIC", Bytes(5000, 'p'))});
  struct Case {
    const char* name;
    Bytes content;
    bool remove;
  };
  const Case cases[] = {{"in place", withRoom + audio(), false},
                        {"rebuild", crowded + audio(), false},
                        {"no tag", audio(), false},
                        {"remove", withRoom + audio(), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string path = folder.file("a.mp3");
    long failedSteps = 0;
    // Each round starts from a fresh file and lets a later step fail. If a save takes six steps,
    // rounds 1 to 6 must fail and round 7 meets no fault, succeeds and ends the loop.
    for (long step = 1;; ++step) {
      writeBytes(path, c.content);
      TID3v2 tag;
      tag.SetTitle("New title");
      tag.SetComment("Comment");
      // Armed just before the call under test and disarmed right after it, so that the test's own
      // file work meets no fault.
      filefaults::failAtStep(step);
      const bool done = c.remove ? tag.RemoveTag(path) : tag.SaveTag(path);
      const long taken = filefaults::stepsTaken();
      filefaults::disarm();
      EXPECT_EQ(folderNames(folder.path()), std::vector<std::string>{"a.mp3"}) << "step " << step;
      // Fewer steps than the armed one means the fault was never reached, so this was an ordinary
      // save or removal.
      if (taken < step) {
        EXPECT_TRUE(done) << "no fault, yet no success";
        EXPECT_NE(readBytes(path), c.content);
        break;
      }
      ++failedSteps;
      EXPECT_FALSE(done) << "step " << step << " failed, yet success";
      EXPECT_EQ(readBytes(path), c.content) << "step " << step;
      // Ends the test if the step count never falls behind, which would otherwise loop for ever.
      ASSERT_LT(step, 1000);
    }
    // Without this, a fault hook that counts nothing would pass: the first round would already
    // look like a clean run.
    EXPECT_GE(failedSteps, 4);
  }
}

// Real files of other encoders: a save keeps every byte behind the old tag, a removal leaves
// exactly those bytes.
void expectAudioKept(const std::vector<std::string>& sources) {
  TagDispatch dispatch;
  for (const std::string& source : sources) {
    SCOPED_TRACE(std::filesystem::path(source).filename().string());
    TempFolder folder;
    const std::string path = folder.file("a.mp3");
    const Bytes original = readBytes(source);
    writeBytes(path, original);
    ID3v2TagInfo info;
    ASSERT_TRUE(TID3v2::LoadTagHeader(path, info));
    // What must survive: everything behind the old tag, including other tags at the end of the
    // file.
    const Bytes behind = tail(original, static_cast<std::size_t>(TID3v2::FullTagSize(info)));
    const FormatRow& row = *dispatch.rowFor(path);
    audiotag texts;
    // The texts are read first and only the title is changed, so that the save does not empty the
    // other fields. The Cyrillic title also needs UTF-16.
    row.readTag(path, texts);
    texts.Title = "Новый";
    // A tag that cannot be read whole is not saved over: what could not be read would be lost.
    Tag whole;
    if (!readWholeTag(path, whole)) {
      EXPECT_FALSE(savePanelTexts(path, texts));
      EXPECT_EQ(readBytes(path), original);
      continue;
    }
    ASSERT_TRUE(savePanelTexts(path, texts));
    const Bytes after = readBytes(path);
    // The new tag may differ in size from the old one, so the cut is taken from the tag just
    // written.
    EXPECT_EQ(tail(after, WrittenTag(after).size), behind);
    row.remove(path);
    EXPECT_EQ(readBytes(path), behind);
  }
}

TEST(ID3v2Write, EncodedFilesKeepTheirAudio) {
  std::vector<std::string> sources;
  // encodedFile() gives an empty path for a file that could not be made; those are left out, and
  // the test is skipped only if none remains.
  for (const std::string& name : encodedFileNames(".mp3"))
    if (const std::string path = encodedFile(name); !path.empty()) sources.push_back(path);
  if (sources.empty()) GTEST_SKIP() << "lame and ffmpeg are not installed";
  expectAudioKept(sources);
}

TEST(ID3v2Write, PeerCorpusFilesKeepTheirAudio) {
  std::vector<std::string> sources;
  for (const auto& entry : std::filesystem::directory_iterator(PEER_FILE("")))
    if (entry.path().extension() == ".mp3") sources.push_back(entry.path().string());
  // An empty or wrong folder would otherwise pass without checking a single file.
  EXPECT_GT(sources.size(), 15u);
  expectAudioKept(sources);
}

}  // namespace
