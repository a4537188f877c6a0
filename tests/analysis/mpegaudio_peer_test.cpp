// Durations of files from real encoders against ffprobe.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "analysis/mpegaudio.h"
#include "testfiles.h"

namespace {

double ffprobeDuration(const std::string& path) {
  std::string output;
  if (runProgram({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path},
                 &output) != 0)
    return -1;
  return std::stod(output);
}

// Seconds of a two-channel 16-bit sine at the rate, as a WAV file.
Bytes sineWav(int seconds, int rate) {
  const int frames = seconds * rate;
  Bytes wav = toBytes("RIFF");
  appendLittleEndian(wav, 36 + frames * 4, 4);
  appendText(wav, "WAVEfmt ");
  appendLittleEndian(wav, 16, 4);
  appendLittleEndian(wav, 1, 2);
  appendLittleEndian(wav, 2, 2);
  appendLittleEndian(wav, rate, 4);
  appendLittleEndian(wav, rate * 4, 4);
  appendLittleEndian(wav, 4, 2);
  appendLittleEndian(wav, 16, 2);
  appendText(wav, "data");
  appendLittleEndian(wav, frames * 4, 4);
  for (int i = 0; i < frames; ++i) {
    // A rising tone keeps a VBR encoder busy enough to vary its frame sizes.
    const double t = static_cast<double>(i) / rate;
    const auto sample = static_cast<std::int16_t>(12000 * std::sin(2 * M_PI * (220 + 400 * t) * t));
    appendLittleEndian(wav, static_cast<std::uint16_t>(sample), 2);
    appendLittleEndian(wav, static_cast<std::uint16_t>(sample / 2), 2);
  }
  return wav;
}

}  // namespace

TEST(MpegAudioInterop, LameFilesLastAsLongAsFfprobeSays) {
  if (!haveProgram("lame") || !haveProgram("ffprobe")) GTEST_SKIP() << "lame or ffprobe missing";
  TempFolder folder;
  writeBytes(folder.file("in.wav"), sineWav(3, 44100));
  struct Case {
    const char* name;
    std::vector<std::string> options;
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
    EXPECT_EQ(std::string(mpeg.VBRHeader().Signature.data(), 4), "Info");
    EXPECT_EQ(mpegBitRate(mpeg.FirstFrame()), 24) << "the fault needs a faster first frame";
    EXPECT_NEAR(mpeg.Duration(), ffprobeDuration(out), 1.0);
    EXPECT_NEAR(mpeg.Duration(), 240, 1.0);
  }
}

TEST(MpegAudioInterop, PeerFilesAgreeWithFfprobe) {
  if (!haveProgram("ffprobe")) GTEST_SKIP() << "ffprobe missing";
  for (const char* name : {"bladeenc.mp3", "xing.mp3", "mpeg2.mp3", "rare_frames.mp3", "ape-id3v2.mp3"}) {
    const std::string path = PEER_FILE(name);
    TMPEGaudio mpeg;
    ASSERT_TRUE(mpeg.ReadFile(path)) << name;
    EXPECT_NEAR(mpeg.Duration(), ffprobeDuration(path), 0.05) << name;
  }
}

TEST(MpegAudioInterop, EveryPeerFileIsAnalysedSafely) {
  const std::string corpus = PEER_FILE("");
  TMPEGaudio mpeg;
  int analysed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    const std::string path = entry.path().string();
    const bool read = mpeg.ReadFile(path);
    const double duration = mpeg.Duration();
    EXPECT_TRUE(std::isfinite(duration) && duration >= 0) << path;
    if (!mpeg.FirstFrame().Present) {
      EXPECT_EQ(duration, 0) << path;
      EXPECT_FALSE(mpeg.ID3v2Tag().Exists()) << path;
    }
    analysed += read;
  }
  EXPECT_GT(analysed, 20);
}
