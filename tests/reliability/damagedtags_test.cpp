// Files whose tag claims more than it holds, and pictures a format cannot hold: every writer of the
// row refuses them, says why, and leaves the file byte-identical.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <span>

#include "../formats/mp4fixtures.h"
#include "encodedfiles.h"
#include "formats/common/imageheader.h"
#include "platform/errors.h"
#include "platform/failurereason.h"
#include "platform/messages.h"
#include "savedvalues.h"
#include "core/covers.h"
#include "core/dispatch.h"

namespace {

// Makes files that the writers have to refuse and runs each against a list of writers. A
// RefusedCase ties a function that makes the bytes to the writers to try and the reason they must
// record. For each writer the test puts the same bytes back on disk, clears the recorded failure,
// runs the writer, and then compares its result, the file, the names in the folder and the reason.
// The recorded failure and the message sink live outside the test, so the fixture resets both
// afterwards.
void storeLittleEndian32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<unsigned char>(value >> (8 * k));
}

// The APE tag of the file with the size in its footer changed by what sizeOf makes of the old one.
Bytes withApeTagSize(const Bytes& file, const std::function<std::uint32_t(std::uint32_t)>& sizeOf) {
  // An APE tag may carry the same signature in a header before its items, so the search takes the
  // last match, which is the footer's.
  const Bytes signature = toBytes("APETAGEX");
  const auto footer = std::find_end(file.begin(), file.end(), signature.begin(), signature.end());
  EXPECT_NE(footer, file.end());
  // The size field follows the 8 bytes of signature and 4 bytes of version, hence 12.
  const auto at = static_cast<std::size_t>(footer - file.begin()) + 12;
  Bytes damaged = file;
  // A byte is promoted to int before a shift, and 0x80 or more shifted by 24 would overflow it, so
  // the top byte is widened to 32 unsigned bits first.
  const std::uint32_t size = file[at] | (file[at + 1] << 8) | (file[at + 2] << 16) | (std::uint32_t{file[at + 3]} << 24);
  storeLittleEndian32(damaged, at, sizeOf(size));
  return damaged;
}

// Empty when encodedFile gives no path. The moov helper below hands the empty buffer on, and the
// test then skips the case.
Bytes encoded(const std::string& name) {
  const std::string path = encodedFile(name);
  return path.empty() ? Bytes{} : readBytes(path);
}

// A sample in which no moov is found fails the expectation and comes back undamaged, as the test
// goes on after an EXPECT.
Bytes withEncodedMoovRunningToTheEnd(const std::string& name) {
  const Bytes bytes = encoded(name);
  if (bytes.empty()) return bytes;
  const std::optional<Bytes> damaged = mp4fixture::withMoovRunningToTheEnd(bytes);
  EXPECT_TRUE(damaged) << "no moov at the top of " << name;
  return damaged.value_or(bytes);
}

// A complete JPEG of the size: frame header, scan header, filler as its data, end marker.
PictureEdit jpegCoverOf(std::size_t size) {
  Bytes jpeg{0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0, 1, 0, 1, 1, 1, 0x11, 0, 0xFF, 0xDA, 0, 8, 1, 1, 0, 0, 63, 0};
  // Two bytes are left for the end marker, so that the image is exactly size bytes long. The size
  // must be at least 27, or this would cut into the 25 header bytes.
  jpeg.resize(size - 2, 0);
  jpeg.insert(jpeg.end(), {0xFF, 0xD9});
  CoverImage cover = frontCoverFromImage(ByteBuffer(jpeg.begin(), jpeg.end()));
  EXPECT_TRUE(cover.picture) << cover.refusal;
  return cover.picture ? PictureEdit{PictureEdit::Action::SetFront, std::move(*cover.picture)} : PictureEdit{};
}

// The smallest JPEG whose FLAC picture block (32 bytes of fields and "image/jpeg" beside the image)
// passes the block's 24-bit length.
constexpr std::size_t oversizedJpeg = 0xFFFFFF - 32 - 10 + 1;

struct Writer {
  const char* name;
  std::function<bool(const FormatRow&, const std::string&)> run;
};

// A writer may refuse by returning false or by throwing VelmoraError; both become false here.
// Another exception passes through and fails the test.
bool guarded(const std::function<bool()>& run) {
  try {
    return run();
  } catch (const VelmoraError&) {
    return false;
  }
}

// Only the remove goes through the row the test looked up; the saves are given nothing but the
// path.
const Writer everyWriter[] = {
    {"save of small texts", [](const FormatRow&, const std::string& path) { return saveEveryBox(path, smallTexts()); }},
    {"save of large texts", [](const FormatRow&, const std::string& path) { return saveEveryBox(path, largeTexts()); }},
    {"save of a cover", [](const FormatRow&, const std::string& path) { return saveCoverEdit(path, largeCoverEdit()); }},
    {"save of the extended fields",
     [](const FormatRow&, const std::string& path) { return saveExtendedFields(path, {"Album Artist", "1/2", "Composer", "3"}); }},
    {"remove", [](const FormatRow& row, const std::string& path) { return static_cast<bool>(row.remove(path)); }},
};

// The image is 16777215 - 32 - 10 + 1 = 16777174 bytes. With the 42 bytes beside it the block
// comes to 16777216, one more than 24 bits can hold.
const Writer oversizedCoverWriter[] = {
    {"save of a cover whose picture block passes 24 bits",
     [](const FormatRow&, const std::string& path) { return saveCoverEdit(path, jpegCoverOf(oversizedJpeg)); }},
};

// The bytes come from a function, so that samples are made when a case runs and not while the
// table is being initialized. The span only views its writers, so it must point at an array that
// outlives the case.
struct RefusedCase {
  const char* name;
  const char* extension;
  std::function<Bytes()> file;
  std::span<const Writer> writers;
  FailureReason reason;
};

// Found by GoogleTest through the argument's type, so that a failure prints the case's name and
// not the raw bytes of the struct.
void PrintTo(const RefusedCase& refused, std::ostream* out) { *out << refused.name; }

const RefusedCase refusedCases[] = {
    {"APE tag size 32 bytes too large", ".ape",
     [] { return withApeTagSize(encoded("tone-tagged.ape"), [](std::uint32_t size) { return size + 32; }); },
     everyWriter, FailureReason::damagedTag},
    {"APE tag size of the file length less 40", ".ape",
     [] {
       const Bytes file = encoded("tone-tagged.ape");
       // The old size is ignored. A file of 10000 bytes claims a tag of 9960, which reaches back
       // over nearly the whole file.
       return withApeTagSize(file, [&](std::uint32_t) { return static_cast<std::uint32_t>(file.size() - 40); });
     },
     everyWriter, FailureReason::damagedTag},
    {"moov of size 0 before the media data", ".m4a",
     [] { return withEncodedMoovRunningToTheEnd("ffmpeg-alac-faststart.m4a"); }, everyWriter,
     FailureReason::damagedTag},
    {"fragmented file with a moov of size 0", ".m4a",
     [] { return withEncodedMoovRunningToTheEnd("ffmpeg-aac-fragmented.m4a"); }, everyWriter,
     FailureReason::damagedTag},
    {"FLAC picture over 24 bits", ".flac", [] { return encoded("flac.flac"); }, oversizedCoverWriter,
     FailureReason::pictureTooLarge},
    {"Ogg Vorbis picture over 24 bits", ".ogg", [] { return encoded("oggenc.ogg"); }, oversizedCoverWriter,
     FailureReason::pictureTooLarge},
    {"Opus picture over 24 bits", ".opus", [] { return encoded("opusenc.opus"); }, oversizedCoverWriter,
     FailureReason::pictureTooLarge},
};

class RefusedFile : public testing::TestWithParam<RefusedCase> {
protected:
  // The sink swallows the messages of the refused saves; the one it replaces is kept for TearDown.
  void SetUp() override { previousSink_ = setMessageSink([](MessageKind, const std::string&) { return false; }); }
  void TearDown() override {
    setMessageSink(previousSink_);
    clearFailure();
  }

private:
  MessageSink previousSink_;
};

TEST_P(RefusedFile, EveryWriterRefusesItAndLeavesTheFileByteIdentical) {
  const RefusedCase& refused = GetParam();
  const Bytes bytes = refused.file();
  if (bytes.empty()) GTEST_SKIP() << "the encoder of the sample is not installed";
  TagDispatch dispatch;
  // The row is looked up by the extension alone; no file of this name is created.
  const FormatRow* row = dispatch.rowFor("file" + std::string(refused.extension));
  ASSERT_NE(row, nullptr);
  TempFolder folder;
  const std::string path = folder.file(std::string("damaged") + refused.extension);
  for (const Writer& writer : refused.writers) {
    SCOPED_TRACE(writer.name);
    // Written anew for each writer, so that one that did change the file can't spoil the check of
    // the next.
    writeBytes(path, bytes);
    clearFailure();
    EXPECT_FALSE(guarded([&] { return writer.run(*row, path); }));
    EXPECT_TRUE(readBytes(path) == bytes) << "the file changed";
    // A temporary file left behind would show up here as a second name.
    EXPECT_EQ(folderNames(folder.path()), std::vector<std::string>{"damaged" + std::string(refused.extension)});
    EXPECT_EQ(failureText(lastFailure()), failureText(refused.reason));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedFile, testing::ValuesIn(refusedCases), [](const auto& info) {
  std::string name = info.param.name;
  // GoogleTest wants letters, digits and underscores in these names: "FLAC picture over 24 bits"
  // becomes "FLAC_picture_over_24_bits". Names must still differ after this. The cast is needed
  // because isalnum is undefined for negative char values.
  std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  return name;
});

}  // namespace
