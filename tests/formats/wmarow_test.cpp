/*
 * Checks the WMA row that TagDispatch finds by file name: what it declares, what it shows in the
 * panel and the list, and what a panel save or a remove does to the file. Files are built in
 * memory, written to a temporary folder and then handled through the row or through
 * savePanelTexts, which looks up the file by its path. The result is read back as a panel, as a
 * TTagsData record or as the editor's attribute list. The panel covers eight of the twelve written
 * attributes, so the tests watch above all that a save leaves the rest alone while a remove
 * deletes all twelve.
 */
#include <algorithm>
#include <gtest/gtest.h>
#include <tuple>

#include "panelsave.h"
#include "asffixture.h"
#include "formats/asf/wmareader.h"
#include "platform/errors.h"
#include "testfiles.h"
#include "core/dispatch.h"
#include "core/listing.h"

namespace {

asf::Descriptor text(const std::u16string& name, const std::u16string& value) {
  return {name, asf::String, asf::text(value)};
}

// A file with all twelve written attributes, some beside them, and a DWORD track number.
Bytes richFile() {
  // The play duration of 1,234,000,000 units of 100 ns is 123.4 seconds, so the tests expect 123.
  // WMFSDKVersion, Custom and IsVBR lie outside the twelve attributes and must outlive a remove;
  // the 512 bytes of padding let a save grow texts without changing the file size.
  return asf::file({asf::fileProperties(1'234'000'000, 0, 128'000),
                    asf::contentDescription(u"Title", u"Artist", u"(c) Maker", u"Comment \u00fc"),
                    asf::extendedContent({text(u"WM/AlbumTitle", u"Album"), text(u"WM/Year", u"2004"),
                                          text(u"WM/Genre", u"Pop"), text(u"WM/TrackNumber", u"3"),
                                          text(u"WM/EncodedBy", u"Encoder"), text(u"WM/Composer", u"Composer"),
                                          text(u"WM/URL", u"http://example.org"), text(u"WMFSDKVersion", u"12.0"),
                                          text(u"Custom", u"kept"), {u"IsVBR", asf::Bool, asf::number(1, 4)}}),
                    asf::headerExtension(
                        {asf::metadataLibrary({{0, 0, u"WM/Lyrics", asf::String, asf::text(u"Words")}})}),
                    asf::paddingObject(512)});
}

// The file's attributes as the editor lists them: name, type and value bytes.
std::vector<std::tuple<std::u16string, WMT_ATTR_DATATYPE, Bytes>> listed(const std::string& path) {
  std::unique_ptr<IWMMetadataEditor> editor;
  WMCreateEditor(editor);
  EXPECT_EQ(editor->Open(path), wmOk);
  std::vector<std::tuple<std::u16string, WMT_ATTR_DATATYPE, Bytes>> all;
  std::uint16_t count = 0;
  editor->GetAttributeCount(0, &count);
  // Runs over the full count, so the computed attributes are listed too and a before-and-after
  // comparison covers them.
  for (std::uint16_t i = 0; i < count; ++i) {
    std::uint16_t stream = 0, nameLength = 0, valueLength = 0;
    WMT_ATTR_DATATYPE type{};
    // Values past 64 KiB cannot be listed; their place in the list still shows.
    if (editor->GetAttributeByIndex(i, &stream, nullptr, &nameLength, &type, nullptr, &valueLength) < 0) {
      // The value itself is lost here, so two such entries look equal whatever they hold; a
      // comparison shows only that one is still present at its place.
      all.emplace_back(u"(too long)", WMT_TYPE_BINARY, Bytes{});
      continue;
    }
    // The lengths from the first call size the buffers, and the name length includes the null
    // character dropped below.
    std::u16string name(nameLength, u'\0');
    Bytes value(valueLength);
    editor->GetAttributeByIndex(i, &stream, name.data(), &nameLength, &type, value.data(), &valueLength);
    name.pop_back();
    all.emplace_back(name, type, value);
  }
  return all;
}

const FormatRow& wmaRow(const TagDispatch& dispatch) {
  // The upper-case extension checks that the lookup ignores case. Only the name counts here, no
  // such file exists.
  const FormatRow* row = dispatch.rowFor("Song.WMA");
  EXPECT_NE(row, nullptr);
  return *row;
}

audiotag panelOf(const FormatRow& row, const std::string& path) {
  // Every field starts with a text that no file here contains, so a field that readTag forgets to
  // set shows up instead of passing as empty.
  audiotag tag{"stale", "stale", "stale", "stale", "stale", "stale", "stale", "stale"};
  row.readTag(path, tag);
  return tag;
}

}  // namespace

TEST(WmaRow, DeclaresItsExtensionSettingAndCaption) {
  TagDispatch dispatch;
  const RowDeclaration& declared = *wmaRow(dispatch).declaration;
  EXPECT_EQ(declared.extensions, std::vector<std::string>{".wma"});
  // This key is also the one that switches the format on in the fileTypes settings.
  EXPECT_EQ(declared.settingsKey, "wma");
  EXPECT_TRUE(declared.listedByDefault);
  EXPECT_EQ(declared.caption, "WMA");
}

TEST(WmaRow, ShowsTheEightMappedFieldsAndListsTimeTitleAndArtist) {
  TempFolder folder;
  const std::string path = folder.file("song.wma");
  writeBytes(path, richFile());
  TagDispatch dispatch;
  const FormatRow& row = wmaRow(dispatch);
  EXPECT_EQ(panelOf(row, path),
            (audiotag{"Title", "Artist", "Album", "3", "2004", "Pop", "Comment \u00fc", "(c) Maker"}));
  ListEntry entry;
  // Asked directly, the row fills the entry whatever the settings say; only takeListEntry takes
  // them into account.
  EXPECT_TRUE(row.listEntry(path, entry));
  EXPECT_EQ(entry.duration, 123);
  EXPECT_EQ(entry.title, "Title");
  EXPECT_EQ(entry.artist, "Artist");
  config settings;
  // A fresh config does not list WMA although the row declares listedByDefault; the entry in
  // fileTypes has to be set first.
  EXPECT_EQ(takeListEntry(dispatch, settings, path, entry).status, RowResult::Status::notThisFormat);
  settings.fileTypes["wma"] = true;
  EXPECT_TRUE(takeListEntry(dispatch, settings, path, entry));

  writeBytes(path, toBytes("no ASF at all"));
  EXPECT_EQ(panelOf(row, path), audiotag{});
  // The entry still holds the title of the earlier file, so an empty title shows that the row
  // resets it for a file that is no ASF.
  row.listEntry(path, entry);
  EXPECT_EQ(entry.title, "");
}

TEST(WmaRow, SavingThePanelKeepsWhatThePanelDoesNotShow) {
  TempFolder folder;
  const std::string path = folder.file("song.wma");
  const Bytes original = richFile();
  writeBytes(path, original);
  TagDispatch dispatch;
  const FormatRow& row = wmaRow(dispatch);
  // Each box differs from the file, and the empty Album stands for a box the user has cleared.
  const audiotag panel{"New title", "New artist", "", "12", "2020", "Rock", "New comment \u00e9", "(c) New"};
  ASSERT_TRUE(savePanelTexts(path, panel));
  EXPECT_EQ(panelOf(row, path), panel);

  // Loads the full record because the panel cannot show the encoder, composer, URL, lyrics or
  // flags that have to survive.
  TTagsData record;
  LoadWMATags(path, record);
  EXPECT_EQ(record.EncodedBy, "Encoder");
  EXPECT_EQ(record.Composer, "Composer");
  EXPECT_EQ(record.URL, "http://example.org");
  EXPECT_EQ(record.Lyrics, u"Words");
  EXPECT_EQ(record.SDKVersion, "12.0");
  EXPECT_EQ(record.AlbumTitle, "");  // the empty Album box deletes it
  EXPECT_TRUE(record.IsVBR);
  const Bytes saved = readBytes(path);
  EXPECT_EQ(saved.size(), original.size());  // the padding took the change
  EXPECT_EQ(asf::body(saved), asf::body(original));
}

TEST(WmaRow, ASaveChangesOnlyTheAttributeOfTheBoxThatChanged) {
  // Numbers, a language, two values of one name, texts past 255 characters and values of other types.
  const Bytes extended = asf::extendedContent(
      {{u"WM/TrackNumber", asf::Dword, asf::number(3, 4)}, {u"WM/Year", asf::Qword, asf::number(1999, 8)},
       text(u"WM/Genre", u"Pop"), text(u"WM/Composer", u"First"), text(u"WM/Composer", u"Second"),
       text(u"WM/URL", std::u16string(300, u'u')), {u"WM/EncodedBy", asf::Dword, asf::number(5, 4)},
       {u"WM/Lyrics", asf::Binary, Bytes{1, 2, 3}}, text(u"Custom", u"kept")});
  const Bytes extension = asf::headerExtension(
      {asf::metadataLibrary({{7, 0, u"WM/AlbumTitle", asf::String, asf::text(u"Album")},
                             {0, 0, u"WM/Lyrics", asf::String, asf::text(std::u16string(40'000, u'L'))}}),
       asf::paddingObject(3000)});
  const Bytes original =
      asf::file({asf::fileProperties(), asf::contentDescription(std::u16string(300, u'T'), u"Artist", u"(c)", u"Note"),
                 extended, extension});
  // Pairs each box, as a pointer to its member, with the one attribute that a change of it may
  // touch.
  const struct Case {
    std::string audiotag::*box;
    std::u16string attribute;
  } cases[] = {{&audiotag::Title, u"Title"},       {&audiotag::Artist, u"Author"},
               {&audiotag::Album, u"WM/AlbumTitle"}, {&audiotag::Track, u"WM/TrackNumber"},
               {&audiotag::Year, u"WM/Year"},       {&audiotag::Genre, u"WM/Genre"},
               {&audiotag::Comment, u"Description"}, {&audiotag::Copyright, u"Copyright"}};
  TempFolder folder;
  const std::string path = folder.file("song.wma");
  TagDispatch dispatch;
  const FormatRow& row = wmaRow(dispatch);
  // Drops every attribute of the given exact name; what is left must be equal before and after, in
  // the same order.
  const auto others = [](std::vector<std::tuple<std::u16string, WMT_ATTR_DATATYPE, Bytes>> all,
                         const std::u16string& name) {
    std::erase_if(all, [&](const auto& attribute) { return std::get<0>(attribute) == name; });
    return all;
  };
  for (const Case& c : cases) {
    // Every case starts from the original bytes, so a change made for one box cannot hide or cause
    // a difference in the next.
    writeBytes(path, original);
    const auto before = listed(path);
    audiotag panel = panelOf(row, path);
    EXPECT_EQ(panel, (audiotag{std::string(255, 'T'), "Artist", "Album", "3", "1999", "Pop", "Note", "(c)"}));
    // Unchanged boxes change nothing at all.
    ASSERT_TRUE(savePanelTexts(path, panel));
    // The Title box shows 255 of 300 characters and Genre, Composer and URL hold more than plain
    // short texts can tell, so equal bytes mean that nothing was written back from the boxes.
    EXPECT_EQ(readBytes(path), original);

    // The text is a number so that the same value suits both the text boxes and the two numeric
    // attributes.
    panel.*c.box = "12";
    ASSERT_TRUE(savePanelTexts(path, panel));
    EXPECT_EQ(panelOf(row, path), panel);
    const auto after = listed(path);
    EXPECT_EQ(others(after, c.attribute), others(before, c.attribute)) << panel.*c.box;
    // A number attribute keeps its type.
    const auto written = c.attribute == u"WM/TrackNumber" ? std::make_tuple(c.attribute, WMT_TYPE_DWORD, asf::number(12, 4))
                         : c.attribute == u"WM/Year"      ? std::make_tuple(c.attribute, WMT_TYPE_QWORD, asf::number(12, 8))
                                                          : std::make_tuple(c.attribute, WMT_TYPE_STRING, asf::text(u"12"));
    EXPECT_TRUE(std::count(after.begin(), after.end(), written)) << std::string(c.attribute.begin(), c.attribute.end());
    const Bytes saved = readBytes(path);
    // The padding inside the header extension took the change: no padding at the top, same size.
    EXPECT_EQ(saved.size(), original.size());
    // Even the title, which shrinks by 298 characters or 596 bytes, must not bring a new object
    // into the header.
    EXPECT_EQ(asf::objectKinds(saved), asf::objectKinds(original));
    EXPECT_EQ(asf::body(saved), asf::body(original));
  }
}

TEST(WmaRow, RemovingDeletesTheTwelveAttributesAndNothingElse) {
  TempFolder folder;
  const std::string path = folder.file("song.wma");
  writeBytes(path, richFile());
  TagDispatch dispatch;
  wmaRow(dispatch).remove(path);
  TTagsData record;
  LoadWMATags(path, record);
  TTagsData expected;
  expected.SDKVersion = "12.0";
  expected.IsVBR = true;
  expected.Bitrate = 128'000;
  expected.Duration = 123;
  expected.FileSize = record.FileSize;
  EXPECT_EQ(record, expected);
  const Bytes saved = readBytes(path);
  // All four of its texts are gone, so the content description object itself has to go rather than
  // stay empty.
  EXPECT_TRUE(asf::findObject(saved, asf::id::contentDescription).empty());
  // The three attributes left keep their order, types and bytes.
  EXPECT_EQ(asf::findObject(saved, asf::id::extendedContent),
            asf::extendedContent({text(u"WMFSDKVersion", u"12.0"), text(u"Custom", u"kept"),
                                  {u"IsVBR", asf::Bool, asf::number(1, 4)}}));
  EXPECT_EQ(asf::body(saved), asf::body(richFile()));
}

TEST(WmaRow, SavingAFileThatIsGoneRaisesTheMissingFileError) {
  TempFolder folder;
  TagDispatch dispatch;
  const std::string path = folder.file("gone.wma");
  const std::string expected = "The file\r\n" + path + "\r\ndoes'nt exists!";
  // Both calls run before the loop starts, which does no harm as neither finds a file. The error
  // reaches the caller as a result with raised set, not as an exception as from SaveWMATags.
  for (const RowResult& result : {savePanelTexts(path, audiotag{}), wmaRow(dispatch).remove(path)}) {
    EXPECT_FALSE(result);
    EXPECT_TRUE(result.raised);
    EXPECT_EQ(result.messages, std::vector<std::string>{expected});
  }
  // Reading a missing file empties the panel, although LoadWMATags alone would leave a record as
  // it was.
  EXPECT_EQ(panelOf(wmaRow(dispatch), path), audiotag{});
}
