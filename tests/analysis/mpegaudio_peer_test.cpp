// Durations of files from real encoders against ffprobe.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "analysis/mpegaudio.h"
#include "encodedfiles.h"

namespace {

// Gives -1 when ffprobe exits with an error. A play time of zero or more misses that by at least a
// second, so a failed run shows up in the comparison and is not taken for a length.
double ffprobeDuration(const std::string& path) {
  std::string output;
  if (runProgram({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path},
                 &output) != 0)
    return -1;
  // The output is one bare number and a line end, which std::stod leaves unread. Text that does
  // not start with a number, such as N/A, makes it throw.
  return std::stod(output);
}

}  // namespace

TEST(MpegAudioInterop, LameFilesLastAsLongAsFfprobeSays) {
  if (!haveProgram("lame") || !haveProgram("ffprobe")) GTEST_SKIP() << "lame or ffprobe missing";
  TempFolder folder;
  writeBytes(folder.file("in.wav"), sineWav(3, 44100));
  struct Case {
    const char* name;
    std::vector<std::string> options;
    // Whether a Xing or Info header is expected. LAME writes one into constant-rate files too, so
    // only the case with -t has false here.
    bool xing;
  } cases[] = {
      {"CBR 128k, tags both ends",
       {"--cbr", "-b", "128", "--add-id3v2", "--pad-id3v2-size", "3000", "--tt", "Title"},
       true},
      {"CBR 32k, MPEG-2.5 mono", {"--cbr", "-b", "32", "--resample", "8", "-m", "m"}, true},
      {"CBR 128k without the Info frame", {"--cbr", "-b", "128", "-t"}, false},
      {"VBR V2, MPEG-1 stereo", {"-V", "2"}, true},
      {"VBR V5, MPEG-1 mono 32k", {"-V", "5", "-m", "m", "--resample", "32"}, true},
      {"VBR V5, MPEG-2 mono", {"-V", "5", "-m", "m", "--resample", "22.05"}, true},
      {"ABR 96k, MPEG-2 stereo", {"--abr", "96", "--resample", "24", "--id3v2-only", "--tt", "T"}, true},
  };
  for (const auto& c : cases) {
    // The cases share one output name. The ASSERT_EQ on the encoder's exit code therefore has to
    // end the test: going on would analyse the file the previous case left.
    const std::string out = folder.file("out.mp3");
    std::vector<std::string> argv = {"lame", "--quiet"};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.push_back(folder.file("in.wav"));
    argv.push_back(out);
    ASSERT_EQ(runProgram(argv), 0) << c.name;
    TMPEGaudio mpeg;
    ASSERT_TRUE(mpeg.ReadFile(out)) << c.name;
    ASSERT_TRUE(mpeg.FirstFrame().Present) << c.name;
    EXPECT_EQ(mpeg.VBRHeader().Present, c.xing) << c.name;
    // ffprobe leaves out the encoder's delay and padding, which the frames carry.
    EXPECT_NEAR(mpeg.Duration(), ffprobeDuration(out), 0.15) << c.name;
  }
}

// ffmpeg's LAME encoder writes its "Info" header into a first frame of 24 kbit/s, whatever the
// stream's rate: taken as the rate of an 8 kbit/s stream, it cut the play time to a third.
TEST(MpegAudioInterop, LowBitRateCbrLastsAsLongAsItsInfoFrameSays) {
  if (!haveProgram("ffmpeg") || !haveProgram("ffprobe")) GTEST_SKIP() << "ffmpeg or ffprobe missing";
  TempFolder folder;
  const std::string out = folder.file("out.mp3");
  for (const char* bitRate : {"8k", "16k"}) {
    SCOPED_TRACE(bitRate);
    ASSERT_EQ(runProgram({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                          "sine=frequency=300:sample_rate=8000:duration=240", "-ac", "1", "-c:a", "libmp3lame",
                          "-b:a", bitRate, out}),
              0);
    TMPEGaudio mpeg;
    ASSERT_TRUE(mpeg.ReadFile(out));
    // The signature is four characters without a terminating zero, so the string needs the
    // explicit length.
    EXPECT_EQ(std::string(mpeg.VBRHeader().Signature.data(), 4), "Info");
    // At 8 kbit/s, 240 s take about 240,000 bytes; divided by the first frame's 24 kbit/s they
    // would last only 80 s. Were the first frame no faster than the stream, the checks below would
    // pass without the frame count being used.
    EXPECT_EQ(mpegBitRate(mpeg.FirstFrame()), 24) << "the fault needs a faster first frame";
    EXPECT_NEAR(mpeg.Duration(), ffprobeDuration(out), 1.0);
    EXPECT_NEAR(mpeg.Duration(), 240, 1.0);
  }
}

TEST(MpegAudioInterop, PeerCorpusFilesAgreeWithFfprobe) {
  if (!haveProgram("ffprobe")) GTEST_SKIP() << "ffprobe missing";
  for (const char* name : {"bladeenc.mp3", "xing.mp3", "mpeg2.mp3", "rare_frames.mp3", "ape-id3v2.mp3"}) {
    const std::string path = PEER_FILE(name);
    TMPEGaudio mpeg;
    ASSERT_TRUE(mpeg.ReadFile(path)) << name;
    EXPECT_NEAR(mpeg.Duration(), ffprobeDuration(path), 0.05) << name;
  }
}

namespace {

// Files of every kind, MPEG or not: the analysis finds frames or none, never a wrong figure.
int analyseEach(const std::vector<std::string>& paths) {
  // One object reads the paths in turn, so a figure left over from one file would fail the checks
  // on a later file without frames.
  TMPEGaudio mpeg;
  int analysed = 0;
  for (const std::string& path : paths) {
    const bool read = mpeg.ReadFile(path);
    const double duration = mpeg.Duration();
    EXPECT_TRUE(std::isfinite(duration) && duration >= 0) << path;
    // A file without frames must leave the object reset, even if it starts with an ID3v2 tag.
    if (!mpeg.FirstFrame().Present) {
      EXPECT_EQ(duration, 0) << path;
      EXPECT_FALSE(mpeg.ID3v2Tag().Exists()) << path;
    }
    analysed += read;
  }
  return analysed;
}

}  // namespace

TEST(MpegAudioInterop, EveryEncodedFileIsAnalysedSafely) {
  std::vector<std::string> paths;
  for (const std::string& name : encodedFileNames())
    if (const std::string path = encodedFile(name); !path.empty()) paths.push_back(path);
  // Reading succeeds for the other formats as well, since finding no frames is not a failure.
  // Files that could not be made have an empty path and are left out of both counts.
  EXPECT_EQ(analyseEach(paths), static_cast<int>(paths.size()));
  // The MP3 files of the encoders hold a second of the tone.
  for (const std::string& name : encodedFileNames(".mp3")) {
    const std::string path = encodedFile(name);
    if (path.empty()) continue;
    TMPEGaudio mpeg;
    ASSERT_TRUE(mpeg.ReadFile(path)) << name;
    EXPECT_TRUE(mpeg.FirstFrame().Present) << name;
    EXPECT_NEAR(mpeg.Duration(), 1.0, 0.1) << name;
  }
}

TEST(MpegAudioInterop, EveryPeerCorpusFileIsAnalysedSafely) {
  std::vector<std::string> paths;
  for (const auto& entry : std::filesystem::directory_iterator(PEER_FILE(""))) paths.push_back(entry.path().string());
  // Some files of the corpus may be refused, so only a lower bound is checked; it also fails if
  // the folder holds too few files.
  EXPECT_GT(analyseEach(paths), 20);
}
