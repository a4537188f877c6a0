// ID3v2 tags written by mutagen read here, and tags saved here read by mutagen.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "panelsave.h"
#include "formats/id3v2/id3v2.h"
#include "id3v2_builder.h"
#include "platform/files.h"
#include "testfiles.h"
#include "core/dispatch.h"

using namespace id3;

namespace {

// Debian's python3 has mutagen; the python3 first on the PATH may not.

const char* const mutagenScript = R"(
import sys
from mutagen.id3 import ID3, APIC, COMM, PRIV, POPM, TALB, TCOM, TCON, TCOP, TDRC, TIT2, TPE1, TRCK, TXXX, USLT, WOAR

TABLE = {"TIT2", "TPE1", "TALB", "TRCK", "TYER", "TCON", "COMM", "TCOM", "TENC", "TCOP", "TLAN",
         "WXXX", "TDRC", "TOPE", "TIT1", "TOAL"}
command, path = sys.argv[1], sys.argv[2]

def fields(path, version, encoding):
    wide = encoding != 0
    tags = ID3()
    tags.add(TIT2(encoding=encoding, text=["Заголовок ÿ 日本 😀" if wide else "Caf\xe9 \xff"]))
    tags.add(TPE1(encoding=encoding, text=["Künstler ǿ" if wide else "Artist"]))
    tags.add(TALB(encoding=encoding, text=["Album"]))
    tags.add(TRCK(encoding=encoding, text=["5/9"]))
    tags.add(TDRC(encoding=encoding, text=["2003-02-01"]))
    tags.add(TCON(encoding=encoding, text=["Pop"]))
    tags.add(COMM(encoding=encoding, lang="eng", desc="Note", text=["Коммент" if wide else "Comment"]))
    tags.add(TCOP(encoding=encoding, text=["Me"]))
    tags.save(path, v2_version=version)

if command == "fields":  # path, then version and encoding of each copy "path.<version>.<encoding>"
    for pair in sys.argv[3:]:
        version, encoding = map(int, pair.split(","))
        with open(path, "rb") as source, open("%s.%d.%d" % (path, version, encoding), "wb") as copy:
            copy.write(source.read())
        fields("%s.%d.%d" % (path, version, encoding), version, encoding)

elif command == "rich":
    version = int(sys.argv[3])
    encoding = 3 if version == 4 else 1
    tags = ID3()
    tags.add(TIT2(encoding=encoding, text=["Old title"]))
    tags.add(TCOM(encoding=encoding, text=["Composer ǿ"]))
    tags.add(APIC(encoding=encoding, mime="image/png", type=3, desc="cover",
                  data=bytes(range(256)) * 20 + b"\xff\x00\xff\xe0"))
    tags.add(TXXX(encoding=encoding, desc="replaygain_track_gain", text=["-1.02 dB"]))
    tags.add(USLT(encoding=encoding, lang="eng", desc="", text="Words ǿ\nand more"))
    tags.add(PRIV(owner="owner@example.org", data=b"\x00\x01\xff"))
    tags.add(COMM(encoding=encoding, lang="eng", desc="", text=["Old comment"]))
    tags.add(COMM(encoding=encoding, lang="eng", desc="iTunNORM", text=[" 0000021F 00000210"]))
    tags.add(POPM(email="me@example.org", rating=196, count=3))
    tags.add(WOAR(url="http://example.org/artist"))
    tags.save(path, v2_version=version)

elif command == "dump":
    tags = ID3(path, load_v1=False)
    print("version=%d.%d" % tags.version[:2])
    for key in sorted(tags.keys()):
        frame = tags[key]
        if frame.FrameID not in TABLE:  # the encoding may change: version 2.3 lacks UTF-8
            print("frame:%s %r" % (key, sorted((k, v) for k, v in vars(frame).items() if k != "encoding")))
    for name in ["TIT2", "TPE1", "TALB", "TRCK", "TDRC", "TCON", "TCOP", "TCOM"]:
        if name in tags:
            print("%s=%s" % (name, tags[name].text[0]))
    for frame in tags.getall("COMM"):
        print("COMM:%s:%s=%s" % (frame.lang, frame.desc, frame.text[0]))
)";

// Keeps the mutagen script and the audio files of one test in a folder of their own. folder has to
// stay declared before script, since the path of script is made from it when the members are
// initialised in that order.
struct Interop : ::testing::Test {
  TempFolder folder;
  std::string script = folder.file("tags.py");

  // GTEST_SKIP returns from SetUp and keeps the test body from running, so the script is written
  // just when both programs were found.
  void SetUp() override {
    if (!haveMutagen()) GTEST_SKIP() << "mutagen (python3-mutagen) missing";
    if (!haveProgram("lame")) GTEST_SKIP() << "lame missing";
    std::ofstream(script) << mutagenScript;
  }

  // A copy of a second of lame-encoded tone, without any tag.
  std::string freshAudio(const std::string& name) {
    const std::string tone = folder.file("tone.mp3");
    // The encoded tone is kept for the rest of the test, so each later call copies the same bytes
    // and copies can be compared with each other.
    if (!fileExists(tone)) {
      Bytes pcm;
      // 44100 samples at 44.1 kHz make one second, and 0.05 radians a sample is a tone of about
      // 351 Hz. The cast to int comes first because a negative double cannot be converted to
      // unsigned; -1 then becomes 0xFFFFFFFF, whose two low bytes FF FF are the 16-bit -1.
      for (int i = 0; i < 44100; ++i)
        appendLittleEndian(pcm, static_cast<unsigned>(static_cast<int>(8000 * std::sin(i * 0.05))), 2);
      writeBytes(folder.file("tone.raw"), pcm);
      // Raw PCM has no header, so rate, channel count, sample width, sign and byte order are all
      // given here and must agree with the loop above.
      EXPECT_EQ(runProgram({"lame", "--silent", "-r", "-s", "44.1", "-m", "m", "--bitwidth", "16", "--signed",
                            "--little-endian", folder.file("tone.raw"), tone}),
                0);
    }
    const std::string path = folder.file(name);
    // Writes over a file of the same name, which takes a tagged copy back to bare audio.
    writeBytes(path, readBytes(tone));
    return path;
  }

  // Runs the script with a command, a path and what else that command takes, and returns what it
  // printed. A failed run is reported without stopping the test, because ASSERT macros cannot be
  // used in a function that returns a value.
  std::string mutagen(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {mutagenPython, script};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::string output;
    EXPECT_EQ(runProgram(argv, &output), 0) << arguments[0];
    return output;
  }
};

// Length of the tag at the start of the file: the 10-byte header plus a size of four bytes with 7
// bits each. Size bytes 0, 0, 2, 1 give 10 + 256 + 1 = 267. The caller must pass a file that
// begins with a tag, as neither the "ID3" mark nor the length is checked here, and a footer is not
// counted.
std::size_t tagSize(const Bytes& file) {
  return 10 + ((file[6] << 21) | (file[7] << 14) | (file[8] << 7) | file[9]);
}

std::vector<std::string> linesStartingWith(const std::string& text, const std::string& prefix) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
  return lines;
}

// One run of the script writes six tagged copies of the same audio. Encodings 2 and 3 are asked
// for in version 4 alone, since version 2.3 has just Latin-1 and UTF-16 with a mark.
TEST_F(Interop, ReadsWhatMutagenWrites) {
  TagDispatch dispatch;
  const std::string audioPath = freshAudio("fields.mp3");
  mutagen({"fields", audioPath, "3,0", "3,1", "4,0", "4,1", "4,2", "4,3"});
  for (const auto& [version, encoding] : std::vector<std::pair<int, int>>{{3, 0}, {3, 1}, {4, 0}, {4, 1}, {4, 2}, {4, 3}}) {
    SCOPED_TRACE("version " + std::to_string(version) + " encoding " + std::to_string(encoding));
    const std::string path = audioPath + "." + std::to_string(version) + "." + std::to_string(encoding);
    TID3v2 id3v2;
    ASSERT_TRUE(id3v2.ReadTag(path));
    ASSERT_EQ(id3v2.TagVersion(), version);
    audiotag shown;
    // The copies end in ".3.0" and the like, so the row is looked up with a made-up mp3 name while
    // the real path goes to readTag.
    dispatch.rowFor("x.mp3")->readTag(path, shown);
    // Has to agree with "wide" in the script: Latin-1 cannot hold the Cyrillic, Japanese or emoji
    // texts, so encoding 0 gets plainer ones. The panel shows the track without its total, "5"
    // from "5/9", and the year of the date "2003-02-01".
    const bool wide = encoding != 0;
    EXPECT_EQ(shown, (audiotag{wide ? "Заголовок ÿ 日本 😀" : "Café ÿ", wide ? "Künstler ǿ" : "Artist", "Album", "5",
                               "2003", "Pop", wide ? "Коммент" : "Comment", "Me"}));
  }
}

// Lets mutagen write a tag full of frames, dumps it, saves typed texts over it and dumps it again.
// The two dumps show which frames changed, and the raw bytes show whether the audio did.
TEST_F(Interop, SavedTagsReadBackInMutagen) {
  const audiotag typed = {"Заголовок – 日本", "Café", "Album ǿ", "7", "2024", "Rock", "Коммент 😀", "© Me"};
  for (const int version : {3, 4}) {
    SCOPED_TRACE("version " + std::to_string(version));
    // The second pass gets bare audio under the same name, so the version 2.4 tag is not built on
    // what the first pass saved.
    const std::string path = freshAudio("rich.mp3");
    mutagen({"rich", path, std::to_string(version)});
    const Bytes before = readBytes(path);
    const std::string dumpBefore = mutagen({"dump", path});
    // The six are APIC, TXXX, USLT, PRIV, POPM and WOAR; the script leaves out frames named in its
    // TABLE. Without this check two empty lists would pass as equal further down.
    ASSERT_EQ(linesStartingWith(dumpBefore, "frame:").size(), 6u) << dumpBefore;

    ASSERT_TRUE(savePanelTexts(path, typed));
    const Bytes after = readBytes(path);
    const std::string dumpAfter = mutagen({"dump", path});

    // A version 2.4 tag is also saved as 2.3, which is why the script leaves the encoding out of
    // its "frame:" lines.
    EXPECT_EQ(linesStartingWith(dumpAfter, "version="), std::vector<std::string>{"version=2.3"});
    EXPECT_EQ(linesStartingWith(dumpAfter, "frame:"), linesStartingWith(dumpBefore, "frame:"));
    // The order is that of the script's list of names, with TCOM last. The composer is not among
    // the typed texts, so the old one must still be there. mutagen presents the year of a version
    // 2.3 tag as TDRC.
    EXPECT_EQ(linesStartingWith(dumpAfter, "T"),
              (std::vector<std::string>{"TIT2=Заголовок – 日本", "TPE1=Café", "TALB=Album ǿ", "TRCK=7", "TDRC=2024",
                                        "TCON=Rock", "TCOP=© Me", "TCOM=Composer ǿ"}));
    // Only the comment the panel showed changes.
    EXPECT_EQ(linesStartingWith(dumpAfter, "COMM"),
              (std::vector<std::string>{"COMM:eng:=Коммент 😀", "COMM:eng:iTunNORM= 0000021F 00000210"}));
    // The tag may grow or shrink in a save, so each file is cut at the length its own header
    // declares.
    EXPECT_EQ(Bytes(after.begin() + tagSize(after), after.end()), Bytes(before.begin() + tagSize(before), before.end()))
        << "audio changed";

    // Byte equality is asked of version 2.3 alone, because the version 2.4 tag holds UTF-8 texts,
    // which have to be encoded anew for 2.3.
    if (version == 3) {
      // Frames the program does not write from its fields are carried byte for byte.
      const Bytes ownComment = text(1, "eng") + utf16(u"") + Bytes{0, 0};
      const auto frames = WrittenTag(after).frames;
      for (const WrittenFrame& frame : WrittenTag(before).frames) {
        // A COMM frame counts as edited when it opens with encoding 1, "eng" and an empty
        // description. The iTunNORM comment has a description, so it does not match and must come
        // back unchanged.
        const bool edited = frame.identifier == "TIT2" || frame.identifier == "TCOM" ||
                            (frame.identifier == "COMM" && std::equal(ownComment.begin(), ownComment.end(),
                                                                      frame.content.begin()));
        if (!edited) {
          // Looks for an equal frame anywhere in the new tag; the order of the frames is free to
          // change.
          EXPECT_NE(std::find(frames.begin(), frames.end(), frame), frames.end()) << frame.identifier;
        }
      }
    }
  }
}

}  // namespace
