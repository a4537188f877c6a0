// Each key of the whole tag, set on a file of each row, lands in the native field another tagger
// (mutagen) reads; and each native field mutagen writes reads back under its key.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "encodedfiles.h"
#include "testfiles.h"
#include "core/dispatch.h"
#include "core/tagsave.h"

namespace {

// "dump PATH" prints one "name<TAB>value" line per value of every text field; names as mutagen keys
// them, lower-cased where the format ignores case (APE, Vorbis comments). "set PATH NAME VALUE" writes one.
const char* const mutagenScript = R"py(
import sys
import mutagen
from mutagen.id3 import ID3, Frames, TXXX, COMM, USLT
from mutagen.mp4 import MP4, MP4FreeForm
from mutagen.asf import ASF
from mutagen.apev2 import APEv2

command, path = sys.argv[1], sys.argv[2]
# The rows of one tag family read and write alike.
kind = path.rsplit(".", 1)[1]
# Files whose ID3v2 tag lies in a chunk of their container.
chunked = kind in ("wav", "aif", "aiff", "aifc", "dsf")
kind = {"tta": "mp3", "wv": "ape", "mpc": "ape"}.get(kind, kind)
out = []
if command == "dump":
    if kind == "mp3" or chunked:
        for frame in (ID3(path) if kind == "mp3" else mutagen.File(path).tags or ID3()).values():
            name = frame.FrameID
            if name == "TXXX":
                name += ":" + frame.desc
            if name in ("COMM", "USLT") and frame.desc:
                name += ":" + frame.desc
            if hasattr(frame, "text"):
                for text in (frame.text if isinstance(frame.text, list) else [frame.text]):
                    out.append((name, str(text)))
    elif kind == "ape":
        for key, value in APEv2(path).items():
            if value.kind == 0:
                out.extend((key.lower(), part) for part in list(value))
    elif kind == "m4a":
        for key, values in MP4(path).tags.items():
            for value in values:
                if isinstance(value, tuple):
                    value = "%d/%d" % value
                elif isinstance(value, bool):
                    value = "1" if value else "0"
                elif isinstance(value, bytes):
                    value = value.decode("utf-8", "replace")
                out.append((key, str(value)))
    elif kind == "wma":
        for key, values in ASF(path).tags.items():
            for value in values:
                if not isinstance(value.value, bytes):
                    out.append((key, str(value.value)))
    else:
        for key, value in mutagen.File(path).tags:
            out.append((key.lower(), value))
    for name, value in out:
        sys.stdout.buffer.write((name + "\t" + value + "\n").encode("utf-8"))
else:
    name, value = sys.argv[3], sys.argv[4]
    if kind == "mp3" or chunked:
        song = mutagen.File(path) if chunked else None
        if chunked and song.tags is None:
            song.add_tags()
        tags = song.tags if chunked else ID3(path) if open(path, "rb").read(3) == b"ID3" else ID3()
        if name.startswith("TXXX:"):
            tags.add(TXXX(encoding=3, desc=name[5:], text=[value]))
        elif name == "COMM":
            tags.add(COMM(encoding=3, lang="eng", desc="", text=[value]))
        elif name == "USLT":
            tags.add(USLT(encoding=3, lang="eng", desc="", text=value))
        else:
            tags.add(Frames[name](encoding=3, text=[value]))
        if chunked:
            song.save(v2_version=4)
        else:
            tags.save(path, v2_version=4)
    elif kind == "ape":
        tags = APEv2()
        try:
            tags.load(path)
        except Exception:
            pass
        tags[name] = value
        tags.save(path)
    elif kind == "m4a":
        tags = MP4(path)
        if name in ("trkn", "disk"):
            number, total = value.split("/")
            tags[name] = [(int(number), int(total))]
        elif name == "tmpo":
            tags[name] = [int(value)]
        elif name == "cpil":
            tags[name] = value == "1"
        elif name.startswith("----"):
            tags[name] = [MP4FreeForm(value.encode("utf-8"))]
        else:
            tags[name] = [value]
        tags.save()
    elif kind == "wma":
        tags = ASF(path)
        tags[name] = [value]
        tags.save()
    else:
        tags = mutagen.File(path)
        tags[name] = [value]
        tags.save()
)py";

// The format family of a row, by its settings key.
enum Family { id3, vorbis, ape, mp4, asf, familyCount };

// Gives the column of KeyCase::native that applies to a row. Several rows share a tag family: "wv"
// and "mpc" files carry APE tags like "ape", and "tta", "wav", "aiff" and "dsf" carry ID3v2 like
// "mp3". The script's own grouping by file extension has to agree with this one.
Family familyOf(const std::string& settingsKey) {
  static const std::map<std::string, Family> families = {{"mp3", id3},  {"ogg", vorbis}, {"flac", vorbis},
                                                         {"opus", vorbis}, {"spx", vorbis}, {"ape", ape},
                                                         {"wv", ape},     {"mpc", ape},    {"tta", id3},
                                                         {"m4a", mp4},    {"wma", asf},    {"wav", id3},
                                                         {"aiff", id3},   {"dsf", id3}};
  // at() throws for a key that is not in the map, so a newly declared row fails its tests until it
  // is given a family here.
  return families.at(settingsKey);
}

// An untagged (or barely tagged) file of the row, made by its encoder.
std::string freshFileName(const std::string& settingsKey) {
  // The extension matters as much as the file: freshCopy passes it on, and the script picks its
  // reader by it. The "aiff" row uses an .aifc file, which is why the script knows that ending
  // too.
  static const std::map<std::string, std::string> names = {
      {"mp3", "lame-cbr.mp3"},       {"ogg", "oggenc-untagged.ogg"}, {"flac", "flac.flac"}, {"opus", "opusenc.opus"},
      {"ape", "tone.ape"},           {"m4a", "ffmpeg-aac.m4a"},      {"wma", "ffmpeg-wmav1.wma"},
      {"wav", "ffmpeg-info.wav"},    {"aiff", "ffmpeg.aifc"},        {"dsf", "tone-untagged.dsf"},
      {"wv", "ffmpeg.wv"},           {"mpc", "mpcenc.mpc"},          {"spx", "speexenc.spx"}, {"tta", "ffmpeg-untagged.tta"}};
  return names.at(settingsKey);
}

// A key, the value it is given, and the native name each family stores it under ("" where the family
// has no place for it). Vorbis and APE names are compared lower-cased.
struct KeyCase {
  // The name under which the tag holds the value. It also names the copy of the file made for this
  // case, so it must be unique in the table and hold no slash.
  const char* key;
  // Has to come through every family unchanged. MP4 keeps the tempo as a whole number, so "120"
  // returns as "120", while the script's int() would fail on "120.5".
  const char* value;
  // Indexed by Family, so the order must follow the enum. All five entries are needed: one left
  // out would be a null pointer, from which forEachStoredKey would build a std::string.
  std::array<const char*, familyCount> native;  // id3, vorbis, ape, mp4, asf
};

const KeyCase keyCases[] = {
    {"TITLE", "Tïtle", {"TIT2", "title", "title", "\xC2\xA9nam", "Title"}},
    {"ARTIST", "Ärtist", {"TPE1", "artist", "artist", "\xC2\xA9" "ART", "Author"}},
    {"ALBUM", "Album", {"TALB", "album", "album", "\xC2\xA9" "alb", "WM/AlbumTitle"}},
    {"ALBUMARTIST", "Band", {"TPE2", "albumartist", "album artist", "aART", "WM/AlbumArtist"}},
    {"GENRE", "Jazz", {"TCON", "genre", "genre", "\xC2\xA9gen", "WM/Genre"}},
    {"COMMENT", "A comment", {"COMM", "comment", "comment", "\xC2\xA9" "cmt", "Description"}},
    {"COPYRIGHT", "(c) 2024", {"TCOP", "copyright", "copyright", "cprt", "Copyright"}},
    {"COMPOSER", "Composer", {"TCOM", "composer", "composer", "\xC2\xA9wrt", "WM/Composer"}},
    {"LYRICS", "La la la", {"USLT", "lyrics", "lyrics", "\xC2\xA9lyr", "WM/Lyrics"}},
    {"BPM", "120", {"TBPM", "bpm", "bpm", "tmpo", "WM/BeatsPerMinute"}},
    {"ARTISTSORT", "Artist, The", {"TSOP", "artistsort", "", "soar", "WM/ArtistSortOrder"}},
    {"ALBUMSORT", "Album, An", {"TSOA", "albumsort", "", "soal", "WM/AlbumSortOrder"}},
    {"GROUPING", "Group", {"TIT1", "grouping", "", "\xC2\xA9grp", "WM/ContentGroupDescription"}},
    {"CONDUCTOR", "Conductor", {"TPE3", "conductor", "", "", "WM/Conductor"}},
    {"MOOD", "calm", {"TXXX:MOOD", "mood", "mood", "", "WM/Mood"}},
    {"ISRC", "USRC17607839", {"TSRC", "isrc", "isrc", "", "WM/ISRC"}},
    {"MUSICBRAINZ_ALBUMID", "5f0b2d46-0000-4000-8000-000000000001",
     {"TXXX:MusicBrainz Album Id", "musicbrainz_albumid", "musicbrainz_albumid",
      "----:com.apple.iTunes:MusicBrainz Album Id", "MusicBrainz/Album Id"}},
    {"REPLAYGAIN_TRACK_GAIN", "-6.50 dB",
     {"TXXX:REPLAYGAIN_TRACK_GAIN", "replaygain_track_gain", "replaygain_track_gain",
      "----:com.apple.iTunes:replaygain_track_gain", "REPLAYGAIN_TRACK_GAIN"}},
    {"MY OWN KEY", "mine", {"TXXX:MY OWN KEY", "my own key", "my own key", "----:com.apple.iTunes:MY OWN KEY", "MY OWN KEY"}},
};

// Runs once for each declared row. SetUp finds an encoded file and writes the script beside the
// working copies; the tests then change copies, never the source, and let one side read what the
// other wrote.
class KeyRoundTrip : public ::testing::TestWithParam<const RowDeclaration*> {
protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so the tests can count on source_ and
    // script_ being there.
    if (!haveMutagen()) GTEST_SKIP() << "mutagen missing";
    const std::string source = encodedFile(freshFileName(GetParam()->settingsKey));
    // An empty path means this machine cannot make the file, which says nothing about the tag
    // code, so the row is skipped and not failed.
    if (source.empty()) GTEST_SKIP() << "no encoder for " << GetParam()->settingsKey;
    source_ = source;
    // The temporary stream closes at the end of the statement, so the script is complete on disk
    // before Python is started.
    std::ofstream(script_) << mutagenScript;
  }

  // Keeps the extension, by which the script tells the formats apart. copy_file throws if the
  // target exists, so a name can be used once per test; each test has its own folder.
  std::string freshCopy(const std::string& name) {
    const std::string path = folder_.file(name + lowerExtension(source_));
    std::filesystem::copy_file(source_, path);
    return path;
  }

  // What mutagen reads: (name, value) pairs, Vorbis and APE names lower-cased.
  std::multimap<std::string, std::string> mutagenFields(const std::string& path) {
    std::string out;
    // An ASSERT cannot stand in a function that returns a value. After a failed dump the map lacks
    // the expected fields, so the holds() checks of the caller fail as well.
    EXPECT_EQ(runProgram({mutagenPython, script_, "dump", path}, &out), 0);
    std::istringstream in(out);
    // A multimap, because a field with several values is printed as several lines with the same
    // name.
    std::multimap<std::string, std::string> fields;
    for (std::string line; std::getline(in, line);) {
      // Only the first tab divides: "TCON\tJazz" gives TCON and Jazz, and later tabs stay in the
      // value. A line without a tab, such as the second line of a longer text, is dropped.
      const std::size_t tab = line.find('\t');
      if (tab != std::string::npos) fields.emplace(line.substr(0, tab), line.substr(tab + 1));
    }
    return fields;
  }

  // True if one of the values under the name is exactly this one; others beside it do no harm. The
  // name is compared as it stands, so Vorbis and APE names must be passed in lower case.
  static bool holds(const std::multimap<std::string, std::string>& fields, const std::string& name,
                    const std::string& value) {
    // A name that does not occur gives an empty range, for which any_of is false.
    const auto [first, last] = fields.equal_range(name);
    return std::any_of(first, last, [&](const auto& field) { return field.second == value; });
  }

  // Runs the check on a fresh copy of the file for each key the row's family has a place for.
  void forEachStoredKey(const std::function<void(const KeyCase&, const std::string& native, const std::string& path)>& check) {
    const Family family = familyOf(GetParam()->settingsKey);
    for (const KeyCase& c : keyCases) {
      const std::string native = c.native[family];
      if (native.empty()) continue;
      // All keys of a row run in one test, so a failure has to say which key and native name it
      // belongs to.
      SCOPED_TRACE(std::string(c.key) + " as " + native);
      // With a copy of its own, no key can meet a field written for another. An ASSERT that fails
      // inside the check leaves only that call, and the loop goes on with the next key.
      check(c, native, freshCopy(c.key));
    }
  }

  static void expectReadUnderItsKey(const KeyCase& c, const std::string& path) {
    Tag tag;
    ASSERT_TRUE(readWholeTag(path, tag));
    // Compares the whole list, so a second value left beside the new one fails too.
    EXPECT_EQ(tag.valuesOf(c.key), std::vector<std::string>{c.value});
  }

  // Must stay above script_, whose initializer calls folder_.file(): members are initialized in
  // the order of their declaration.
  TempFolder folder_;
  std::string source_;
  const std::string script_ = folder_.file("keys.py");
};

TEST_P(KeyRoundTrip, EachKeyWritesTheNativeFieldMutagenReads) {
  forEachStoredKey([&](const KeyCase& c, const std::string& native, const std::string& path) {
    ASSERT_TRUE(saveTagChanges(path, {{{KeyChange::Kind::set, c.key, {c.value}}}, {}, std::nullopt}));
    // Asking mutagen first is what proves the native name. Our own reader alone would also accept
    // a field that was written and read under the same wrong name.
    EXPECT_TRUE(holds(mutagenFields(path), native, c.value)) << "mutagen does not see it";
    expectReadUnderItsKey(c, path);
  });
}

TEST_P(KeyRoundTrip, EachNativeFieldMutagenWritesReadsUnderItsKey) {
  forEachStoredKey([&](const KeyCase& c, const std::string& native, const std::string& path) {
    // A script that ends with an exception gives a status other than 0, and then there is nothing
    // worth reading. Where the file has no tag yet, the script makes one for ID3 and APE.
    ASSERT_EQ(runProgram({mutagenPython, script_, "set", path, native, c.value}), 0);
    expectReadUnderItsKey(c, path);
  });
}

// Number and total are one field where the format stores them together, two keys in the tag.
TEST_P(KeyRoundTrip, TrackAndDiscTotalsTravelWithTheirNumbers) {
  const Family family = familyOf(GetParam()->settingsKey);
  const std::string path = freshCopy("totals");
  std::vector<KeyChange> keys = {{KeyChange::Kind::set, "TRACKNUMBER", {"3"}}, {KeyChange::Kind::set, "DISCNUMBER", {"1"}}};
  // Totals are set only where the row says it stores them. The id3, ape, mp4 and vorbis cases
  // below expect them, so the rows of those families have to say so.
  if (GetParam()->storesKey("TRACKTOTAL")) {
    keys.push_back({KeyChange::Kind::set, "TRACKTOTAL", {"12"}});
    keys.push_back({KeyChange::Kind::set, "DISCTOTAL", {"2"}});
  }
  ASSERT_TRUE(saveTagChanges(path, {keys, {}, std::nullopt}));
  const auto fields = mutagenFields(path);
  switch (family) {
    case id3:
      EXPECT_TRUE(holds(fields, "TRCK", "3/12"));
      EXPECT_TRUE(holds(fields, "TPOS", "1/2"));
      break;
    case ape:
      EXPECT_TRUE(holds(fields, "track", "3/12"));
      EXPECT_TRUE(holds(fields, "disc", "1/2"));
      break;
    case mp4:
      // The script prints mutagen's pair of numbers with "%d/%d", so (3, 12) arrives as "3/12".
      EXPECT_TRUE(holds(fields, "trkn", "3/12"));
      EXPECT_TRUE(holds(fields, "disk", "1/2"));
      break;
    case vorbis:
      // Written as two comments, or behind the number where the file already keeps it there.
      EXPECT_TRUE((holds(fields, "tracknumber", "3") && holds(fields, "tracktotal", "12")) ||
                  holds(fields, "tracknumber", "3/12"));
      EXPECT_TRUE(holds(fields, "discnumber", "1") && holds(fields, "disctotal", "2"));
      break;
    case asf:
      EXPECT_TRUE(holds(fields, "WM/TrackNumber", "3"));
      EXPECT_TRUE(holds(fields, "WM/PartOfSet", "1"));
      break;
    // Not a family, but named so that the switch covers the enum without a default; a compiler can
    // then warn about a family added later.
    case familyCount: break;
  }
  // A new number keeps the total.
  ASSERT_TRUE(saveTagChanges(path, {{{KeyChange::Kind::set, "TRACKNUMBER", {"5"}}}, {}, std::nullopt}));
  Tag tag;
  ASSERT_TRUE(readWholeTag(path, tag));
  // Where both share a field, "3/12" has to become "5/12" by the save, and the reader has to split
  // it again: "5" here and "12" below.
  EXPECT_EQ(tag.firstValue("TRACKNUMBER"), "5");
  if (GetParam()->storesKey("TRACKTOTAL")) {
    EXPECT_EQ(tag.firstValue("TRACKTOTAL"), "12");
  }
}

// The settings key becomes the last part of the test's name. gtest wants such names unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(EveryRow, KeyRoundTrip, testing::ValuesIn(declaredRows()),
                         [](const auto& info) { return info.param->settingsKey; });

}  // namespace
