// WMA files of other tools: made by ffmpeg, retagged by mutagen, and the peer corpus; what Velmora
// shows and writes is checked against mutagen-inspect and ffprobe.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sstream>

#include "panelsave.h"
#include "asffixture.h"
#include "platform/text.h"
#include "encodedfiles.h"
#include "core/dispatch.h"

namespace {

// Both halves are needed: mutagen-inspect may be on the path while the interpreter in
// mutagenPython cannot import the module. The tests use the first for listings and the second to
// retag and to read play times.
bool haveMutagenAsf() {
  return haveProgram("mutagen-inspect") && runProgram({mutagenPython, "-c", "import mutagen.asf"}) == 0;
}

// Gives the listing as a set, so a test can ask for a line wherever it stands. Order and repeated
// lines are lost in this form; where they matter the test compares the vectors of
// asf::mutagenAttributes instead.
std::set<std::string> mutagenLines(const std::string& path) {
  std::string output;
  EXPECT_EQ(runProgram({"mutagen-inspect", path}, &output), 0);
  std::set<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.insert(line);
  return lines;
}

// Asks only for stream parameters and play times, no tags, so the text before and after a retag
// can be compared as a whole. With "-v error" ffprobe leaves out its banner, which would otherwise
// get in the way of reading a failure.
std::string ffprobeSummary(const std::string& path) {
  std::string output;
  EXPECT_EQ(runProgram({"ffprobe", "-v", "error", "-show_entries",
                        "format=duration:stream=codec_name,sample_rate,channels,bit_rate,duration", "-of",
                        "default=nw=1", path},
                       &output),
            0);
  return output;
}

// Play time in seconds as mutagen reads it (ffprobe gives none for some files).
double mutagenDuration(const std::string& path) {
  std::string output;
  // The exit code is not looked at here: if the script prints no number, std::stod throws and the
  // test fails at that point.
  runProgram({mutagenPython, "-c", "import sys, mutagen.asf; print(mutagen.asf.ASF(sys.argv[1]).info.length)", path},
             &output);
  return std::stod(output);
}

// Lower-cases the name so that "Title" and "title" count as one key. A line without "=" comes back
// whole, since find then gives npos and substr takes everything.
std::string keyOf(const std::string& line) { return lowerAscii(line.substr(0, line.find('='))); }

audiotag panelOf(const FormatRow& row, const std::string& path) {
  audiotag tag;
  row.readTag(path, tag);
  return tag;
}

// Retags the way other programs do: a DWORD track number, a QWORD year, a lower-case name,
// 300-character texts, two values of one name, values of other types and with a language.
const char* const retagScript = R"(
import sys
from mutagen.asf import ASF, ASFDWordAttribute, ASFQWordAttribute, ASFByteArrayAttribute, ASFUnicodeAttribute
f = ASF(sys.argv[1])
del f.tags['title']
del f.tags['WM/AlbumTitle']
f.tags['wm/albumtitle'] = ['Lower-case album']
f.tags['WM/TrackNumber'] = [ASFDWordAttribute(7)]
f.tags['WM/Year'] = [ASFQWordAttribute(2004)]
f.tags['Title'] = ['T' * 300]
f.tags['Description'] = ['D' * 300]
f.tags['WM/Composer'] = ['Composer', 'C' * 300]
f.tags['WM/EncodedBy'] = ['Encoder', ASFDWordAttribute(5)]
f.tags['WM/Lyrics'] = ['Words', ASFUnicodeAttribute('Worte', language=1), ASFByteArrayAttribute(b'\x00\x01')]
f.tags['WM/URL'] = ['http://example.org']
f.save()
)";

std::vector<std::string> withoutKeys(std::vector<std::string> lines, std::initializer_list<const char*> keys) {
  std::erase_if(lines, [&](const std::string& line) {
    // The closing quote and the comma belong to the prefix, so the key Title does not also drop a
    // name that merely begins with Title. The match is case-sensitive, so an attribute spelled
    // "title" stays in the list.
    return std::any_of(keys.begin(), keys.end(),
                       [&](const char* key) { return line.rfind("('" + std::string(key) + "',", 0) == 0; });
  });
  return lines;
}

}  // namespace

TEST(WmaInterop, FfmpegFileRetaggedByMutagenShowsAndSavesLikeMutagenReadsIt) {
  if (!haveProgram("ffmpeg") || !haveProgram("ffprobe") || !haveMutagenAsf())
    GTEST_SKIP() << "ffmpeg, ffprobe or mutagen is missing";
  TempFolder folder;
  const std::string path = folder.file("made.wma");
  // One second of a sine tone is enough to get a real stream, and the metadata gives the retag
  // script names to delete and replace.
  ASSERT_EQ(runProgram({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a",
                        "wmav2", "-b:a", "64k", "-metadata", "title=Song", "-metadata", "artist=Art", "-metadata",
                        "album=Alb", "-metadata", "genre=Rock", "-metadata", "track=5", "-metadata", "comment=Comment",
                        "-metadata", "copyright=(c) me", path}),
            0);
  ASSERT_EQ(runProgram({mutagenPython, "-c", retagScript, path}), 0);

  TagDispatch dispatch;
  const FormatRow& row = *dispatch.rowFor(path);
  const audiotag shown = panelOf(row, path);
  // The values show how each retagged attribute reaches the panel: the title is cut from 300 to
  // 255 characters while the comment stays whole, the DWORD 7 and the QWORD 2004 become text, and
  // the album is found under its lower-case name.
  EXPECT_EQ(shown, (audiotag{std::string(255, 'T'), "Art", "Lower-case album", "7", "2004", "Rock",
                             std::string(300, 'D'), "(c) me"}));

  // Boxes left as they were change nothing.
  const Bytes untouched = readBytes(path);
  // The panel holds only 255 of the 300 title characters, so a save that wrote every box would
  // shorten the file's title. Equal bytes prove that a box equal to what was read is not written.
  ASSERT_TRUE(savePanelTexts(path, shown));
  EXPECT_EQ(readBytes(path), untouched);

  const std::vector<std::string> attributesBefore = asf::mutagenAttributes(path);
  // Guards the comparisons below, which would prove little on a nearly empty list.
  EXPECT_GE(attributesBefore.size(), 15u);
  const std::set<std::string> before = mutagenLines(path);
  const std::string probedBefore = ffprobeSummary(path);
  const Bytes bytesBefore = readBytes(path);
  audiotag panel = shown;
  // The three boxes cover a string, a QWORD and a DWORD attribute; the other five keep what was
  // read.
  panel.Title = "New title";
  panel.Year = "2020";
  panel.Track = "9";
  ASSERT_TRUE(savePanelTexts(path, panel));

  EXPECT_EQ(panelOf(row, path), panel);
  const std::set<std::string> after = mutagenLines(path);
  // The album line keeps its lower-case name: a save must not respell an attribute it does not
  // touch.
  for (const char* line : {"Title=New title", "WM/Year=2020", "WM/TrackNumber=9", "wm/albumtitle=Lower-case album",
                           "WM/Composer=Composer", "WM/EncodedBy=Encoder", "WM/Lyrics=Words"})
    EXPECT_TRUE(after.count(line)) << line;
  // Vectors compare in order and with repeats, so a lost second composer or a moved attribute
  // fails here, which the set of lines could hide. The three changed names are taken out on both
  // sides.
  EXPECT_EQ(withoutKeys(asf::mutagenAttributes(path), {"Title", "WM/Year", "WM/TrackNumber"}),
            withoutKeys(attributesBefore, {"Title", "WM/Year", "WM/TrackNumber"}));
  for (const std::string& line : before)
    if (keyOf(line) != "title" && keyOf(line) != "wm/year" && keyOf(line) != "wm/tracknumber") {
      // Cut to 80 characters in the message because some values are 300 characters long.
      EXPECT_TRUE(after.count(line)) << "lost: " << line.substr(0, 80);
    }
  EXPECT_EQ(ffprobeSummary(path), probedBefore);
  EXPECT_EQ(asf::body(readBytes(path)), asf::body(bytesBefore));

  row.remove(path);
  EXPECT_EQ(panelOf(row, path), audiotag{});
  const std::set<std::string> removed = mutagenLines(path);
  for (const std::string& line : removed)
    EXPECT_EQ(std::string("title author copyright description wm/encodedby wm/genre wm/composer wm/albumtitle "
                          "wm/year wm/tracknumber wm/url wm/lyrics")
                  .find(keyOf(line) + " "),
              std::string::npos)
        << "left after remove: " << line.substr(0, 80);
  // Remove must not empty the whole tag: an attribute the panel and the record know nothing of has
  // to be there still.
  EXPECT_TRUE(std::any_of(removed.begin(), removed.end(),
                          [](const std::string& line) { return line.rfind("WM/EncodingSettings=", 0) == 0; }));
  EXPECT_EQ(ffprobeSummary(path), probedBefore);
  EXPECT_EQ(asf::body(readBytes(path)), asf::body(bytesBefore));
}

namespace {

// Each file keeps its stream through a save and a remove: the listed play time is what mutagen
// reads, and ffprobe sees the same stream afterwards.
void expectSaveAndRemoveKeepTheStream(const std::vector<std::string>& sources) {
  // A missing tool only drops its own checks; the save and remove checks run regardless, so the
  // callers need no skip for ffprobe or mutagen.
  const bool probe = haveProgram("ffprobe");
  const bool mutagen = haveMutagenAsf();
  TagDispatch dispatch;
  TempFolder folder;
  for (const std::string& source : sources) {
    const std::string name = std::filesystem::path(source).filename().string();
    const std::string path = folder.file(name);
    const Bytes original = readBytes(source);
    // Works on a copy, as the sources are shared files that must keep their bytes for other tests.
    writeBytes(path, original);
    const FormatRow& row = *dispatch.rowFor(path);
    ListEntry listed;
    row.listEntry(path, listed);
    if (mutagen) {
      // The list holds whole seconds, so mutagen's fraction is cut off first: 2.95 has to be
      // listed as 2, not 3.
      EXPECT_EQ(listed.duration, std::floor(mutagenDuration(path))) << name;
    }
    const std::string probed = probe ? ffprobeSummary(path) : "";

    audiotag panel = panelOf(row, path);
    panel.Title = "Saved by Velmora";
    // The non-ASCII letter checks that the text survives the way from the panel into the file and
    // back.
    panel.Comment = "Kommentar \u00e4";
    // ASSERT leaves this helper, not just the current pass, so the sources after a failed save go
    // unchecked.
    ASSERT_TRUE(savePanelTexts(path, panel)) << name;
    EXPECT_EQ(panelOf(row, path), panel) << name;
    EXPECT_EQ(asf::body(readBytes(path)), asf::body(original)) << name;
    if (probe) {
      EXPECT_EQ(ffprobeSummary(path), probed) << name;
    }
    row.remove(path);
    EXPECT_EQ(panelOf(row, path), audiotag{}) << name;
    ListEntry afterRemove;
    row.listEntry(path, afterRemove);
    // Play time must not depend on the tags, so the list entry read after the remove has to agree
    // with the first one.
    EXPECT_EQ(afterRemove.duration, listed.duration) << name;
    if (probe) {
      EXPECT_EQ(ffprobeSummary(path), probed) << name;
    }
  }
}

}  // namespace

TEST(WmaInterop, EncodedFilesLoadAndSurviveASaveAndARemove) {
  const std::string wmav2 = encodedFile("ffmpeg-wmav2.wma");
  const std::string wmav1 = encodedFile("ffmpeg-wmav1.wma");
  if (wmav2.empty() || wmav1.empty()) GTEST_SKIP() << "ffmpeg is not installed";
  TagDispatch dispatch;
  EXPECT_EQ(panelOf(*dispatch.rowFor(wmav2), wmav2), (audiotag{"Title", "Artist", "Album", "3", "", "Rock", "", ""}));
  // The wmav1 file carries no tags, so it covers a save that has to add the first ones.
  EXPECT_EQ(panelOf(*dispatch.rowFor(wmav1), wmav1), audiotag{});
  expectSaveAndRemoveKeepTheStream({wmav2, wmav1});
}

TEST(WmaInterop, EveryWmaOfThePeerCorpusLoadsAndSurvivesASaveAndARemove) {
  std::vector<std::string> sources;
  for (const auto& entry : std::filesystem::directory_iterator(PEER_FILE("")))
    if (lowerExtension(entry.path().filename().string()) == ".wma") sources.push_back(entry.path().string());
  // Without a lower bound the test would pass on a folder with no WMA files, as the helper's loop
  // would not run at all.
  EXPECT_GE(sources.size(), 3u);
  expectSaveAndRemoveKeepTheStream(sources);

  TempFolder folder;
  const std::string example = folder.file("real_example.wma");
  writeBytes(example, readBytes(PEER_FILE("real_example.wma")));
  TagDispatch dispatch;
  EXPECT_EQ(panelOf(*dispatch.rowFor(example), example),
            (audiotag{"Wake Up, Get Up, Get Out There", "Shoji Meguro", "Persona 5: Sounds of Rebellion", "1", "",
                      "Alternative", "", ""}));
}
