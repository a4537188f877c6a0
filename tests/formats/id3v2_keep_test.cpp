// What a save keeps of the old ID3v2 tag, frame by frame as mutagen reads it before and after, and
// that strict readers (mutagen, eyeD3) accept the version-2.3 tag written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

#include "panelsave.h"
#include "formats/id3v2/id3v2.h"
#include "id3v2_builder.h"
#include "platform/files.h"
#include "testfiles.h"
#include "core/dispatch.h"

using namespace id3;

namespace {

// "frames": one line per frame in mutagen's own (version-2.4) terms, the encoding left out since a
// save may change it. "strict": what a strict version-2.3 reader objects to.
const char* const mutagenScript = R"(
import sys
from mutagen.id3 import ID3
command, path = sys.argv[1], sys.argv[2]
if command == "frames":
    tags = ID3(path, load_v1=False)
    for key in sorted(tags.keys()):
        fields = sorted((name, value) for name, value in vars(tags[key]).items() if name != "encoding")
        print("%s=%r" % (key, fields))
elif command == "strict":
    tags = ID3(path, load_v1=False, translate=False)
    if tags.version[:2] != (2, 3):
        print("version %d.%d" % tags.version[:2])
    for frame in tags.values():
        if getattr(frame, "encoding", 0) not in (0, 1):
            print("encoding %d in %s" % (frame.encoding, frame.FrameID))
)";

// A zero byte as a string of length one. Adding the literal "\0" to a std::string would add
// nothing, since a C string ends at its first zero.
const std::string zero(1, '\0');

// An old tag, the comment typed over it and the difference the save may make. Lines of the old tag
// that are not named in removed have to come back exactly as they were.
struct Case {
  const char* name;
  Bytes oldTag;
  const char* comment;  // typed into the panel; nullptr leaves it as shown
  std::vector<std::string> removed, added;  // mutagen's lines
};

// Splits the script's output at line ends; a last line break does not add an empty entry.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Four old tags and what a save changes in each. The last one types nothing, yet its comment of
// 300 two-byte letters is longer than the 500 bytes the reader takes from a frame. The panel thus
// holds a cut text, and the save must keep the full frame instead of writing the cut one back.
std::vector<Case> cases() {
  // The flag that asks for a frame to be dropped once the tag is altered sits at 0x80 of the first
  // flag byte in version 2.3 and at 0x40 in version 2.4. Both PRIV frames are therefore listed
  // under removed.
  const Bytes discardV23 = frame(3, "PRIV", toBytes("gone@example.org" + zero + "x"), 0x80);
  const Bytes discardV24 = frame(4, "PRIV", toBytes("gone@example.org" + zero + "x"), 0x40);
  // Encoding bytes to put in front of toBytes(), which adds none; latin1() brings its own zero.
  const Bytes u8 = {3}, u16be = {2};
  // mutagen shows version 2.2 frames under their four-letter names, so converted frames give the
  // same lines before and after. From version 2.4, the TIPL and TMCL people end up in one list,
  // TSST, TMOO and TDRL turn into TXXX frames, RVA2 is dropped, and the time 07:08 comes back as
  // 07:08:00. In the 2.3 case the German comment goes along with the English one, since neither
  // has a description, while iTunNORM stays.
  return {
      {"version 2.2: pictures, lyrics, user texts and comments converted",
       tag(2, {frame(2, "TT2", latin1("Title")), frame(2, "PIC", latin1("PNG\3cover" + zero + "\x89PNG")),
               frame(2, "TXX", latin1("key" + zero + "value")), frame(2, "ULT", latin1("eng" + zero + "Words")),
               frame(2, "COM", latin1("eng" + zero + "Mine")),
               frame(2, "COM", latin1("engiTunNORM" + zero + " 0001")),
               frame(2, "WXX", latin1("Shop" + zero + "http://shop.example")), frame(2, "TP2", latin1("Band")),
               frame(2, "TSP", latin1("Sort")), frame(2, "TCP", latin1("1")),
               frame(2, "CRM", latin1("x@y" + zero + "?" + zero + "data"))}),
       "New comment",
       {R"(COMM::eng=[('desc', ''), ('lang', 'eng'), ('text', ['Mine'])])"},
       {R"(COMM::eng=[('desc', ''), ('lang', 'eng'), ('text', ['New comment'])])"}},
      {"version 2.4: UTF-8, UTF-16BE, dates, people, frames without a version-2.3 form",
       tag(4, {frame(4, "TIT2", u8 + toBytes("Заголовок")),
               frame(4, "TXXX", u8 + toBytes("Ключ" + zero + "один" + zero + "два")),
               frame(4, "COMM", u16be + toBytes("deu") + utf16(u"Notiz", false, true) + Bytes{0, 0} +
                                    utf16(u"Grüße €", false, true)),
               frame(4, "COMM", u8 + toBytes("eng" + zero + "Mine")),
               frame(4, "USLT", u8 + toBytes("eng" + zero + "Слова")),
               frame(4, "APIC", u8 + toBytes("image/png" + zero + "\3Обложка" + zero + "\x89PNG")),
               frame(4, "WXXX", u8 + toBytes("Сайт" + zero + "http://site.example")),
               frame(4, "GEOB", u16be + toBytes("text/plain" + zero) + utf16(u"a.txt", false, true) + Bytes{0, 0} +
                                    utf16(u"Файл", false, true) + Bytes{0, 0} + toBytes("data")),
               frame(4, "TPE2", u8 + toBytes("A" + zero + "B")), frame(4, "TDRC", latin1("2004-05-06T07:08")),
               frame(4, "TDOR", latin1("1999-01-02")),
               frame(4, "TIPL", latin1("producer" + zero + "Bob" + zero + "mixer" + zero + "Al")),
               frame(4, "TMCL", latin1("piano" + zero + "Cy")), frame(4, "TDRL", latin1("2005")),
               frame(4, "TSST", latin1("Part")), frame(4, "TMOO", latin1("Calm")), frame(4, "TSOP", latin1("Sort")),
               frame(4, "RVA2", toBytes("track" + zero) + Bytes{1, 0, 0x10, 0}), discardV24}),
       "Neu",
       {R"(COMM::eng=[('desc', ''), ('lang', 'eng'), ('text', ['Mine'])])",
        R"(PRIV:gone@example.org:x=[('data', b'x'), ('owner', 'gone@example.org')])",
        R"(RVA2:track=[('channel', 1), ('desc', 'track'), ('gain', 0.03125), ('peak', 0.0)])",
        R"(TDRC=[('text', ['2004-05-06 07:08'])])",
        R"(TDRL=[('text', ['2005'])])", R"(TIPL=[('people', [['producer', 'Bob'], ['mixer', 'Al']])])",
        R"(TMCL=[('people', [['piano', 'Cy']])])", R"(TMOO=[('text', ['Calm'])])", R"(TSST=[('text', ['Part'])])"},
       {R"(COMM::eng=[('desc', ''), ('lang', 'eng'), ('text', ['Neu'])])",
        R"(TDRC=[('text', ['2004-05-06 07:08:00'])])",
        R"(TIPL=[('people', [['producer', 'Bob'], ['mixer', 'Al'], ['piano', 'Cy']])])",
        R"(TXXX:DISCSUBTITLE=[('desc', 'DISCSUBTITLE'), ('text', ['Part'])])",
        R"(TXXX:MOOD=[('desc', 'MOOD'), ('text', ['Calm'])])",
        R"(TXXX:RELEASEDATE=[('desc', 'RELEASEDATE'), ('text', ['2005'])])"}},
      {"version 2.3: several comments and links, a discarded frame",
       tag(3, {frame(3, "TIT2", latin1("Title")), frame(3, "COMM", latin1("eng" + zero + "Mine")),
               frame(3, "COMM", latin1("deu" + zero + "Meins")),
               frame(3, "COMM", latin1("engiTunNORM" + zero + " 0001")),
               frame(3, "WXXX", latin1(zero + "http://own.example")),
               frame(3, "WXXX", latin1("Shop" + zero + "http://shop.example")), discardV23}),
       "Changed",
       {R"(COMM::eng=[('desc', ''), ('lang', 'eng'), ('text', ['Mine'])])",
        R"(COMM::deu=[('desc', ''), ('lang', 'deu'), ('text', ['Meins'])])",
        R"(PRIV:gone@example.org:x=[('data', b'x'), ('owner', 'gone@example.org')])"},
       {R"(COMM::eng=[('desc', ''), ('lang', 'eng'), ('text', ['Changed'])])"}},
      {"version 2.3, nothing typed: every frame stays",
       tag(3, {frame(3, "TIT2", latin1("Title")), frame(3, "COMM", latin1("engiTunNORM" + zero + " 0001")),
               frame(3, "COMM", text(1, "eng") + utf16(u"") + Bytes{0, 0} + utf16(std::u16string(300, u'ж'))),
               frame(3, "WXXX", latin1("Shop" + zero + "http://shop.example"))}),
       nullptr, {}, {}},
  };
}

// Holds the folder and the script for comparing a tag before and after a save. As script is built
// from folder, the two must stay in this order.
struct SaveKeeps : ::testing::Test {
  TempFolder folder;
  std::string script = folder.file("frames.py");

  void SetUp() override {
    // A skip leaves SetUp at once and the test body does not run, so nothing below has to cope
    // with a missing program.
    if (!haveMutagen()) GTEST_SKIP() << "mutagen (python3-mutagen) missing";
    if (!haveProgram("lame")) GTEST_SKIP() << "lame missing";
    std::ofstream(script) << mutagenScript;
  }

  // A second of lame-encoded tone, without any tag.
  Bytes tone() {
    Bytes pcm;
    // One second at 44.1 kHz. Going through int keeps negative samples in two's complement, of
    // which the two low bytes are stored.
    for (int i = 0; i < 44100; ++i)
      appendLittleEndian(pcm, static_cast<unsigned>(static_cast<int>(8000 * std::sin(i * 0.05))), 2);
    writeBytes(folder.file("tone.raw"), pcm);
    // The format options stand in for the header that raw samples lack; a wrong one would make
    // lame misread them.
    EXPECT_EQ(runProgram({"lame", "--silent", "-r", "-s", "44.1", "-m", "m", "--bitwidth", "16", "--signed",
                          "--little-endian", folder.file("tone.raw"), folder.file("tone.mp3")}),
              0);
    return readBytes(folder.file("tone.mp3"));
  }

  // Runs one command of the script on one file and returns its output line by line. A failing
  // script is reported here and the test goes on with the lines it did print.
  std::vector<std::string> mutagen(const std::string& command, const std::string& path) {
    std::string output;
    EXPECT_EQ(runProgram({mutagenPython, script, command, path}, &output), 0) << command;
    return lines(output);
  }
};

// Puts each old tag in front of the same audio, reads it as the panel does, saves it with the
// case's comment and compares mutagen's lines. The expected list is worked out from the lines
// before the save, so a case names just what changes.
TEST_F(SaveKeeps, EveryFrameTheSaveDoesNotEdit) {
  TagDispatch dispatch;
  const Bytes audio = tone();
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.file("a.mp3");
    writeBytes(path, c.oldTag + audio);
    std::vector<std::string> before = mutagen("frames", path);
    // The script sorts by frame key, but set_difference and binary_search below need the whole
    // lines in order.
    std::sort(before.begin(), before.end());
    const FormatRow& row = *dispatch.rowFor(path);
    audiotag shown;
    // The texts handed to the save are those just read from the same file, so apart from a typed
    // comment nothing differs from what the panel showed.
    row.readTag(path, shown);
    if (c.comment) shown.Comment = c.comment;
    ASSERT_TRUE(savePanelTexts(path, shown));
    std::vector<std::string> expected, removed = c.removed;
    std::sort(removed.begin(), removed.end());
    // Old lines minus removed plus added. In the version 2.3 case seven lines lose three and gain
    // one, which leaves five.
    std::set_difference(before.begin(), before.end(), removed.begin(), removed.end(), std::back_inserter(expected));
    expected.insert(expected.end(), c.added.begin(), c.added.end());
    std::sort(expected.begin(), expected.end());
    // set_difference passes silently over a line that the old tag never had, so a misspelt entry
    // in removed would otherwise go unnoticed.
    for (const std::string& line : c.removed)
      EXPECT_TRUE(std::binary_search(before.begin(), before.end(), line)) << "not in the old tag: " << line;
    EXPECT_EQ(mutagen("frames", path), expected);
    // No output means a version 2.3 tag whose frames use encoding 0 or 1, or have no encoding at
    // all.
    EXPECT_EQ(mutagen("strict", path), std::vector<std::string>{});
    // eyeD3 is optional: where it is missing, this part is left out and the case still counts.
    if (haveProgram("eyeD3")) {
      std::string report;
      // The path reaches the shell as $0 and not as part of the command text, so spaces or quotes
      // in it do no harm. The error stream is joined to the output because complaints may be
      // printed there.
      EXPECT_EQ(runProgram({"sh", "-c", "eyeD3 --no-color \"$0\" 2>&1", path}, &report), 0);
      // The words are searched for as well because an exit status of 0 does not rule out a
      // warning.
      for (const char* complaint : {"WARNING", "ERROR", "Traceback", "Invalid"})
        EXPECT_EQ(report.find(complaint), std::string::npos) << report;
    }
  }
}

}  // namespace
