// Files made and tagged by other programs, read and saved here, then checked by those programs.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

#include "panelsave.h"
#include "oggfixtures.h"
#include "core/dispatch.h"

using namespace oggfixture;

namespace {

// A final line break adds no empty line, so output of nothing gives an empty list. A comment whose
// value contains a line break would come out as several lines.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Changes ASCII letters only, which leaves the bytes of UTF-8 sequences alone.
std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// The listing holds one NAME=value line per comment and leaves out the vendor, which is why
// vendorOf asks mutagen. Helpers that return a value use EXPECT, since ASSERT needs a void
// function.
std::vector<std::string> vorbiscommentList(const std::string& path) {
  std::string out;
  EXPECT_EQ(runProgram({"vorbiscomment", "-l", path}, &out), 0) << path;
  return linesOf(out);
}

std::string vendorOf(const std::string& path) {
  std::string out;
  // The script writes the vendor without a line break, so the output can be compared as it is.
  runProgram({mutagenPython, "-c", "import sys\nfrom mutagen.oggvorbis import OggVorbis\n"
                                   "sys.stdout.write(OggVorbis(sys.argv[1]).tags.vendor)", path}, &out);
  return out;
}

// Decodes to raw 16-bit samples, so that two calls around a save show whether the audio survived.
// The check for empty output keeps two decodes without sound from counting as equal.
std::string decoded(const std::string& path) {
  std::string pcm;
  EXPECT_EQ(runProgram({"ffmpeg", "-v", "error", "-i", path, "-map", "0:a", "-f", "s16le", "-"}, &pcm), 0);
  EXPECT_FALSE(pcm.empty());
  return pcm;
}

// ogginfo describes damaged pages and headers in its text, so the output is searched as well as
// the exit status.
void expectOgginfoClean(const std::string& path) {
  std::string out;
  EXPECT_EQ(runProgram({"ogginfo", path}, &out), 0) << out;
  EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
}

// What the panel should show for a comment list, by the names and their stand-ins.
audiotag expectedTag(const std::vector<std::string>& comments, const std::string& vendor) {
  std::map<std::string, std::string> last;
  for (const std::string& line : comments) {
    // Names are compared in upper case and a later comment replaces an earlier one of the same
    // name. A line without an equals sign is ignored.
    const auto equals = line.find('=');
    if (equals != std::string::npos) last[upper(line.substr(0, equals))] = line.substr(equals + 1);
  }
  audiotag tag;
  tag.Title = last["TITLE"];
  tag.Artist = last["ARTIST"].empty() ? last["PERFORMER"] : last["ARTIST"];
  tag.Album = last["ALBUM"];
  // "3/9" gives "3". Without a slash find returns npos and the whole text is kept.
  tag.Track = last["TRACKNUMBER"].substr(0, last["TRACKNUMBER"].find('/'));
  tag.Year = last["DATE"];
  tag.Genre = last["GENRE"];
  tag.Comment = last["COMMENT"].empty() ? last["DESCRIPTION"] : last["COMMENT"];
  tag.Copyright = vendor;
  return tag;
}

// Counts the pages up to the one on which the third packet ends, as a Vorbis stream opens with
// three header packets and its audio starts on a fresh page. A lacing value below 255 ends a
// packet. With the first header on its own page and the other two sharing the next, the result is
// 2. If fewer than three packets end, all pages count.
std::size_t headerPageCount(const std::vector<ParsedPage>& pages) {
  std::size_t ended = 0;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    for (const unsigned char value : pages[i].lacing) ended += value < 255;
    if (ended >= 3) return i + 1;
  }
  return pages.size();
}

// Gives each test a temporary folder with a raw tone in it and a dispatch of its own. A skip in
// SetUp keeps the test body from running, so the tests can rely on the outside programs being
// there.
class OggTools : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* tool : {"oggenc", "ffmpeg", "vorbiscomment", "ogginfo"})
      if (!haveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
    if (!haveMutagen()) GTEST_SKIP() << "python3-mutagen is not installed";
    // A second and a half of a stereo tone, as raw 16-bit samples.
    raw_ = folder_.file("tone.raw");
    Bytes samples;
    // 66150 sample pairs at 44100 per second last 1.5 seconds. A step of 0.0627 radians per sample
    // makes a tone of about 440 Hz.
    for (int i = 0; i < 66150; ++i) {
      const auto value = static_cast<long long>(8000 * std::sin(i * 0.0627));
      // The left sample comes first and the right one is its negative. The conversion to unsigned
      // keeps the two's complement bits, and the low two bytes are the signed 16-bit sample.
      appendLittleEndian(samples, static_cast<unsigned long long>(value), 2);
      appendLittleEndian(samples, static_cast<unsigned long long>(-value), 2);
    }
    writeBytes(raw_, samples);
  }

  // Encodes the tone into the test's folder and returns the path. Raw samples have no header, so
  // rate, channels and sample size are spelled out for both programs. Any encoder name but
  // "oggenc" means ffmpeg.
  std::string encode(const std::string& encoder, const std::string& name) {
    const std::string path = folder_.file(name);
    if (encoder == "oggenc")
      EXPECT_EQ(runProgram({"oggenc", "-Q", "-r", "-B", "16", "-C", "2", "-R", "44100", "-q", "0", "-o", path, raw_}), 0);
    else
      EXPECT_EQ(runProgram({"ffmpeg", "-v", "error", "-f", "s16le", "-ar", "44100", "-ac", "2", "-i", raw_, "-c:a",
                            "libvorbis", "-q:a", "0", "-y", path}),
                0);
    return path;
  }

  TempFolder folder_;
  std::string raw_;
  TagDispatch dispatch_;
};

void tagWithVorbiscomment(const std::string& path) {
  ASSERT_EQ(runProgram({"vorbiscomment", "-w", "-t", "title=Vorbis Title", "-t", "PERFORMER=Someone",
                        "-t", "tracknumber=3/9", "-t", "ENCODER=hand made", "-t", "DESCRIPTION=described",
                        "-t", "REPLAYGAIN_TRACK_GAIN=-1.5 dB", "-t", "Genre=Jazz", path}), 0);
}

void tagWithMutagen(const std::string& path, bool picture) {
  const char* script =
      "import sys, base64, os\n"
      "from mutagen.oggvorbis import OggVorbis\n"
      "from mutagen.flac import Picture\n"
      "f = OggVorbis(sys.argv[1])\n"
      "f['ARTIST'] = ['Mutagen Artist']\n"
      "f['album'] = ['Caf\\u00e9 \\U0001D11E']\n"
      "f['date'] = ['1999']\n"
      "f['comment'] = ['a comment']\n"
      "f['replaygain_album_peak'] = ['0.9']\n"
      "if sys.argv[2] == 'yes':\n"
      "    p = Picture(); p.type = 3; p.mime = 'image/jpeg'; p.data = bytes(range(256)) * 400\n"
      "    f['METADATA_BLOCK_PICTURE'] = [base64.b64encode(p.write()).decode()]\n"
      "f['musicbrainz_trackid'] = ['abc']\n"
      "f.save()\n";
  // The picture has 256 * 400 = 102400 bytes, over 136000 characters in base64. An Ogg page holds
  // at most 255 * 255 = 65025 bytes, so the comment header spans several pages, with another
  // comment behind the picture. The album has a two-byte and a four-byte UTF-8 character.
  ASSERT_EQ(runProgram({mutagenPython, "-c", script, path, picture ? "yes" : "no"}), 0);
}

}  // namespace

TEST_F(OggTools, FilesOfOtherProgramsShowTheirCommentsAndSaveCleanly) {
  struct Case {
    const char* encoder;
    const char* tagger;
    bool picture;
  };
  const Case cases[] = {{"oggenc", "vorbiscomment", false}, {"ffmpeg", "", false},
                        {"oggenc", "mutagen", true}, {"ffmpeg", "mutagen", true}};
  // Numbers the files so that each case works on its own.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.encoder) + " " + c.tagger + (c.picture ? " picture" : ""));
    const std::string path = encode(c.encoder, "f" + std::to_string(n++) + ".ogg");
    if (std::string(c.tagger) == "vorbiscomment") tagWithVorbiscomment(path);
    if (std::string(c.tagger) == "mutagen") tagWithMutagen(path, c.picture);

    // The expected texts come from the outside programs, taken before anything is saved here.
    const std::vector<std::string> listed = vorbiscommentList(path);
    const FormatRow* row = dispatch_.rowFor(path);
    ASSERT_NE(row, nullptr);
    audiotag shown;
    row->readTag(path, shown);
    EXPECT_EQ(shown, expectedTag(listed, vendorOf(path)));
    ListEntry entry;
    row->listEntry(path, entry);
    EXPECT_GT(entry.duration, 1.4);

    // The bytes and the decoded sound from before the save are the reference for the checks after
    // it.
    const Bytes before = readBytes(path);
    const std::string pcm = decoded(path);
    audiotag texts = shown;
    texts.Title = "Saved \xC3\x9Cn\xC3\xAF";
    texts.Artist = "Artist";
    texts.Album = "Album";
    texts.Track = "12";
    texts.Year = "2024";
    texts.Genre = "Rock";
    texts.Comment = "Comment";
    texts.Copyright = "not written";
    ASSERT_TRUE(savePanelTexts(path, texts));
    expectOgginfoClean(path);
    // Each typed box is one comment of its name, a track total kept; every other comment stays, in order.
    const std::vector<std::pair<std::string, std::string>> typed = {
        {"TITLE", "Saved \xC3\x9Cn\xC3\xAF"}, {"ARTIST", "Artist"}, {"ALBUM", "Album"}, {"TRACKNUMBER", "12"},
        {"DATE", "2024"}, {"GENRE", "Rock"}, {"COMMENT", "Comment"}};
    // Matches names in any case, so a "title" from the tagger counts as the TITLE box.
    const auto isTyped = [&typed](const std::string& line) {
      const std::string name = upper(line.substr(0, line.find('=')));
      return std::any_of(typed.begin(), typed.end(), [&name](const auto& box) { return box.first == name; });
    };
    const std::vector<std::string> saved = vorbiscommentList(path);
    for (const auto& [name, value] : typed) {
      std::vector<std::string> values;
      for (const std::string& line : saved)
        if (upper(line.substr(0, line.find('='))) == name) values.push_back(line.substr(line.find('=') + 1));
      // A single value shows that the save replaced the old comment, whatever the case of its
      // name, instead of adding a second one.
      ASSERT_EQ(values.size(), 1u) << name;
      // The part behind a slash is left out of the comparison, so both "12" and "12/9" pass.
      EXPECT_EQ(values[0].substr(0, values[0].find('/')), value) << name;
    }
    // PERFORMER and DESCRIPTION are not box names, so they count among the others and must remain
    // even where ARTIST and COMMENT were newly added.
    std::vector<std::string> othersBefore, othersAfter;
    std::copy_if(listed.begin(), listed.end(), std::back_inserter(othersBefore), [&](const std::string& line) { return !isTyped(line); });
    std::copy_if(saved.begin(), saved.end(), std::back_inserter(othersAfter), [&](const std::string& line) { return !isTyped(line); });
    EXPECT_EQ(othersAfter, othersBefore);
    EXPECT_EQ(vendorOf(path), shown.Copyright);
    EXPECT_EQ(decoded(path), pcm);

    const Bytes after = readBytes(path);
    const auto oldPages = pagesOf(before);
    const auto newPages = pagesOf(after);
    const std::size_t oldHeaders = headerPageCount(oldPages);
    const std::size_t newHeaders = headerPageCount(newPages);
    // The comment header may take more or fewer pages than before, so the audio pages are paired
    // by counting from the end of the headers.
    ASSERT_EQ(oldPages.size() - oldHeaders, newPages.size() - newHeaders);
    for (std::size_t i = 0; i < oldPages.size() - oldHeaders; ++i) {
      const ParsedPage& a = oldPages[oldHeaders + i];
      const ParsedPage& b = newPages[newHeaders + i];
      EXPECT_EQ(a.granule, b.granule);
      // With the same number of header pages the audio pages keep their sequence numbers and must
      // match byte for byte. Otherwise the new numbers change the checksums too, and only the
      // granule positions can be compared.
      if (oldHeaders == newHeaders) {
        EXPECT_EQ(a.bytes, b.bytes) << "audio page " << i;
      }
    }

    // Removing takes the comments that the panel does not show as well, but leaves the vendor and
    // the sound.
    row->remove(path);
    expectOgginfoClean(path);
    EXPECT_TRUE(vorbiscommentList(path).empty());
    EXPECT_EQ(vendorOf(path), shown.Copyright);
    EXPECT_EQ(decoded(path), pcm);
  }
}

TEST_F(OggTools, AHeaderGrownPastItsPageStaysPlayable) {
  const std::string path = encode("oggenc", "big.ogg");
  const std::string pcm = decoded(path);
  const FormatRow* row = dispatch_.rowFor(path);
  audiotag texts;
  texts.Title = "Long";
  // 80000 bytes are more than the 65025 that one page can hold, so the headers must spread over
  // additional pages and the audio pages behind them move up in number.
  texts.Comment = std::string(80000, 'x');
  ASSERT_TRUE(savePanelTexts(path, texts));
  expectOgginfoClean(path);
  const auto listed = vorbiscommentList(path);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[1], "COMMENT=" + texts.Comment);
  EXPECT_EQ(decoded(path), pcm);
  EXPECT_GT(headerPageCount(pagesOf(readBytes(path))), 2u);
  row->remove(path);
  expectOgginfoClean(path);
  // Without the long comment the headers shrink back to two pages, so renumbering is tested in
  // both directions.
  EXPECT_EQ(headerPageCount(pagesOf(readBytes(path))), 2u);
  EXPECT_EQ(decoded(path), pcm);
}

TEST_F(OggTools, TwoAudioStreamsInOneFileShowFfprobesPlayTimeAndAreNotWritten) {
  const std::string single = encode("ffmpeg", "single.ogg");
  const std::string path = folder_.file("two.ogg");
  // Puts the 1.5-second tone and a generated 2.5-second one at half the sample rate side by side
  // into one file, as two Vorbis streams.
  ASSERT_EQ(runProgram({"ffmpeg", "-v", "error", "-i", single, "-f", "lavfi", "-i",
                        "sine=frequency=300:duration=2.5:sample_rate=22050", "-map", "0:a", "-map", "1:a", "-c:a",
                        "libvorbis", "-metadata:s:a:0", "title=First", "-y", path}),
            0);
  std::string probed;
  // csv=p=0 prints the bare number, which std::stod can read directly.
  ASSERT_EQ(runProgram({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries", "stream=duration", "-of",
                        "csv=p=0", path},
                       &probed),
            0);
  const FormatRow& row = *dispatch_.rowFor(path);
  ListEntry entry;
  row.listEntry(path, entry);
  EXPECT_NEAR(entry.duration, std::stod(probed), 1.0);
  const Bytes before = readBytes(path);
  const std::string pcm = decoded(path);
  audiotag panel;
  panel.Title = "Not written";
  // The save has to be refused before anything is written, as the unchanged bytes show.
  EXPECT_FALSE(savePanelTexts(path, panel));
  EXPECT_EQ(readBytes(path), before);
  EXPECT_EQ(decoded(path), pcm);
}
