/*
 * Checks how WMA tags are loaded into a TTagsData record and written back, on ASF files put
 * together object by object so that the expected bytes are known. Most tests write a file, load it
 * with LoadWMATags, perhaps save it with SaveWMATags, and then look at the result through the
 * metadata editor's own list or through a second load. The message sink and the runtime's editor
 * entry are shared state, so two guard objects replace them and put them back when they go out of
 * scope. Failures come in two forms that the last tests keep apart: a RowResult with messages, or
 * a raised VelmoraError.
 */
#include "formats/asf/wmareader.h"

#include <functional>
#include <gtest/gtest.h>

#include "asffixture.h"
#include "platform/errors.h"
#include "platform/messages.h"
#include "testfiles.h"

namespace {

// Collects what the module shows while the object lives.
class MessageCapture {
public:
  // setMessageSink hands back the sink it replaces, which is kept for the destructor. The new sink
  // holds the address of this object, so the object must stay where it was built for as long as
  // the sink is installed.
  MessageCapture()
      : previous_(setMessageSink([this](MessageKind, const std::string& text) {
          texts.push_back(text);
          return false;
        })) {}
  ~MessageCapture() { setMessageSink(previous_); }
  // Declared before previous_ on purpose or not, the order matters: members are built in that
  // order, so the list exists by the time the sink that fills it is installed.
  std::vector<std::string> texts;

private:
  MessageSink previous_;
};

// Restores the runtime library when the test ends, passed or not.
struct RuntimeReplaced {
  // A null entry stands for a runtime library that cannot be loaded; a callable entry can return a
  // failure code instead.
  explicit RuntimeReplaced(WMCreateEditorEntry entry) { wmruntime::replaceCreateEditorEntry(entry); }
  ~RuntimeReplaced() { wmruntime::restore(); }
};

// Equality compares name, type and value bytes. Names compare by case, so "title" and "Title" are
// two different entries, which the tests on spelling need.
struct NamedValue {
  std::u16string name;
  WMT_ATTR_DATATYPE type;
  Bytes value;
  bool operator==(const NamedValue&) const = default;
};

// The file's attributes as the editor lists them, without the computed ones.
std::vector<NamedValue> storedAttributes(const std::string& path) {
  std::unique_ptr<IWMMetadataEditor> editor;
  WMCreateEditor(editor);
  EXPECT_EQ(editor->Open(path), wmOk);
  std::vector<NamedValue> all;
  std::uint16_t count = 0;
  editor->GetAttributeCount(0, &count);
  // The four computed attributes stand at the end of the list, so the loop stops before them: with
  // a count of 6 it reads indexes 0 and 1, and with 4 or fewer it reads none.
  for (std::uint16_t i = 0; i + 4 < count; ++i) {
    std::uint16_t stream = 0, nameLength = 0, valueLength = 0;
    WMT_ATTR_DATATYPE type{};
    // The first call passes no buffers and only asks for the type and the lengths; the second
    // fills buffers of just that size.
    editor->GetAttributeByIndex(i, &stream, nullptr, &nameLength, &type, nullptr, &valueLength);
    std::u16string name(nameLength, u'\0');
    Bytes value(valueLength);
    editor->GetAttributeByIndex(i, &stream, name.data(), &nameLength, &type, value.data(), &valueLength);
    // The reported name length counts the closing null character, which would otherwise make every
    // name differ from its literal.
    name.pop_back();
    all.push_back({name, type, value});
  }
  return all;
}

// Builds an attribute as it goes into a file, while stored gives the same attribute as the editor
// should list it. Both encode the value with asf::text, so the two forms agree byte for byte.
asf::Descriptor text(const std::u16string& name, const std::u16string& value) {
  return {name, asf::String, asf::text(value)};
}

NamedValue stored(const std::u16string& name, const std::u16string& value) {
  return {name, WMT_TYPE_STRING, asf::text(value)};
}

// The file name is fixed, so a second call with the same folder replaces the first file; tests
// that loop over cases reuse one path this way.
std::string writeFile(const TempFolder& folder, const std::vector<Bytes>& objects) {
  const std::string path = folder.file("song.wma");
  writeBytes(path, asf::file(objects));
  return path;
}

// Starts from an empty record and drops the RowResult, so a test that cares about messages or
// about a record already filled has to call LoadWMATags itself.
TTagsData loaded(const std::string& path) {
  TTagsData data;
  LoadWMATags(path, data);
  return data;
}

// Fills exactly the twelve fields that a save writes. SDKVersion, the flags, the bit rate, the
// duration and the file size keep their defaults, so a test sets those it expects. Description and
// Lyrics are wide strings, the other ten narrow.
TTagsData fullRecord() {
  TTagsData data;
  data.EncodedBy = "Encoder";
  data.Genre = "Jazz";
  data.Author = "Artist";
  data.Composer = "Composer";
  data.Title = "Title";
  data.AlbumTitle = "Album";
  data.URL = "http://example.org";
  data.TrackNumber = "4";
  data.Year = "1999";
  data.Copyright = "(c) someone";
  data.Description = u"Description \u00e9";
  data.Lyrics = u"Lyrics";
  return data;
}

}  // namespace

TEST(WmaReader, NamesMatchWithoutRegardToCase) {
  TempFolder folder;
  TTagsData expected = fullRecord();
  expected.SDKVersion = "12.0";
  const std::pair<std::u16string, std::u16string> attributes[] = {
      {u"WM/EncodedBy", u"Encoder"}, {u"WMFSDKVersion", u"12.0"}, {u"WM/Genre", u"Jazz"},
      {u"Author", u"Artist"},        {u"Title", u"Title"},        {u"WM/AlbumTitle", u"Album"},
      {u"WM/Composer", u"Composer"}, {u"WM/URL", u"http://example.org"},
      {u"WM/TrackNumber", u"4"},     {u"WM/Year", u"1999"},       {u"Copyright", u"(c) someone"},
      {u"Description", u"Description \u00e9"}, {u"WM/Lyrics", u"Lyrics"}};
  // Applies the spelling to the names only; the values stay the same, so one expected record
  // serves each variant.
  const auto fileWith = [&](auto spell) {
    std::vector<asf::Descriptor> descriptors;
    for (const auto& [name, value] : attributes) descriptors.push_back(text(spell(name), value));
    return writeFile(folder, {asf::fileProperties(), asf::extendedContent(descriptors)});
  };
  const auto asWritten = [](std::u16string name) { return name; };
  const auto lower = [](std::u16string name) {
    // Moves only ASCII letters by 32, as from 65 for "A" to 97 for "a"; the slash and the
    // underscore are left alone.
    for (char16_t& c : name) c = c >= u'A' && c <= u'Z' ? c + 32 : c;
    return name;
  };
  const auto upper = [](std::u16string name) {
    for (char16_t& c : name) c = c >= u'a' && c <= u'z' ? c - 32 : c;
    return name;
  };
  for (const std::string& path : {fileWith(asWritten), fileWith(lower), fileWith(upper)}) {
    TTagsData data = loaded(path);
    expected.FileSize = static_cast<std::int64_t>(readBytes(path).size());
    expected.Bitrate = 64000;
    expected.Duration = 3;
    EXPECT_EQ(data, expected);
  }
}

// Pairs several fields with an attribute of a wrong type or with a rival computed value. A binary
// Title is ignored, while DWORD and WORD numbers are accepted for the track and the year.
TEST(WmaReader, EachFieldIsTakenOnlyFromItsType) {
  TempFolder folder;
  const std::string path = writeFile(
      folder, {asf::fileProperties(),
               asf::extendedContent({{u"WM/TrackNumber", asf::Dword, asf::number(7, 4)},
                                     {u"Title", asf::Binary, asf::text(u"binary title")},
                                     {u"IsVBR", asf::Bool, asf::number(1, 4)},
                                     text(u"Is_Protected", u"1"),
                                     {u"Bitrate", asf::Qword, asf::number(5, 8)},
                                     {u"WM/Year", asf::Word, asf::number(1999, 2)}}),
               asf::object(asf::id::contentEncryption, Bytes(8, 0))});
  const TTagsData data = loaded(path);
  EXPECT_EQ(data.TrackNumber, "7");  // numbers as their decimal text
  EXPECT_EQ(data.Title, "");
  EXPECT_EQ(data.Year, "1999");
  EXPECT_TRUE(data.IsVBR);
  // The content encryption object is what makes the file count as protected.
  EXPECT_TRUE(data.IsProtected);  // the computed BOOL, not the string
  // The stored QWORD of 5 loses to the rate from the file properties.
  EXPECT_EQ(data.Bitrate, 64000u);
  EXPECT_EQ(data.FileSize, static_cast<std::int64_t>(readBytes(path).size()));
}

TEST(WmaReader, DurationIsWholeSecondsRoundedTowardZero) {
  // The play duration counts units of 100 ns and includes the preroll, which is given in
  // milliseconds. So 2,345,678,901 units are 234.56 seconds and give 234; adding 15,000,000 units
  // with a preroll of 1500 ms gives 234 again. One second of play with three of preroll gives 0,
  // not a negative time.
  const struct Case {
    std::uint64_t playDuration, preroll;
    std::int32_t seconds;
  } cases[] = {{2'345'678'901, 0, 234}, {99'999'999, 0, 9}, {0, 0, 0}, {2'345'678'901 + 15'000'000, 1500, 234},
               {10'000'000, 3000, 0}};
  TempFolder folder;
  for (const Case& c : cases) {
    const std::string path = writeFile(folder, {asf::fileProperties(c.playDuration, c.preroll)});
    EXPECT_EQ(loaded(path).Duration, c.seconds) << c.playDuration << " - " << c.preroll << " ms";
  }
}

TEST(WmaReader, ShortTextsAreCutTo255CharactersWideTextsAreWhole) {
  TempFolder folder;
  // Both texts are 300 characters long; the accented one shows whether the limit counts characters
  // or bytes.
  const std::u16string longText(300, u'x'), longAccented(300, u'\u00e9');
  const std::string path = writeFile(
      folder, {asf::fileProperties(), asf::contentDescription(longText, longAccented, u"", longText),
               asf::headerExtension(
                   {asf::metadataLibrary({{0, 0, u"WM/Lyrics", asf::String, asf::text(longAccented)}})})});
  const TTagsData data = loaded(path);
  EXPECT_EQ(data.Title, std::string(255, 'x'));
  std::string accented;
  // In UTF-8 this letter takes two bytes, so the 255 characters expected are 510 bytes long. A
  // limit counted in bytes would stop at half of that.
  for (int i = 0; i < 255; ++i) accented += "\u00e9";
  EXPECT_EQ(data.Author, accented);
  EXPECT_EQ(data.Description, longText);
  // These lyrics come from the metadata library inside the header extension, so the load has to
  // take in attributes from there as well as from the content description.
  EXPECT_EQ(data.Lyrics, longAccented);
}

TEST(WmaReader, OfTwoAttributesOfOneNameTheLaterWinsAndLoadingTwiceGivesTheSame) {
  TempFolder folder;
  // The content description is listed before the extended content, so "title" comes after "Title"
  // and overwrites it.
  const std::string path = writeFile(folder, {asf::fileProperties(), asf::contentDescription(u"first", u"Artist"),
                                              asf::extendedContent({text(u"title", u"second")})});
  TTagsData once = loaded(path);
  EXPECT_EQ(once.Title, "second");
  // Loads into a record that is already full: what it held before must not leak into the result or
  // be added to it.
  LoadWMATags(path, once);
  EXPECT_EQ(once, loaded(path));
}

// Clearing resets texts and numbers such as the duration but leaves IsVBR and IsProtected alone,
// so a caller who wants those reset must do it separately.
TEST(WmaReader, ClearingKeepsTheFlags) {
  TTagsData data = fullRecord();
  data.IsVBR = data.IsProtected = true;
  data.Duration = 5;
  ClearTagsData(data);
  TTagsData expected;
  expected.IsVBR = expected.IsProtected = true;
  EXPECT_EQ(data, expected);
}

TEST(WmaReader, SaveWritesTheTwelveAttributesUnderTheirMixedCaseNames) {
  TempFolder folder;
  const std::string path =
      writeFile(folder, {asf::fileProperties(), asf::extendedContent({text(u"WMFSDKVersion", u"12.0")})});
  TTagsData record = fullRecord();
  // A save has to ignore this field: the file's own WMFSDKVersion of 12.0 must come through
  // unchanged.
  record.SDKVersion = "not written";
  EXPECT_TRUE(SaveWMATags(path, record));
  // The order is part of the check: the four fields of the content description come first, then
  // the attribute that was already in the extended content, then the eight new ones.
  EXPECT_EQ(storedAttributes(path),
            (std::vector<NamedValue>{stored(u"Title", u"Title"), stored(u"Author", u"Artist"),
                                     stored(u"Copyright", u"(c) someone"),
                                     stored(u"Description", u"Description \u00e9"),
                                     stored(u"WMFSDKVersion", u"12.0"), stored(u"WM/EncodedBy", u"Encoder"),
                                     stored(u"WM/Genre", u"Jazz"), stored(u"WM/Composer", u"Composer"),
                                     stored(u"WM/AlbumTitle", u"Album"), stored(u"WM/Year", u"1999"),
                                     stored(u"WM/TrackNumber", u"4"), stored(u"WM/URL", u"http://example.org"),
                                     stored(u"WM/Lyrics", u"Lyrics")}));
  TTagsData back = loaded(path);
  record.SDKVersion = "12.0";
  // These three describe the file rather than its tags, so they are taken over from the load and
  // only the remaining fields are really compared.
  record.Bitrate = back.Bitrate;
  record.FileSize = back.FileSize;
  record.Duration = back.Duration;
  EXPECT_EQ(back, record);
}

TEST(WmaReader, NumericTrackNumbersAndYearsLoadAsTextAndAChangedOneIsWrittenAsAString) {
  // The QWORD value does not fit in 32 bits, 65535 is the largest WORD, and a BOOL is not taken as
  // a number at all, so its text stays empty.
  const struct Case {
    asf::FileType type;
    int bytes;
    std::uint64_t value;
    std::string text;
  } cases[] = {{asf::Dword, 4, 7, "7"}, {asf::Qword, 8, 4'000'000'000'000ull, "4000000000000"},
               {asf::Word, 2, 65535, "65535"}, {asf::Bool, 4, 1, ""}};
  TempFolder folder;
  for (const Case& c : cases) {
    const std::string path = writeFile(
        folder, {asf::fileProperties(), asf::extendedContent({{u"WM/TrackNumber", c.type, asf::number(c.value, c.bytes)},
                                                              {u"wm/year", c.type, asf::number(c.value, c.bytes)}})});
    TTagsData record = loaded(path);
    EXPECT_EQ(record.TrackNumber, c.text) << c.type;
    EXPECT_EQ(record.Year, c.text) << c.type;
    record.TrackNumber = "8";
    // Only the track differs from what the file gives, so the year must keep its type, its bytes
    // and its lower-case name. In the BOOL case the year's field is empty, and a whole save would
    // delete the attribute.
    SaveWMATags(path, record, WmaFields::Changed);
    const NamedValue year{u"wm/year", static_cast<WMT_ATTR_DATATYPE>(c.type == asf::Dword   ? WMT_TYPE_DWORD
                                                                     : c.type == asf::Qword ? WMT_TYPE_QWORD
                                                                     : c.type == asf::Word  ? WMT_TYPE_WORD
                                                                                            : WMT_TYPE_BOOL),
                          asf::number(c.value, c.bytes)};
    EXPECT_EQ(storedAttributes(path), (std::vector<NamedValue>{stored(u"WM/TrackNumber", u"8"), year})) << c.type;
  }
}

TEST(WmaReader, ASaveOfChangedFieldsLeavesEveryOtherAttributeAsItWas) {
  TempFolder folder;
  // At two bytes a character this is 80,000 bytes, more than a 16-bit length can state; the binary
  // value of 70,000 bytes below is too long as well. Such values must survive a save that does not
  // concern them.
  const std::u16string lyrics(40'000, u'L');
  const Bytes extended = asf::extendedContent(
      {text(u"WM/Composer", u"First"), text(u"WM/Composer", u"Second"),
       text(u"WM/URL", std::u16string(300, u'u')), {u"WM/EncodedBy", asf::Dword, asf::number(5, 4)},
       {u"WM/TrackNumber", asf::Dword, asf::number(3, 4)}, {u"WM/Year", asf::Qword, asf::number(2001, 8)},
       {u"WM/Genre", asf::Binary, Bytes{1, 2, 3}}, text(u"Custom", u"kept")});
  const Bytes extension = asf::headerExtension({asf::metadataLibrary(
      {{0, 0, u"WM/Lyrics", asf::String, asf::text(lyrics)}, {9, 0, u"WM/AlbumTitle", asf::String, asf::text(u"Album")},
       {0, 0, u"WM/Lyrics", asf::Binary, Bytes(70'000, 0x4C)}})});
  const std::string path = writeFile(folder, {asf::fileProperties(), asf::contentDescription(u"Title", u"Artist"),
                                              extended, extension, asf::paddingObject(600)});
  const Bytes before = readBytes(path);
  TTagsData record = loaded(path);
  // The record holds less than the file: one composer of two and 255 of 300 URL characters.
  // Writing these fields back would lose the rest, which is why a save of changed fields has to
  // skip them.
  EXPECT_EQ(record.Composer, "Second");
  EXPECT_EQ(record.URL, std::string(255, 'u'));
  EXPECT_EQ(record.TrackNumber, "3");
  EXPECT_EQ(record.Year, "2001");
  EXPECT_EQ(record.AlbumTitle, "Album");
  record.Title = "New title";
  ASSERT_TRUE(SaveWMATags(path, record, WmaFields::Changed));
  const Bytes after = readBytes(path);
  // Whole objects are compared, so even a reordered or re-encoded attribute inside them would
  // fail.
  EXPECT_EQ(asf::findObject(after, asf::id::extendedContent), extended);
  EXPECT_EQ(asf::findObject(after, asf::id::headerExtension), extension);
  EXPECT_EQ(asf::findObject(after, asf::id::contentDescription), asf::contentDescription(u"New title", u"Artist"));
  // The title grows from 5 to 9 characters, 8 bytes in UTF-16, and the 600 bytes of padding have
  // room for that.
  EXPECT_EQ(after.size(), before.size());

  // The same record saved whole replaces what it holds and deletes what it does not.
  SaveWMATags(path, record);
  // Now the losses do happen: the cut URL replaces the long one, and fields that are empty in the
  // record have their attributes deleted.
  TTagsData back = loaded(path);
  EXPECT_EQ(back.Composer, "Second");
  EXPECT_EQ(back.URL, std::string(255, 'u'));
  EXPECT_EQ(back.Lyrics, u"");
  EXPECT_EQ(readBytes(path).size(), before.size());
}

TEST(WmaReader, ShortTextsAreWrittenCutTo255CharactersWideTextsWhole) {
  TempFolder folder;
  const std::string path = writeFile(folder, {asf::fileProperties(), asf::paddingObject(2000)});
  TTagsData record;
  std::string accented;
  // 300 characters but 600 bytes in UTF-8, so the cut on the way out is also shown to count
  // characters and not to split one.
  for (int i = 0; i < 300; ++i) accented += "\u00e9";
  record.Title = std::string(300, 'T');
  record.Composer = accented;
  record.Description = std::u16string(300, u'D');
  SaveWMATags(path, record);
  // Exactly three entries: the empty fields of the record must not add empty attributes.
  EXPECT_EQ(storedAttributes(path),
            (std::vector<NamedValue>{stored(u"Title", std::u16string(255, u'T')),
                                     stored(u"Description", std::u16string(300, u'D')),
                                     stored(u"WM/Composer", std::u16string(255, u'\u00e9'))}));
}

TEST(WmaReader, EmptyFieldsDeleteEverySpellingOfTheirAttributeAndAddNothing) {
  TempFolder folder;
  const std::string path = writeFile(
      folder, {asf::fileProperties(), asf::contentDescription(u"Title", u""),
               asf::extendedContent({text(u"WM/Composer", u"Someone"), text(u"title", u"Title too"),
                                     text(u"Custom", u"kept")})});
  TTagsData record;
  record.Author = "Artist";
  SaveWMATags(path, record);
  // The empty Title removes both "Title" from the content description and "title" from the
  // extended content, and the empty Composer removes its own. Custom belongs to no field and
  // stays.
  EXPECT_EQ(storedAttributes(path),
            (std::vector<NamedValue>{stored(u"Author", u"Artist"), stored(u"Custom", u"kept")}));

  // Every spelling takes a new value, so the load, which ignores case, reads it back.
  writeBytes(path, asf::file({asf::fileProperties(), asf::contentDescription(u"Old", u""),
                              asf::extendedContent({text(u"title", u"Old too")})}));
  record.Title = "New";
  SaveWMATags(path, record);
  // Changing only the first spelling would not do: the later "title" wins on load, so the old text
  // would come back.
  EXPECT_EQ(storedAttributes(path), (std::vector<NamedValue>{stored(u"Title", u"New"), stored(u"Author", u"Artist"),
                                                              stored(u"title", u"New")}));
  EXPECT_EQ(loaded(path).Title, "New");
}

TEST(WmaReader, AMissingFileIsLeftAloneByTheLoadAndRaisedByTheRest) {
  TempFolder folder;
  const std::string path = folder.file("gone.wma");
  MessageCapture messages;
  TTagsData record = fullRecord();
  // This local result hides the helper of the same name for the rest of the test.
  const RowResult loaded = LoadWMATags(path, record);
  EXPECT_TRUE(loaded);
  EXPECT_TRUE(loaded.messages.empty());
  // A missing file counts as success for the load, and the record keeps its old content; callers
  // that want it empty must clear it beforehand.
  EXPECT_EQ(record, fullRecord());
  EXPECT_TRUE(messages.texts.empty());
  const std::string expected = "The file\r\n" + path + "\r\ndoes'nt exists!";
  for (const auto& operation : std::initializer_list<std::function<void()>>{
           [&] { ReadWMAAttributes(path, record); }, [&] { WriteWMAAttributes(path, record); },
           [&] { SaveWMATags(path, record); }}) {
    try {
      operation();
      // Reached only if the operation returned normally, which would be a missed error.
      ADD_FAILURE() << "no error raised";
    } catch (const VelmoraError& error) {
      EXPECT_EQ(error.what(), expected);
    }
  }
  EXPECT_TRUE(messages.texts.empty());
}

TEST(WmaReader, AMissingRuntimeLibraryShowsTwoMessages) {
  TempFolder folder;
  const std::string path = writeFile(folder, {asf::fileProperties(), asf::contentDescription(u"Title", u"")});
  const Bytes before = readBytes(path);
  // Replaced only after the file is written, and put back when the test ends, so other tests find
  // the real entry again.
  RuntimeReplaced missing(nullptr);
  MessageCapture messages;
  TTagsData record = fullRecord();
  const RowResult loaded = LoadWMATags(path, record);
  EXPECT_FALSE(loaded);
  // The record is not cleared when the library is missing, so a failed load loses nothing.
  EXPECT_EQ(record, fullRecord());
  // The record is empty, so a save that got through would delete the title; unchanged bytes show
  // that it stopped before that.
  const RowResult saved = SaveWMATags(path, TTagsData{});
  EXPECT_FALSE(saved);
  EXPECT_EQ(readBytes(path), before);
  // The cause comes first, then the operation that failed because of it.
  EXPECT_EQ(loaded.messages, (std::vector<std::string>{"Could not Load Library ($0).", "Could Not Load Tags!"}));
  EXPECT_EQ(saved.messages, (std::vector<std::string>{"Could not Load Library ($0).", "Could not save Tags!"}));
  EXPECT_TRUE(messages.texts.empty()) << "the caller shows the messages";
}

TEST(WmaReader, AnEditorThatCannotBeCreatedRaisesItsResultCode) {
  TempFolder folder;
  const std::string path = writeFile(folder, {asf::fileProperties()});
  // The library is there but refuses to give an editor. Unlike a missing library, this is raised
  // as an exception, with the code in hexadecimal in its text.
  RuntimeReplaced failing([](std::unique_ptr<IWMMetadataEditor>&) { return static_cast<WmResult>(0x80004005); });
  TTagsData record;
  for (const auto& operation : std::initializer_list<std::function<void()>>{
           [&] { LoadWMATags(path, record); }, [&] { SaveWMATags(path, record); }}) {
    try {
      operation();
      ADD_FAILURE() << "no error raised";
    } catch (const VelmoraError& error) {
      EXPECT_STREQ(error.what(), "Could not create Metadata Editor ($80004005).");
    }
  }
}

TEST(WmaReader, AFileThatIsNoAsfLoadsEmptyAndIsNotChangedBySaving) {
  TempFolder folder;
  const std::string path = folder.file("fake.wma");
  const Bytes junk = toBytes(std::string(5000, 'J'));
  writeBytes(path, junk);
  MessageCapture messages;
  TTagsData record = fullRecord();
  EXPECT_TRUE(LoadWMATags(path, record).messages.empty());
  // Unlike a missing file, a file that is there but cannot be read as ASF does clear the record,
  // and without a message.
  EXPECT_EQ(record, TTagsData{});
  const RowResult saved = SaveWMATags(path, fullRecord());
  // The save reports the failure in its result and raises nothing, so the caller must look at the
  // result to notice it.
  EXPECT_FALSE(saved);
  EXPECT_EQ(readBytes(path), junk);
  EXPECT_EQ(saved.messages, std::vector<std::string>{"Could not save Tags!"});
  EXPECT_TRUE(messages.texts.empty()) << "the caller shows the messages";
}
