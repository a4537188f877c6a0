/*
 * Moves a fixed set of attributes between a .wma file and a TTagsData record by way of the Windows
 * Media metadata editor. A load walks the attributes by index and matches their names against
 * field tables; a save walks its own table and rewrites, adds or deletes string attributes, then
 * flushes. Both need the runtime library first and then an EditorSession, which must end before
 * the library object does. LoadWMATags and SaveWMATags wrap the two lower functions and add a
 * general message to a failed outcome.
 */
#include "formats/asf/wmareader.h"

#include <algorithm>
#include <cstdio>

#include "platform/byteorder.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/text.h"

namespace {


// Counted in characters, not bytes, so a text outside ASCII can take more than 255 bytes.
constexpr std::size_t shortTextLength = 255;
// In UTF-16 units, as the editor counts the name buffer.
constexpr std::uint16_t nameBufferLength = 255;

// Ties an attribute name to a member of the record, so that one loop can serve the whole table.
struct ShortField {
  const char* loadName;
  std::string TTagsData::*field;
};
// Letter case does not matter here. WMFSDKVERSION is loaded but has no row in writtenFields, so a
// save leaves it alone.
const ShortField shortFields[] = {
    {"WM/ENCODEDBY", &TTagsData::EncodedBy}, {"WMFSDKVERSION", &TTagsData::SDKVersion},
    {"WM/GENRE", &TTagsData::Genre},         {"AUTHOR", &TTagsData::Author},
    {"TITLE", &TTagsData::Title},            {"WM/ALBUMTITLE", &TTagsData::AlbumTitle},
    {"WM/COMPOSER", &TTagsData::Composer},   {"WM/URL", &TTagsData::URL},
    {"WM/TRACKNUMBER", &TTagsData::TrackNumber}, {"WM/YEAR", &TTagsData::Year},
    {"COPYRIGHT", &TTagsData::Copyright},
};

// Rippers store these as numbers; the load gives their decimal text.
const ShortField numericFields[] = {{"WM/TRACKNUMBER", &TTagsData::TrackNumber}, {"WM/YEAR", &TTagsData::Year}};

struct WideField {
  const char* loadName;
  std::u16string TTagsData::*field;
};
const WideField wideFields[] = {{"DESCRIPTION", &TTagsData::Description}, {"WM/LYRICS", &TTagsData::Lyrics}};

// The twelve attributes a save writes, in the order it writes them; a field is short or wide.
struct WrittenField {
  // Exactly one of the two member pointers is set in a row; the code tests text and otherwise uses
  // wide without a further check.
  const char16_t* name;
  std::string TTagsData::*text;
  std::u16string TTagsData::*wide;
};
const WrittenField writtenFields[] = {
    {u"WM/EncodedBy", &TTagsData::EncodedBy, nullptr},   {u"WM/Genre", &TTagsData::Genre, nullptr},
    {u"Author", &TTagsData::Author, nullptr},            {u"WM/Composer", &TTagsData::Composer, nullptr},
    {u"Title", &TTagsData::Title, nullptr},              {u"WM/AlbumTitle", &TTagsData::AlbumTitle, nullptr},
    {u"WM/Year", &TTagsData::Year, nullptr},             {u"WM/TrackNumber", &TTagsData::TrackNumber, nullptr},
    {u"WM/URL", &TTagsData::URL, nullptr},               {u"Copyright", &TTagsData::Copyright, nullptr},
    {u"Description", nullptr, &TTagsData::Description}, {u"WM/Lyrics", nullptr, &TTagsData::Lyrics},
};

// Upper-case hexadecimal digits of the code as an unsigned 32-bit number, without leading zeros.
std::string hexCode(std::uint32_t code) {
  // Eight digits for 32 bits and the terminating zero.
  char text[9];
  std::snprintf(text, sizeof text, "%X", code);
  return text;
}

// The runtime's editor factory; says why in the outcome when the library cannot be loaded.
WMCreateEditorEntry createEditorEntry(const WmRuntimeLibrary& library, RowResult& outcome) {
  // The handle doubles as the error code in the message; a handle of 0 reads "($0)".
  if (library.handle() == 0 || library.createEditorEntry() == nullptr) {
    const auto handle = static_cast<std::uint32_t>(library.handle());
    outcome = RowResult::failed({"Could not Load Library ($" + hexCode(handle) + ")."});
    return nullptr;
  }
  return library.createEditorEntry();
}

// The editor of one load or save with its header interface; closed and released on every path.
class EditorSession {
public:
  // Failing to create the editor or to get its header interface throws, while failing to open the
  // file is just remembered in opened_. That lets a load treat such a file as empty and a save
  // report it.
  EditorSession(WMCreateEditorEntry createEditor, const std::string& fileName) {
    const WmResult created = createEditor(editor_);
    if (created < 0 || !editor_)
      throw VelmoraError("Could not create Metadata Editor ($" + hexCode(static_cast<std::uint32_t>(created)) + ").");
    const WmResult queried = editor_->QueryHeaderInfo3(&headerInfo_);
    if (queried < 0 || headerInfo_ == nullptr)
      throw VelmoraError("Could not QI for IWMHeaderInfo3 ($" + hexCode(static_cast<std::uint32_t>(queried)) + ").");
    opened_ = editor_->Open(fileName) >= 0;
  }
  EditorSession(const EditorSession&) = delete;
  EditorSession& operator=(const EditorSession&) = delete;
  ~EditorSession() { editor_->Close(); }

  IWMMetadataEditor& editor() { return *editor_; }
  IWMHeaderInfo3& headerInfo() { return *headerInfo_; }
  bool opened() const { return opened_; }

private:
  std::unique_ptr<IWMMetadataEditor> editor_;
  // Set by the constructor, which throws if it is still null, so headerInfo() can dereference it
  // unchecked.
  IWMHeaderInfo3* headerInfo_ = nullptr;
  bool opened_ = false;
};

// The first count characters of an ANSI (UTF-8) text.
std::string firstCharacters(const std::string& text, std::size_t count) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // UTF-8 continuation bytes have the form 10xxxxxx and do not count, so the cut never splits a
    // character. With "aéb" and a count of 2, the third start byte is at offset 3 and the result
    // is the three bytes of "aé".
    const bool startsCharacter = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    if (startsCharacter && characters++ == count) return text.substr(0, i);
  }
  return text;
}

bool sameName(const std::string& lowerName, const char* loadName) { return equalsIgnoringAsciiCase(lowerName, loadName); }

// Acts on the track number and year and ignores other names, so the numeric cases can call it for
// whatever they read. A WORD of 7 becomes "7".
void assignNumber(TTagsData& data, const std::string& lowerName, std::uint64_t number) {
  for (const ShortField& field : numericFields)
    if (sameName(lowerName, field.loadName)) data.*field.field = std::to_string(number);
}

// Every match assigns its field, so of two attributes of one name the later one wins.
void assignAttribute(TTagsData& data, const std::string& lowerName, WMT_ATTR_DATATYPE type, const ByteBuffer& value) {
  switch (type) {
    // Track number and year are also in shortFields, so they load whether the file stores them as
    // text or as a number.
    case WMT_TYPE_STRING:
      for (const ShortField& field : shortFields)
        if (sameName(lowerName, field.loadName))
          data.*field.field = firstCharacters(utf16ToAnsi(utf16Units(value, false, false)), shortTextLength);
      for (const WideField& field : wideFields)
        if (sameName(lowerName, field.loadName)) data.*field.field = utf16Units(value, false, false);
      break;
    case WMT_TYPE_BOOL:
      // The first byte decides; an empty value leaves the flag as it was.
      if (value.empty()) break;
      if (sameName(lowerName, "ISVBR")) data.IsVBR = value[0] != 0;
      if (sameName(lowerName, "IS_PROTECTED")) data.IsProtected = value[0] != 0;
      break;
    case WMT_TYPE_DWORD:
      // A value shorter than its type is skipped, as decoding it would read past the buffer. The
      // QWORD and WORD cases guard the same way.
      if (value.size() < 4) break;
      if (sameName(lowerName, "BITRATE")) data.Bitrate = static_cast<std::uint32_t>(littleEndian(value.data(), 4));
      assignNumber(data, lowerName, littleEndian(value.data(), 4));
      break;
    case WMT_TYPE_QWORD:
      if (value.size() < 8) break;
      if (sameName(lowerName, "FILESIZE")) data.FileSize = static_cast<std::int64_t>(littleEndian(value.data(), 8));
      // The attribute counts units of 100 nanoseconds, ten million to the second: 2155000000 gives
      // 215, the fraction dropped.
      if (sameName(lowerName, "DURATION"))
        data.Duration = static_cast<std::int32_t>(static_cast<std::int64_t>(littleEndian(value.data(), 8)) / 10000000);
      assignNumber(data, lowerName, littleEndian(value.data(), 8));
      break;
    case WMT_TYPE_WORD:
      if (value.size() >= 2) assignNumber(data, lowerName, littleEndian(value.data(), 2));
      break;
    default: break;
  }
}

// Compares the one member the row names, short or wide.
bool sameField(const TTagsData& one, const TTagsData& other, const WrittenField& field) {
  return field.text != nullptr ? one.*field.text == other.*field.text : one.*field.wide == other.*field.wide;
}

// Asks for each attribute twice, first for the size of its value and then for the contents. One
// that fails either call is skipped and the walk goes on; if the count itself fails, the record
// stays as it was.
void readAttributes(IWMHeaderInfo3& headerInfo, TTagsData& data) {
  std::uint16_t count = 0;
  if (headerInfo.GetAttributeCount(0, &count) < 0) return;
  for (std::uint16_t index = 0; index < count; ++index) {
    std::uint16_t stream = 0, nameLength = 0, valueLength = 0;
    WMT_ATTR_DATATYPE type = WMT_TYPE_BINARY;
    if (headerInfo.GetAttributeByIndex(index, &stream, nullptr, &nameLength, &type, nullptr, &valueLength) < 0)
      continue;
    // A name that does not fit the buffer is not returned; such an attribute matches nothing.
    std::u16string name(nameBufferLength, u'\0');
    // The first call put the name's own length here, so it is set back to the buffer's capacity
    // before the second.
    nameLength = nameBufferLength;
    ByteBuffer value(valueLength);
    stream = 0;
    if (headerInfo.GetAttributeByIndex(index, &stream, name.data(), &nameLength, &type, value.data(),
                                       &valueLength) < 0)
      continue;
    // Cuts at the first zero unit. Without one, find gives npos and min keeps the whole buffer.
    name.resize(std::min(name.find(u'\0'), name.size()));
    assignAttribute(data, lowerAscii(utf16ToAnsi(name)), type, value);
  }
}

}  // namespace

VelmoraError wmaMissingFile(const std::string& fileName) {
  return VelmoraError("The file\r\n" + fileName + "\r\ndoes'nt exists!");
}

// Assigning a fresh record resets the fields without listing them, so the two flags have to be
// carried across by hand.
void ClearTagsData(TTagsData& data) {
  const bool isVBR = data.IsVBR;
  const bool isProtected = data.IsProtected;
  data = TTagsData{};
  data.IsVBR = isVBR;
  data.IsProtected = isProtected;
}

RowResult LoadWMATags(const std::string& fileName, TTagsData& data) {
  // A missing file is answered here with the record untouched, because ReadWMAAttributes would
  // throw for it.
  if (!fileExists(fileName)) return {};
  RowResult outcome = ReadWMAAttributes(fileName, data);
  if (!outcome) outcome.messages.push_back("Could Not Load Tags!");
  return outcome;
}

// Has no check of its own for a missing file, so the error from WriteWMAAttributes passes through
// to the caller.
RowResult SaveWMATags(const std::string& fileName, const TTagsData& data, WmaFields fields) {
  RowResult outcome = WriteWMAAttributes(fileName, data, fields);
  if (!outcome) outcome.messages.push_back("Could not save Tags!");
  return outcome;
}

RowResult ReadWMAAttributes(const std::string& fileName, TTagsData& data) {
  // Declared before the session and so destroyed after it: the editor is closed while the library
  // object still exists.
  const WmRuntimeLibrary library;
  RowResult outcome;
  const WMCreateEditorEntry createEditor = createEditorEntry(library, outcome);
  if (createEditor == nullptr) return outcome;
  // Cleared once the factory is known to be there. A library that does not load therefore leaves
  // the record unchanged, while a missing file throws with the record already emptied.
  ClearTagsData(data);
  if (!fileExists(fileName)) throw wmaMissingFile(fileName);
  EditorSession session(createEditor, fileName);
  // A file the editor cannot open has no attributes to read; that is an empty record, not a failure.
  readAttributes(session.headerInfo(), data);
  return outcome;
}

RowResult WriteWMAAttributes(const std::string& fileName, const TTagsData& data, WmaFields fields) {
  if (!fileExists(fileName)) throw wmaMissingFile(fileName);
  const WmRuntimeLibrary library;
  RowResult outcome;
  const WMCreateEditorEntry createEditor = createEditorEntry(library, outcome);
  if (createEditor == nullptr) return outcome;
  // Held from the read of the header to the flush, which joins it.
  const FileEditSession edit(fileName);
  // Carries no message of its own; SaveWMATags adds the general one.
  if (!edit.isOpen()) return RowResult::failed();
  EditorSession session(createEditor, fileName);
  IWMHeaderInfo3& headerInfo = session.headerInfo();
  // Stays empty if the attributes cannot be read, and then each field that holds text counts as
  // changed.
  TTagsData current;
  if (fields == WmaFields::Changed) readAttributes(headerInfo, current);
  for (const WrittenField& field : writtenFields) {
    // The comparison is with the text as loaded. A title of 300 characters loads as its first 255;
    // if the record still holds those, the fields are equal and the full title stays in the file.
    if (fields == WmaFields::Changed && sameField(data, current, field)) continue;
    // Wide texts pass through the ANSI code page like the short ones; only short ones are cut.
    const std::string text = field.text != nullptr ? firstCharacters(data.*field.text, shortTextLength)
                                                   : utf16ToAnsi(data.*field.wide);
    WriteStringAttribute(headerInfo, field.name, text);
  }
  // A file that could not be opened or rewritten is reported instead of passing for saved.
  return session.opened() && session.editor().Flush() >= 0 ? RowResult::done() : RowResult::failed();
}

// With "Author" and "AUTHOR" both present, the two get the same text. Adding happens when no
// attribute of the name was found and the text is not empty.
void WriteStringAttribute(IWMHeaderInfo3& headerInfo, const char16_t* name, const std::string& text) {
  ByteBuffer value;
  appendUtf16LittleEndian(value, ansiToUtf16(text));
  // In bytes of the UTF-16 value, which is what the editor expects, not in characters.
  const auto length = static_cast<std::uint32_t>(value.size());
  // Every spelling of the name is handled, so that the load, which ignores case, reads back this value.
  const std::vector<std::uint16_t> indices = FindAttributeIndices(headerInfo, name);
  if (!text.empty()) {
    for (const std::uint16_t index : indices)
      headerInfo.ModifyAttribute(0, index, WMT_TYPE_STRING, 0, value.data(), length);
  } else {
    // From the last to the first, because a delete moves the attributes behind it to lower
    // indices.
    for (auto index = indices.rbegin(); index != indices.rend(); ++index) headerInfo.DeleteAttribute(0, *index);
  }
  if (indices.empty() && length != 0) {
    std::uint16_t added = 0;
    headerInfo.AddAttribute(0, name, &added, WMT_TYPE_STRING, 0, value.data(), length);
  }
}

// Asks twice, for the count and then for the indices. A failed query gives the same empty list as
// a name that is absent.
std::vector<std::uint16_t> FindAttributeIndices(IWMHeaderInfo3& headerInfo, const std::u16string& name) {
  std::uint16_t count = 0;
  if (headerInfo.GetAttributeIndices(wmAnyStream, name.c_str(), nullptr, nullptr, &count) < 0 || count == 0)
    return {};
  std::vector<std::uint16_t> indices(count);
  if (headerInfo.GetAttributeIndices(wmAnyStream, name.c_str(), nullptr, indices.data(), &count) < 0) return {};
  // The second call reports how many it filled in, which is what the caller may use.
  indices.resize(count);
  return indices;
}
