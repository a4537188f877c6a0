// velmora-tag cover over real MP3 files: show, set, extract, refuse, remove.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/files.h"
#include "testfiles.h"

namespace {

// An unset VELMORA_BINARY_DIR yields an empty path, because building a std::string from a null
// pointer is undefined.
std::string velmoraTag() {
  const char* binaryDir = std::getenv("VELMORA_BINARY_DIR");
  return binaryDir ? std::string(binaryDir) + "/velmora-tag" : std::string();
}

TEST(CoverCommand, ShowsSetsExtractsAndRemovesCovers) {
  if (!haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  const std::string program = velmoraTag();
  ASSERT_TRUE(fileExists(program)) << "velmora-tag is not built: " << program;
  TempFolder folder;
  const std::string first = folder.file("first.mp3"), second = folder.file("second song.mp3");
  const std::string image = folder.file("front.jpg");
  ASSERT_EQ(runProgram({"ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "sine=duration=0.5", "-c:a",
                        "libmp3lame", first}),
            0);
  // Copied before any cover is set, so both songs start without one. The space in the name checks
  // that a path travels as one argument.
  std::filesystem::copy_file(first, second);
  ASSERT_EQ(runProgram({"ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=320x240", "-frames:v", "1",
                        image}),
            0);
  const Bytes jpeg = readBytes(image);

  std::string output;
  EXPECT_EQ(runProgram({program, "cover", first, second}, &output), 0);
  EXPECT_EQ(output, first + ": no cover\n" + second + ": no cover\n");

  EXPECT_EQ(runProgram({program, "cover", first, second, "--set", image}), 0);
  EXPECT_EQ(runProgram({program, "cover", second}, &output), 0);
  EXPECT_EQ(output, second + ": front cover, image/jpeg, " + std::to_string(jpeg.size()) + " bytes, 320x240\n");

  // Several files need "{}" in the name they are extracted to.
  EXPECT_EQ(runProgram({program, "cover", first, second, "--extract", folder.file("cover.jpg")}), 2);
  // The "{}" stands for each song's file name without its extension, so first.mp3 gives
  // first.cover.jpg. Reading both files back also proves that the single --set above reached the
  // first song.
  EXPECT_EQ(runProgram({program, "cover", first, second, "--extract", folder.file("{}.cover.jpg")}), 0);
  EXPECT_EQ(readBytes(folder.file("first.cover.jpg")), jpeg);
  EXPECT_EQ(readBytes(folder.file("second song.cover.jpg")), jpeg);

  const std::string gif = folder.file("picture.gif");
  writeBytes(gif, toBytes("GIF89a\x01\x00\x01\x00"));
  // Taken while the song holds the JPEG cover, so every refused --set below must leave both the
  // tag and the audio untouched.
  const Bytes before = readBytes(first);
  EXPECT_EQ(runProgram({program, "cover", first, "--set", gif}), 1);
  EXPECT_EQ(readBytes(first), before);

  // A picture cut short still shows its header, but not its end.
  const std::string png = folder.file("front.png");
  ASSERT_EQ(runProgram({"ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=32x24", "-frames:v", "1", png}), 0);
  for (const std::string& whole : {image, png}) {
    const std::string cut = folder.file("cut-" + whole.substr(whole.rfind('/') + 1));
    const Bytes bytes = readBytes(whole);
    // Twenty bytes are enough to take away the JPEG's two-byte end marker and the PNG's
    // twelve-byte closing IEND chunk.
    writeBytes(cut, Bytes(bytes.begin(), bytes.end() - 20));
    // The shell is there only for 2>&1, which puts the error message into the captured output. The
    // paths arrive as $0, $1 and $2, so their characters need no escaping.
    EXPECT_EQ(runProgram({"sh", "-c", "\"$0\" cover \"$1\" --set \"$2\" 2>&1", program, first, cut}, &output), 1);
    EXPECT_EQ(output, "velmora-tag: " + cut + ": The file is not a complete JPEG or PNG image.\n");
    EXPECT_EQ(readBytes(first), before);
  }

  EXPECT_EQ(runProgram({program, "cover", first, "--remove"}), 0);
  EXPECT_EQ(runProgram({program, "cover", first}, &output), 0);
  EXPECT_EQ(output, first + ": no cover\n");
  // With no cover left to extract the exit status is 1, unlike the 2 for the wrong command line
  // above.
  EXPECT_EQ(runProgram({program, "cover", first, "--extract", folder.file("none.jpg")}), 1);
}

}  // namespace
