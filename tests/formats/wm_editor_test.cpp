/*
 * Drives the ASF metadata editor against small files that the asf helpers build in a temporary
 * folder, and compares what it lists and what it saves, byte for byte. A typical test writes a
 * file, opens it through Editor, changes attributes by index on the header-info interface,
 * flushes, and then inspects the saved objects or lists them again with a new editor. Changes
 * reach the disk at Flush, so its result and the file contents are checked together. Attribute
 * indices shift after a deletion, which makes the order of edits matter. Inode numbers tell a save
 * in place from one that replaces the file.
 */
#include "formats/asf/wm_editor.h"

#include <sys/stat.h>

#include <filesystem>
#include <gtest/gtest.h>

#include "asffixture.h"
#include "testfiles.h"

namespace {

// One attribute as the interface presents it, not as it is stored. The value holds raw
// little-endian bytes, so the defaulted comparison also catches a wrong width: a BOOL of 2 bytes
// differs from one of 4. Member order matters because the tests build it with braces.
struct Listed {
  std::u16string name;
  WMT_ATTR_DATATYPE type;
  Bytes value;
  bool operator==(const Listed&) const = default;
};

// Lets a failed comparison print readable attributes. The name is narrowed one UTF-16 unit at a
// time, which is enough for the ASCII names used here; the bytes are cast to int so that they
// print as numbers rather than characters.
std::ostream& operator<<(std::ostream& out, const Listed& listed) {
  out << std::string(listed.name.begin(), listed.name.end()) << " type " << listed.type << " bytes";
  for (unsigned char byte : listed.value) out << ' ' << static_cast<int>(byte);
  return out;
}

// Reads the file-level attributes (stream 0) with two calls per index: null buffers first to learn
// the sizes, then buffers of exactly those sizes. EXPECT is used because ASSERT needs a function
// that returns void. Values over 65,535 bytes fail here, since the length is 16 bits wide; a test
// holding such a value must list it another way.
std::vector<Listed> listAttributes(IWMHeaderInfo3& info) {
  std::vector<Listed> all;
  std::uint16_t count = 0;
  EXPECT_EQ(info.GetAttributeCount(0, &count), wmOk);
  for (std::uint16_t i = 0; i < count; ++i) {
    std::uint16_t stream = 0, nameLength = 0, valueLength = 0;
    WMT_ATTR_DATATYPE type{};
    EXPECT_EQ(info.GetAttributeByIndex(i, &stream, nullptr, &nameLength, &type, nullptr, &valueLength), wmOk);
    std::u16string name(nameLength, u'x');
    Bytes value(valueLength);
    EXPECT_EQ(info.GetAttributeByIndex(i, &stream, name.data(), &nameLength, &type, value.data(), &valueLength),
              wmOk);
    // The reported name length counts the terminating null. It is checked and then dropped, so
    // that names compare equal to plain literals.
    EXPECT_EQ(name.back(), u'\0');
    name.pop_back();
    all.push_back({name, type, value});
  }
  return all;
}

// Opens a file and keeps the result in opened instead of checking it, because some tests expect
// the open to fail. The interface pointer is fetched even then, so those tests can call it on an
// editor without a file. info is a plain pointer obtained from editor and is not released here;
// use it only while this object lives.
struct Editor {
  explicit Editor(const std::string& path) {
    EXPECT_EQ(WMCreateEditor(editor), wmOk);
    opened = editor->Open(path);
    EXPECT_EQ(editor->QueryHeaderInfo3(&info), wmOk);
  }
  std::unique_ptr<IWMMetadataEditor> editor;
  IWMHeaderInfo3* info = nullptr;
  WmResult opened;
};

std::vector<Listed> attributesOf(const std::string& path) {
  Editor editor(path);
  EXPECT_EQ(editor.opened, wmOk);
  return listAttributes(*editor.info);
}

// Text values come in two forms. This one keeps the terminating null, as the attributes are
// presented and as the test files store them: "Rock" gives 10 bytes. rawText cuts the last two
// bytes and gives 8, the form handed to the editor when setting.
Bytes textValue(const std::u16string& text) { return asf::text(text); }
Bytes rawText(const std::u16string& text) {
  Bytes value = asf::text(text);
  value.resize(value.size() - 2);
  return value;
}

// Sets a string attribute as the save does: UTF-16 without a terminating null.
WmResult setText(IWMHeaderInfo3& info, std::uint16_t index, const std::u16string& text) {
  const Bytes value = rawText(text);
  return info.ModifyAttribute(0, index, WMT_TYPE_STRING, 0, value.data(), static_cast<std::uint32_t>(value.size()));
}

// Adds a file-level attribute (stream 0, language 0) and discards the new index. The length
// parameter is 32 bits wide, so values beyond 64 KiB can be added although the short read call
// cannot return them.
WmResult addValue(IWMHeaderInfo3& info, const char16_t* name, WMT_ATTR_DATATYPE type, const Bytes& value) {
  std::uint16_t index = 0;
  return info.AddAttribute(0, name, &index, type, 0, value.data(), static_cast<std::uint32_t>(value.size()));
}

// The inode survives a write in place but changes when another file is put under the same name,
// which is how the padding tests tell the two ways of saving apart.
ino_t inodeOf(const std::string& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_ino;
}

// Computed attributes of asf::fileProperties() defaults, for a file of the given size.
std::vector<Listed> computed(std::uint64_t fileSize, bool isProtected = false, std::uint64_t duration = 30'000'000,
                             std::uint32_t bitrate = 64'000) {
  // The order is part of the expectation: these four follow the stored attributes, with FileSize
  // next to last. Duration is in units of 100 ns, so the default of 30,000,000 is 3 seconds.
  // Is_Protected is a BOOL and takes 4 bytes.
  return {{u"Duration", WMT_TYPE_QWORD, asf::number(duration, 8)},
          {u"Bitrate", WMT_TYPE_DWORD, asf::number(bitrate, 4)},
          {u"FileSize", WMT_TYPE_QWORD, asf::number(fileSize, 8)},
          {u"Is_Protected", WMT_TYPE_BOOL, asf::number(isProtected ? 1 : 0, 4)}};
}

template <typename T>
std::vector<T> joined(std::vector<T> first, const std::vector<T>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

}  // namespace

// Puts the extended content description before the content description in the file, while the
// listing is expected the other way round: the order of presentation follows the kind of object,
// not its position. Library records start with language and stream, so "Stream3" belongs to stream
// 3 and is left out, while "Flag", with language 1 and stream 0, is listed.
TEST(WmEditor, PresentsTheFileLevelAttributesOfEveryObject) {
  TempFolder folder;
  const std::string path = folder.file("a.wma");
  const Bytes file = asf::file(
      {asf::fileProperties(50'000'000, 1500, 128'000),
       asf::extendedContent({{u"WM/AlbumTitle", asf::String, textValue(u"Album")},
                             {u"WM/TrackNumber", asf::Dword, asf::number(7, 4)},
                             {u"IsVBR", asf::Bool, asf::number(1, 4)},
                             {u"WM/Odd", 9, {1, 2, 3}}}),
       asf::contentDescription(u"Title", u"", u"", u"Description"),
       asf::headerExtension({asf::metadataLibrary({{0, 0, u"WM/Picture", asf::Binary, Bytes(70'000, 9)},
                                                   {0, 3, u"Stream3", asf::String, textValue(u"x")},
                                                   {1, 0, u"Flag", asf::Bool, asf::number(1, 2)},
                                                   {0, 0, u"Id", asf::Guid, Bytes(16, 5)}})}),
       asf::object(asf::id::contentEncryption, Bytes(20, 0))});
  writeBytes(path, file);

  Editor editor(path);
  ASSERT_EQ(editor.opened, wmOk);
  std::uint16_t count = 0;
  ASSERT_EQ(editor.info->GetAttributeCount(0, &count), wmOk);
  // Content description (only its fields with text), extended content description, the library's
  // stream-0 records, then the computed ones; the 70 000-byte picture cannot be read.
  ASSERT_EQ(count, 2 + 4 + 3 + 4);
  std::vector<Listed> listed;
  for (std::uint16_t i = 0; i < count; ++i) {
    // Index 6 is the picture: two content description fields and four extended descriptors take 0
    // to 5, and the first library record follows. Its 70,000 bytes exceed a 16-bit length, so this
    // loop stands in for listAttributes, which would report a failure there.
    if (i == 6) continue;
    std::uint16_t stream = 0, nameLength = 0, valueLength = 0;
    WMT_ATTR_DATATYPE type{};
    ASSERT_EQ(editor.info->GetAttributeByIndex(i, &stream, nullptr, &nameLength, &type, nullptr, &valueLength), wmOk);
    std::u16string name(nameLength, u'x');
    Bytes value(valueLength);
    ASSERT_EQ(editor.info->GetAttributeByIndex(i, &stream, name.data(), &nameLength, &type, value.data(),
                                               &valueLength), wmOk);
    name.pop_back();
    listed.push_back({name, type, value});
  }
  std::uint16_t stream = 0, nameLength = 0, valueLength = 0;
  WMT_ATTR_DATATYPE type{};
  // Even the size query with null buffers fails for the picture, because the size itself cannot be
  // returned in 16 bits. The attribute still counts and keeps its index.
  EXPECT_EQ(editor.info->GetAttributeByIndex(6, &stream, nullptr, &nameLength, &type, nullptr, &valueLength),
            wmErrorBufferTooSmall);

  // Type 9 is presented as BINARY with its bytes unchanged. The duration is the play time less the
  // preroll, which is in milliseconds: 50,000,000 - 1500 * 10,000 = 35,000,000, or 3.5 seconds.
  // Is_Protected is true because the header holds a content encryption object.
  const std::vector<Listed> expected = joined<Listed>(
      {{u"Title", WMT_TYPE_STRING, textValue(u"Title")},
       {u"Description", WMT_TYPE_STRING, textValue(u"Description")},
       {u"WM/AlbumTitle", WMT_TYPE_STRING, textValue(u"Album")},
       {u"WM/TrackNumber", WMT_TYPE_DWORD, asf::number(7, 4)},
       {u"IsVBR", WMT_TYPE_BOOL, asf::number(1, 4)},
       {u"WM/Odd", WMT_TYPE_BINARY, {1, 2, 3}},
       {u"Flag", WMT_TYPE_BOOL, asf::number(1, 4)},  // 16 bits in the library, presented in 32
       {u"Id", WMT_TYPE_GUID, Bytes(16, 5)}},
      computed(file.size(), true, 50'000'000 - 1500 * 10'000, 128'000));
  EXPECT_EQ(listed, expected);
  // A stream without listed attributes gives a count of 0 and success. count still held 13, so the
  // 0 must have been written by this call.
  EXPECT_EQ(editor.info->GetAttributeCount(1, &count), wmOk);
  EXPECT_EQ(count, 0);
}

// Stores two names that differ only in case, with a name of 255 characters between them. The long
// name tests the limit of the name buffer; the pair tests the lookup by name, which must return
// both indices in ascending order.
TEST(WmEditor, BuffersFollowTheTwoCallProtocol) {
  TempFolder folder;
  const std::string path = folder.file("a.wma");
  const std::u16string longName(255, u'N');
  writeBytes(path, asf::file({asf::fileProperties(),
                              asf::extendedContent({{u"WM/Genre", asf::String, textValue(u"Rock")},
                                                    {longName, asf::String, textValue(u"v")},
                                                    {u"wm/genre", asf::String, textValue(u"Pop")}})}));
  Editor editor(path);
  ASSERT_EQ(editor.opened, wmOk);
  IWMHeaderInfo3& info = *editor.info;

  std::uint16_t stream = 0, nameLength = 0, valueLength = 0;
  WMT_ATTR_DATATYPE type{};
  ASSERT_EQ(info.GetAttributeByIndex(0, &stream, nullptr, &nameLength, &type, nullptr, &valueLength), wmOk);
  EXPECT_EQ(nameLength, 9);  // "WM/Genre" and its null
  // Name lengths count characters, value lengths count bytes: "Rock" and its null are 5
  // characters, so 10 bytes.
  EXPECT_EQ(valueLength, 10);
  EXPECT_EQ(type, WMT_TYPE_STRING);
  char16_t name[255];
  std::uint8_t value[16];
  // One character short of the 9 needed. The failing call writes the required length back, so
  // nameLength is 9 again for the next call and only the value buffer is then too small.
  nameLength = 8;
  EXPECT_EQ(info.GetAttributeByIndex(0, &stream, name, &nameLength, &type, value, &valueLength), wmErrorBufferTooSmall);
  EXPECT_EQ(nameLength, 9);
  valueLength = 9;
  EXPECT_EQ(info.GetAttributeByIndex(0, &stream, name, &nameLength, &type, value, &valueLength), wmErrorBufferTooSmall);
  EXPECT_EQ(valueLength, 10);
  // A name of 255 characters does not fit a buffer of 255.
  nameLength = 255;
  // The failed calls changed the lengths, so the real capacity is set again. The value fits
  // easily, which leaves the name as the only cause: 255 characters and the null need 256.
  valueLength = sizeof value;
  EXPECT_EQ(info.GetAttributeByIndex(1, &stream, name, &nameLength, &type, value, &valueLength), wmErrorBufferTooSmall);
  // The stream number is passed by pointer and read on entry; file-level attributes need 0. It is
  // put back to 0 below, so that the index of 99 is the only wrong argument there.
  stream = 1;
  EXPECT_EQ(info.GetAttributeByIndex(0, &stream, nullptr, &nameLength, &type, nullptr, &valueLength),
            wmErrorInvalidArgument);
  stream = 0;
  EXPECT_EQ(info.GetAttributeByIndex(99, &stream, nullptr, &nameLength, &type, nullptr, &valueLength),
            wmErrorInvalidArgument);

  // Indices: count first, then the buffer; names compare without regard to case.
  std::uint16_t count = 0;
  ASSERT_EQ(info.GetAttributeIndices(wmAnyStream, u"WM/GENRE", nullptr, nullptr, &count), wmOk);
  EXPECT_EQ(count, 2);
  std::uint16_t indices[2] = {};
  // On entry count is the capacity of the indices array, on return the number of matches. It must
  // therefore be set before a call that passes a buffer.
  count = 1;
  EXPECT_EQ(info.GetAttributeIndices(wmAnyStream, u"WM/GENRE", nullptr, indices, &count), wmErrorBufferTooSmall);
  count = 2;
  ASSERT_EQ(info.GetAttributeIndices(0, u"WM/GENRE", nullptr, indices, &count), wmOk);
  EXPECT_EQ(indices[0], 0);
  EXPECT_EQ(indices[1], 2);
  // The language filter is optional: null accepts any language, as the calls above show, while
  // language 1 matches neither genre. No match is a success with a count of 0, the same as for a
  // missing name.
  const std::uint16_t otherLanguage = 1;
  EXPECT_EQ(info.GetAttributeIndices(wmAnyStream, u"WM/Genre", &otherLanguage, nullptr, &count), wmOk);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(info.GetAttributeIndices(wmAnyStream, u"Missing", nullptr, nullptr, &count), wmOk);
  EXPECT_EQ(count, 0);

  // Closing leaves the editor and its info pointer usable as objects. Later calls through either
  // one report wmErrorNotOpen.
  IWMMetadataEditor& closed = *editor.editor;
  closed.Close();
  EXPECT_EQ(info.GetAttributeCount(0, &count), wmErrorNotOpen);
  EXPECT_EQ(closed.Flush(), wmErrorNotOpen);
}

// The Ex call gives the language and reads values of any size, which the 16-bit call cannot.
TEST(WmEditor, TheExCallReadsLanguagesAndValuesBeyond64KiB) {
  // The lyrics record has language 3 and the big one language 0, so the two reads can tell a
  // returned language from a constant.
  TempFolder folder;
  const std::string path = folder.file("a.wma");
  const Bytes big(70'000, 'b');
  writeBytes(path, asf::file({asf::fileProperties(),
                              asf::headerExtension({asf::metadataLibrary(
                                  {{3, 0, u"WM/Lyrics", asf::String, textValue(u"la")},
                                   {0, 0, u"WM/Big", asf::Binary, big}})})}));
  Editor editor(path);
  ASSERT_EQ(editor.opened, wmOk);
  IWMHeaderInfo3& info = *editor.info;
  // language starts at 9 so that the 0 expected from the first Ex call proves that it was written.
  std::uint16_t stream = 0, nameLength = 0, language = 9, shortLength = 0;
  std::uint32_t valueLength = 0;
  WMT_ATTR_DATATYPE type{};
  EXPECT_EQ(info.GetAttributeByIndex(1, &stream, nullptr, &nameLength, &type, nullptr, &shortLength),
            wmErrorBufferTooSmall);
  ASSERT_EQ(info.GetAttributeByIndexEx(0, 1, nullptr, &nameLength, &type, &language, nullptr, &valueLength), wmOk);
  EXPECT_EQ(nameLength, 7);
  EXPECT_EQ(valueLength, big.size());
  EXPECT_EQ(type, WMT_TYPE_BINARY);
  EXPECT_EQ(language, 0);
  std::u16string name(nameLength, u'x');
  // One byte too small on purpose. The failing call must report the full 70,000 again, and the
  // resize and retry below rely on that number.
  Bytes value(valueLength - 1);
  valueLength = static_cast<std::uint32_t>(value.size());
  EXPECT_EQ(info.GetAttributeByIndexEx(0, 1, name.data(), &nameLength, &type, &language, value.data(), &valueLength),
            wmErrorBufferTooSmall);
  EXPECT_EQ(valueLength, big.size());
  value.resize(valueLength);
  ASSERT_EQ(info.GetAttributeByIndexEx(0, 1, name.data(), &nameLength, &type, &language, value.data(), &valueLength),
            wmOk);
  EXPECT_EQ(name, std::u16string(u"WM/Big") + u'\0');
  EXPECT_EQ(value, big);
  ASSERT_EQ(info.GetAttributeByIndexEx(0, 0, nullptr, &nameLength, &type, &language, nullptr, &valueLength), wmOk);
  EXPECT_EQ(language, 3);
  EXPECT_EQ(info.GetAttributeByIndexEx(1, 0, nullptr, &nameLength, &type, &language, nullptr, &valueLength),
            wmErrorInvalidArgument);
  EXPECT_EQ(info.GetAttributeByIndexEx(0, 99, nullptr, &nameLength, &type, &language, nullptr, &valueLength),
            wmErrorInvalidArgument);
}

// Makes only changes that must be refused, then flushes. The flush succeeds and the file keeps its
// exact bytes, so a refused call must leave no pending change behind.
TEST(WmEditor, ChangesAreRefusedForComputedAttributesAndWrongValues) {
  TempFolder folder;
  const std::string path = folder.file("a.wma");
  writeBytes(path, asf::typicalFile());
  Editor editor(path);
  IWMHeaderInfo3& info = *editor.info;
  const std::uint8_t four[4] = {1, 0, 0, 0};
  std::uint16_t index = 0;
  std::uint16_t count = 1;
  ASSERT_EQ(info.GetAttributeIndices(wmAnyStream, u"Duration", nullptr, &index, &count), wmOk);
  EXPECT_EQ(info.ModifyAttribute(0, index, WMT_TYPE_QWORD, 0, four, 4), wmErrorReadOnlyAttribute);
  EXPECT_EQ(info.DeleteAttribute(0, index), wmErrorReadOnlyAttribute);
  // A computed name cannot be added as a stored attribute, in whatever case it is written. Only a
  // failure is required here, not a particular code.
  EXPECT_LT(info.AddAttribute(0, u"duration", &index, WMT_TYPE_STRING, 0, four, 4), 0);
  // A DWORD needs exactly 4 bytes, so a length of 3 is refused. The calls after it each spoil one
  // other argument: an empty name, a type of 7, a stream other than 0, and an index past the end.
  EXPECT_EQ(info.AddAttribute(0, u"X", &index, WMT_TYPE_DWORD, 0, four, 3), wmErrorInvalidArgument);
  EXPECT_EQ(info.AddAttribute(0, u"", &index, WMT_TYPE_STRING, 0, four, 4), wmErrorInvalidArgument);
  EXPECT_EQ(info.AddAttribute(0, u"X", &index, static_cast<WMT_ATTR_DATATYPE>(7), 0, four, 4),
            wmErrorInvalidArgument);
  EXPECT_EQ(info.AddAttribute(1, u"X", &index, WMT_TYPE_DWORD, 0, four, 4), wmErrorInvalidArgument);
  EXPECT_EQ(info.DeleteAttribute(0, 500), wmErrorInvalidArgument);
  EXPECT_EQ(editor.editor->Flush(), wmOk);
  EXPECT_EQ(readBytes(path), asf::typicalFile());
}

// Surrounds the edited objects with an unknown object and a header extension holding another
// unknown one. Both must come through a save byte for byte, although the header grows and the
// objects after the content description move.
TEST(WmEditor, FlushRewritesOnlyTheObjectsThatHoldChanges) {
  TempFolder folder;
  const std::string path = folder.file("a.wma");
  const Bytes unknown = asf::object("01234567-89AB-CDEF-0123-456789ABCDEF", Bytes(33, 0x5A));
  const Bytes extension = asf::headerExtension({asf::object("11111111-2222-3333-4444-555555555555", Bytes(8, 1))});
  const Bytes original = asf::file({asf::fileProperties(), unknown, asf::contentDescription(u"Old title", u"Artist"),
                                    asf::extendedContent({{u"WM/Genre", asf::String, textValue(u"Rock")},
                                                          {u"WM/Year", asf::String, textValue(u"1999")}}),
                                    extension});
  writeBytes(path, original);
  {
    Editor editor(path);
    IWMHeaderInfo3& info = *editor.info;
    // The listing starts as Title 0, Author 1, WM/Genre 2, WM/Year 3. Deleting index 1 moves the
    // genre down, which is why the next call sets "Jazz" at 1 and not at 2.
    ASSERT_EQ(setText(info, 0, u"A much longer new title"), wmOk);
    ASSERT_EQ(info.DeleteAttribute(0, 1), wmOk);  // Author
    ASSERT_EQ(setText(info, 1, u"Jazz"), wmOk);
    ASSERT_EQ(addValue(info, u"WM/URL", WMT_TYPE_STRING, rawText(u"http://x")), wmOk);
    ASSERT_EQ(addValue(info, u"Copyright", WMT_TYPE_STRING, rawText(u"http://x")), wmOk);
    ASSERT_EQ(editor.editor->Flush(), wmOk);
    // The editor reads the file again: its attributes are those of the new file.
    EXPECT_EQ(listAttributes(info).front(), (Listed{u"Title", WMT_TYPE_STRING, textValue(u"A much longer new title")}));
  }
  const Bytes saved = readBytes(path);
  EXPECT_EQ(asf::body(saved), asf::body(original));
  EXPECT_EQ(asf::findObject(saved, "01234567-89AB-CDEF-0123-456789ABCDEF"), unknown);
  EXPECT_EQ(asf::findObject(saved, asf::id::headerExtension), extension);
  EXPECT_EQ(asf::findObject(saved, asf::id::contentDescription),
            asf::contentDescription(u"A much longer new title", u"", u"http://x"));
  // The header grew past its size: rewritten with room for the next changes.
  EXPECT_EQ(asf::objectKinds(saved).size(), asf::objectKinds(original).size() + 1);
  // The size of 1024 covers the whole padding object, its 24-byte head included. The original had
  // no padding, so this is the one extra object counted above.
  EXPECT_EQ(asf::findObject(saved, asf::id::padding), asf::paddingObject(1024));
  EXPECT_EQ(attributesOf(path),
            joined<Listed>({{u"Title", WMT_TYPE_STRING, textValue(u"A much longer new title")},
                            {u"Copyright", WMT_TYPE_STRING, textValue(u"http://x")},
                            {u"WM/Genre", WMT_TYPE_STRING, textValue(u"Jazz")},
                            {u"WM/Year", WMT_TYPE_STRING, textValue(u"1999")},
                            {u"WM/URL", WMT_TYPE_STRING, textValue(u"http://x")}},
                           computed(saved.size())));
}

// Takes one file through three saves in a row: a title that fits the padding, one that does not,
// and a much shorter one. Each step starts from the padding the previous one left, so the expected
// numbers depend on the order.
TEST(WmEditor, PaddingAbsorbsTheChangeInPlaceAndAGrowingHeaderIsReplaced) {
  TempFolder folder;
  const std::string path = folder.file("a.wma");
  const Bytes original = asf::typicalFile();
  writeBytes(path, original);
  const ino_t inode = inodeOf(path);
  // Opens a new editor for each change, so the room available is read from the file and not
  // remembered from the last save.
  const auto setTitle = [&](const std::u16string& title) {
    Editor editor(path);
    EXPECT_EQ(setText(*editor.info, 0, title), wmOk);
    EXPECT_EQ(editor.editor->Flush(), wmOk);
  };

  // "Title" takes 12 bytes; 60 characters take 122: the padding of 200 keeps 90.
  setTitle(std::u16string(60, u'T'));
  Bytes saved = readBytes(path);
  EXPECT_EQ(saved.size(), original.size());
  EXPECT_EQ(inodeOf(path), inode);
  EXPECT_EQ(asf::findObject(saved, asf::id::padding).size(), 90u);
  EXPECT_EQ(asf::body(saved), asf::body(original));

  // 200 characters need 280 bytes more than that: the file is replaced, and its padding of 90 bytes
  // gives way to a fresh one of 1 KiB.
  setTitle(std::u16string(200, u'T'));
  saved = readBytes(path);
  EXPECT_NE(inodeOf(path), inode);
  EXPECT_EQ(saved.size(), original.size() + 280 - 90 + 1024);
  EXPECT_EQ(asf::findObject(saved, asf::id::padding).size(), 1024u);
  EXPECT_EQ(asf::body(saved), asf::body(original));
  const std::vector<Listed> attributes = attributesOf(path);
  // FileSize stands next to last, before Is_Protected. It must give the size after the
  // replacement, not the size from before the title grew.
  EXPECT_EQ(attributes[attributes.size() - 2], computed(saved.size())[2]);  // FileSize

  // Shrinking leaves room for a larger padding: in place again.
  const ino_t replaced = inodeOf(path);
  // "T" and its null take 4 bytes where 200 characters took 402, so 398 bytes come free and the
  // padding grows from 1024 to 1422. The file is not made shorter.
  setTitle(u"T");
  EXPECT_EQ(readBytes(path).size(), saved.size());
  EXPECT_EQ(inodeOf(path), replaced);
  EXPECT_EQ(asf::findObject(readBytes(path), asf::id::padding).size(), 1024u + 398);
  EXPECT_EQ(attributesOf(path).front(), (Listed{u"Title", WMT_TYPE_STRING, textValue(u"T")}));
}

TEST(WmEditor, PaddingInsideTheHeaderExtensionIsUsedBeforeTheHeaderGrows) {
  // As the common Windows encoder writes it: no padding at the top, 4 KB inside the header extension.
  const Bytes library = asf::metadataLibrary({{0, 0, u"WM/Lyrics", asf::String, asf::text(u"Words")}});
  // Builds the same header with a chosen amount of padding inside the header extension. Further
  // objects go after the extension at the top level, which is how the last part adds padding there
  // as well.
  const auto fileWith = [&](std::size_t extensionPadding, std::vector<Bytes> more) {
    std::vector<Bytes> objects = {asf::fileProperties(), asf::contentDescription(u"Title", u"Artist"),
                                  asf::headerExtension({library, asf::paddingObject(extensionPadding)})};
    objects.insert(objects.end(), more.begin(), more.end());
    return asf::file(objects);
  };
  TempFolder folder;
  const std::string path = folder.file("a.wma");
  const Bytes original = fileWith(4096, {});
  writeBytes(path, original);
  const ino_t inode = inodeOf(path);
  const auto setTitle = [&](const std::u16string& title) {
    Editor editor(path);
    EXPECT_EQ(setText(*editor.info, 0, title), wmOk);
    EXPECT_EQ(editor.editor->Flush(), wmOk);
  };

  // 60 characters take 110 bytes more than "Title": in place, the padding inside gives them.
  setTitle(std::u16string(60, u'T'));
  Bytes saved = readBytes(path);
  EXPECT_EQ(inodeOf(path), inode);
  EXPECT_EQ(saved.size(), original.size());
  EXPECT_EQ(asf::findObject(saved, asf::id::headerExtension),
            asf::headerExtension({library, asf::paddingObject(4096 - 110)}));
  EXPECT_EQ(asf::objectKinds(saved), asf::objectKinds(original));
  EXPECT_EQ(asf::body(saved), asf::body(original));

  // 3000 characters outgrow it: the header grows, with fresh padding of 1 KiB where the old one was.
  setTitle(std::u16string(3000, u'T'));
  saved = readBytes(path);
  // Counted from the original: 3001 characters of 2 bytes take 6002, which is 5990 more than the
  // 12 of "Title". The inner padding of 4096 is used up and a fresh 1024 is added, so the file
  // grows by 2918 bytes.
  EXPECT_EQ(saved.size(), original.size() + 5990 - 4096 + 1024);
  EXPECT_EQ(asf::findObject(saved, asf::id::headerExtension), asf::headerExtension({library, asf::paddingObject(1024)}));
  EXPECT_EQ(asf::body(saved), asf::body(original));
  EXPECT_EQ(attributesOf(path).front(), (Listed{u"Title", WMT_TYPE_STRING, textValue(std::u16string(3000, u'T'))}));

  // Beside top-level padding, the room gathers at the top and the header extension keeps none.
  writeBytes(path, fileWith(500, {asf::paddingObject(200)}));
  setTitle(std::u16string(60, u'T'));
  saved = readBytes(path);
  // The total stays the same because the room only moves: 200 at the top plus 500 from the
  // extension, less the 110 the title needs, leaves 590. The padding object inside the extension
  // goes completely, head included.
  EXPECT_EQ(saved.size(), fileWith(500, {asf::paddingObject(200)}).size());
  EXPECT_EQ(asf::findObject(saved, asf::id::headerExtension), asf::headerExtension({library}));
  EXPECT_EQ(asf::findObject(saved, asf::id::padding).size(), 200u + 500 - 110);
}

// Covers two edits that must not make the file larger. Setting a value to what it already is
// leaves the bytes as they were, and emptying the content description removes that object within
// the same file size.
TEST(WmEditor, UnchangedValuesAndEmptyDescriptionsAreHandledWithoutNeedlessWrites) {
  TempFolder folder;
  const std::string path = folder.file("a.wma");
  const Bytes original = asf::typicalFile();
  writeBytes(path, original);
  {
    Editor editor(path);
    ASSERT_EQ(setText(*editor.info, 0, u"Title"), wmOk);
    ASSERT_EQ(editor.editor->Flush(), wmOk);
  }
  EXPECT_EQ(readBytes(path), original);
  {
    // Deleting both fields of the content description drops the object.
    Editor editor(path);
    // The higher index goes first. Deleting the title first would move the author from 1 to 0, and
    // the second call would then hit another attribute.
    ASSERT_EQ(editor.info->DeleteAttribute(0, 1), wmOk);
    ASSERT_EQ(editor.info->DeleteAttribute(0, 0), wmOk);
    ASSERT_EQ(editor.editor->Flush(), wmOk);
  }
  const Bytes saved = readBytes(path);
  EXPECT_TRUE(asf::findObject(saved, asf::id::contentDescription).empty());
  EXPECT_EQ(asf::objectKinds(saved).size(), asf::objectKinds(original).size() - 1);
  // The bytes of the dropped object go into the padding already present. That is why the size is
  // unchanged and the header has one object less, with no second padding object.
  EXPECT_EQ(saved.size(), original.size());
  EXPECT_EQ(asf::body(saved), asf::body(original));
}

// Found by fuzzing: a stored text with bytes after its terminator, set to the same text, kept
// presenting the old bytes.
TEST(WmEditor, TheSameTextOverBytesAfterItsTerminatorIsPresentedAsSetWithoutAWrite) {
  TempFolder folder;
  const std::string path = folder.file("a.wma");
  Bytes trailing = asf::text(u"Title");
  // The stored value becomes 18 bytes: "Title" and its null, then "xy" and another null. Setting
  // "Title" gives the same text up to the first null, so the listing must shorten to 12 bytes
  // while the file keeps all 18.
  trailing.insert(trailing.end(), {'x', 0, 'y', 0, 0, 0});
  const Bytes original = asf::file({asf::fileProperties(), asf::extendedContent({{u"WM/Mood", asf::String, trailing}})});
  writeBytes(path, original);
  Editor editor(path);
  ASSERT_EQ(setText(*editor.info, 0, u"Title"), wmOk);
  EXPECT_EQ(listAttributes(*editor.info).front(), (Listed{u"WM/Mood", WMT_TYPE_STRING, textValue(u"Title")}));
  ASSERT_EQ(editor.editor->Flush(), wmOk);
  EXPECT_EQ(readBytes(path), original);
}

// Changes a library that also holds a record for stream 2. That record is not listed, so it takes
// no index, yet it must survive the rewrite.
TEST(WmEditor, LibraryRecordsAreRewrittenInTheLibrary) {
  TempFolder folder;
  const std::string path = folder.file("a.wma");
  const Bytes original = asf::file(
      {asf::fileProperties(), asf::headerExtension({asf::metadataLibrary(
                                  {{0, 0, u"WM/Lyrics", asf::String, textValue(u"la la")},
                                   {0, 2, u"Stream2", asf::Bool, asf::number(1, 2)},
                                   {0, 0, u"Flag", asf::Bool, asf::number(1, 2)}})})});
  writeBytes(path, original);
  const Bytes big(70'000, 'a');
  {
    Editor editor(path);
    ASSERT_EQ(setText(*editor.info, 0, u"new words"), wmOk);
    // Too long for the extended content description: it goes to the library.
    ASSERT_EQ(addValue(*editor.info, u"WM/Big", WMT_TYPE_BINARY, big), wmOk);
    ASSERT_EQ(editor.editor->Flush(), wmOk);
  }
  const Bytes saved = readBytes(path);
  // After the rewrite the stream-2 record comes first, then the file-level records in listing
  // order with the new one last. "Flag" is still stored in 2 bytes although it is presented in 4.
  EXPECT_EQ(asf::findObject(saved, asf::id::headerExtension),
            asf::headerExtension({asf::metadataLibrary({{0, 2, u"Stream2", asf::Bool, asf::number(1, 2)},
                                                        {0, 0, u"WM/Lyrics", asf::String, textValue(u"new words")},
                                                        {0, 0, u"Flag", asf::Bool, asf::number(1, 2)},
                                                        {0, 0, u"WM/Big", asf::Binary, big}})}));
  EXPECT_EQ(asf::body(saved), asf::body(original));

  // A file without a header extension gets one when the library is needed.
  writeBytes(path, asf::typicalFile());
  {
    Editor editor(path);
    // A GUID value has no type in the extended content description, so even 16 bytes need the
    // library.
    ASSERT_EQ(addValue(*editor.info, u"WM/Id", WMT_TYPE_GUID, Bytes(16, 'a')), wmOk);
    ASSERT_EQ(editor.editor->Flush(), wmOk);
  }
  EXPECT_EQ(asf::findObject(readBytes(path), asf::id::headerExtension),
            asf::headerExtension({asf::metadataLibrary({{0, 0, u"WM/Id", asf::Guid, Bytes(16, 'a')}})}));
}

// Damages one field at a time in a valid file. Each case must fail to open, leave the later calls
// failing as well, and keep the file unchanged.
TEST(WmEditor, MalformedHeadersAreRefusedWithoutReadingPastThem) {
  const Bytes good = asf::typicalFile();
  // Returns a copy of the good file with a little-endian number written over it: 0x7000 in 2 bytes
  // puts 00 at the offset and 70 after it. The good bytes stay intact for the next case.
  const auto withNumber = [&](std::size_t at, std::uint64_t value, int byteCount) {
    Bytes bytes = good;
    for (int i = 0; i < byteCount; ++i) bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
    return bytes;
  };
  // The ASF header object starts with 30 bytes of its own, and the first object follows. An object
  // begins with a 16-byte GUID and then its 8-byte size, so firstSize points at the size of the
  // file properties.
  const std::size_t firstObject = 30, firstSize = firstObject + 16;
  const std::size_t description = 30 + 104;  // after the file properties
  // Depends on the object order in asf::typicalFile(): file properties, content description,
  // extended content description. Past the 24-byte object head come the title length in the
  // former, and in the latter the descriptor count, with the first name length 2 bytes on.
  const std::size_t extended = description + asf::contentDescription(u"Title", u"Artist").size();
  const Bytes libraryFile = asf::file({asf::fileProperties(), asf::headerExtension({asf::metadataLibrary(
                                                                  {{0, 0, u"X", asf::String, textValue(u"y")}})})});
  // The header extension has 46 bytes before its nested objects: the 24-byte head, a GUID of 16, 2
  // more bytes, and the 4-byte data size at offset 42.
  const std::size_t extension = 30 + 104, library = extension + 46;
  Bytes libraryPastEnd = libraryFile;
  // Skips the library's head (24), the record count (2), and the language, stream, name length and
  // type of the first record (2 each). The low byte becomes 255 where the value has 4 bytes.
  libraryPastEnd[library + 24 + 2 + 8] = 0xFF;  // the record's value length
  Bytes extensionDataPastEnd = libraryFile;
  extensionDataPastEnd[extension + 42] = 0xFF;
  Bytes notAsf = good;
  notAsf[0] ^= 1;
  Bytes noFileProperties = asf::file({asf::contentDescription(u"a", u"b")});
  Bytes truncated(good.begin(), good.begin() + 200);

  // Several sizes sit just outside a limit: 29 bytes is one short of the header object, and 23 is
  // one below an object head. The text in what names the case when a check fails, since all cases
  // share one file name.
  const struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"empty file", {}},
      {"shorter than a header object", Bytes(good.begin(), good.begin() + 29)},
      {"not ASF", notAsf},
      {"header past the end of the file", truncated},
      {"header size far beyond the file", withNumber(16, 1ull << 40, 8)},
      {"header size below its own head", withNumber(16, 10, 8)},
      {"object size 0", withNumber(firstSize, 0, 8)},
      {"object past the header", withNumber(firstSize, 100000, 8)},
      {"object size below an object head", withNumber(firstSize, 23, 8)},
      {"file properties too small", withNumber(firstSize, 80, 8)},
      {"no file properties", noFileProperties},
      {"content description lengths past the object", withNumber(description + 24, 0x7000, 2)},
      {"descriptor count past the object", withNumber(extended + 24, 50, 2)},
      {"descriptor name length past the object", withNumber(extended + 26, 0xFFF0, 2)},
      {"library value past the object", libraryPastEnd},
      {"header extension data past the object", extensionDataPastEnd},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    const std::string path = folder.file("bad.wma");
    writeBytes(path, c.bytes);
    Editor editor(path);
    EXPECT_LT(editor.opened, 0) << c.what;
    std::uint16_t count = 0;
    // The info pointer exists although the open failed, so callers can reach these methods without
    // a file. They must return errors, and the flush must not write.
    EXPECT_LT(editor.info->GetAttributeCount(0, &count), 0) << c.what;
    EXPECT_LT(editor.info->AddAttribute(0, u"Title", nullptr, WMT_TYPE_STRING, 0, nullptr, 0), 0) << c.what;
    EXPECT_LT(editor.editor->Flush(), 0) << c.what;
    EXPECT_EQ(readBytes(path), c.bytes) << c.what;
  }
  Editor missing(folder.file("missing.wma"));
  EXPECT_EQ(missing.opened, wmErrorCannotOpenFile);
}

TEST(WmEditor, EveryFailingFileStepLeavesTheFileAsItWas) {
  TempFolder folder;
  const std::string path = folder.file("a.wma");
  const Bytes original = asf::typicalFile();
  // "Title" takes 12 bytes and the padding is 200. Ten characters take 22, which fits; 300 take
  // 602, which does not.
  for (const std::size_t titleLength : {10, 300}) {  // in place, then through a replacement
    const std::u16string title(titleLength, u'Q');
    // Repeats the same save from a restored file, making step 1 fail, then step 2, and so on. The
    // loop ends when a flush succeeds with fewer steps than the one chosen to fail, which means
    // the fault was not reached and the earlier steps have been tried.
    for (long step = 1;; ++step) {
      writeBytes(path, original);
      Editor editor(path);
      ASSERT_EQ(setText(*editor.info, 0, title), wmOk);
      // Armed only after the open and the edit, so the count covers the steps of Flush. It is
      // disarmed before the file is read back, otherwise the checks themselves could run into the
      // fault.
      filefaults::failAtStep(step);
      const WmResult flushed = editor.editor->Flush();
      const long taken = filefaults::stepsTaken();
      filefaults::disarm();
      if (flushed >= 0 && taken < step) break;
      // A flush may also succeed although the fault was reached; then nothing is checked and the
      // loop goes on. After a failure the folder must hold just the original file, so a half-made
      // replacement may not stay behind.
      if (flushed < 0) {
        EXPECT_EQ(readBytes(path), original) << "step " << step << ", title " << titleLength;
        EXPECT_EQ(folderNames(folder.path()), std::vector<std::string>{"a.wma"}) << "step " << step;
      }
      // Bounds the loop in case the flush keeps failing or the step count keeps up with the chosen
      // step.
      ASSERT_LT(step, 100);
    }
    // The last round ended in a successful save, so the new title must now be in the file.
    EXPECT_EQ(attributesOf(path).front(), (Listed{u"Title", WMT_TYPE_STRING, textValue(title)}));
  }
}

// Editing works in memory even for a file with mode 0444; the refusal comes at Flush. On POSIX a
// rename into a writable folder can replace a read-only file, so the file's own mode has to be
// respected by the save. Mode and contents are both checked afterwards.
TEST(WmEditor, ReadOnlyFilesAreNotChangedAndKeepTheirMode) {
  TempFolder folder;
  const std::string path = folder.file("a.wma");
  const Bytes original = asf::typicalFile();
  writeBytes(path, original);
  ::chmod(path.c_str(), 0444);
  Editor editor(path);
  ASSERT_EQ(editor.info->DeleteAttribute(0, 0), wmOk);
  EXPECT_NE(editor.editor->Flush(), wmOk);
  struct stat info {};
  ::stat(path.c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0444u);
  EXPECT_EQ(readBytes(path), original);
}

// Replacing the entry with null makes the library look absent: both the handle and the entry are
// then empty. The replacement outlives the temporary WmRuntimeLibrary objects, so restore() must
// run before the test ends, or later tests in the same process would find no editor entry.
TEST(WmEditor, TheRuntimeLibraryCanBeMadeToFail) {
  EXPECT_NE(WmRuntimeLibrary().handle(), 0u);
  EXPECT_EQ(WmRuntimeLibrary().createEditorEntry(), &WMCreateEditor);
  wmruntime::replaceCreateEditorEntry(nullptr);
  EXPECT_EQ(WmRuntimeLibrary().handle(), 0u);
  EXPECT_EQ(WmRuntimeLibrary().createEditorEntry(), nullptr);
  wmruntime::restore();
  EXPECT_EQ(WmRuntimeLibrary().createEditorEntry(), &WMCreateEditor);
}
