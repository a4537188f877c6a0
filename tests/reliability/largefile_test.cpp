// Files of more than 4 GiB: a small real file of each row, grown by a sparse hole where its format
// allows bytes that no reader looks at, lists with its title and play time and, where the format's
// tag is changed in place, saves and reads back. The hole takes no room on the disk; a save that
// rewrote the file would, and is caught by the file's inode.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>

#include "encodedfiles.h"
#include "samples.h"
#include "core/dispatch.h"

namespace {

// Past 2^32, so that a position kept in 32 bits, signed or not, cannot pass.
constexpr std::uint64_t holeSize = (std::uint64_t{1} << 32) + 12345;
// The disk must take the small files and what a save writes in place.
constexpr std::uint64_t neededRoom = std::uint64_t{64} << 20;

// The file as the bytes before the hole and the bytes behind it.
struct GrownLayout {
  Bytes head;
  Bytes tail;
};

std::uint64_t littleEndianAt(const Bytes& bytes, std::size_t at, int count) {
  std::uint64_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
  return value;
}

std::uint64_t bigEndianAt(const Bytes& bytes, std::size_t at, int count) {
  std::uint64_t value = 0;
  for (int i = 0; i < count; ++i) value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
  return value;
}

void storeLittleEndianAt(Bytes& bytes, std::size_t at, std::uint64_t value, int count) {
  for (int i = 0; i < count; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(value >> (8 * i));
}

GrownLayout splitAt(const Bytes& bytes, std::size_t at) {
  return {Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(at)),
          Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end())};
}

// Trailing zeros behind the audio frames: the stream's header gives the play time.
std::optional<GrownLayout> zerosBehind(const Bytes& bytes) { return splitAt(bytes, bytes.size()); }

// The hole behind the MPEG frames, before an ID3v1 tag at the end.
std::optional<GrownLayout> beforeId3v1(const Bytes& bytes) {
  const bool id3v1 = bytes.size() >= 128 && std::memcmp(&bytes[bytes.size() - 128], "TAG", 3) == 0;
  return splitAt(bytes, bytes.size() - (id3v1 ? 128 : 0));
}

// The hole before the last page, which the play time is read from.
std::optional<GrownLayout> beforeLastOggPage(const Bytes& bytes) {
  for (std::size_t at = bytes.size() - 4; at-- > 0;)
    if (std::memcmp(&bytes[at], "OggS", 4) == 0) return splitAt(bytes, at);
  return std::nullopt;
}

// The hole before the APE tag at the end (header and footer).
std::optional<GrownLayout> beforeApeTag(const Bytes& bytes) {
  if (bytes.size() < 64 || std::memcmp(&bytes[bytes.size() - 32], "APETAGEX", 8) != 0) return std::nullopt;
  const std::uint64_t tagSize = littleEndianAt(bytes, bytes.size() - 20, 4);
  const bool header = (littleEndianAt(bytes, bytes.size() - 12, 4) & 0x80000000u) != 0;
  const std::uint64_t length = tagSize + (header ? 32 : 0);
  if (length > bytes.size()) return std::nullopt;
  return splitAt(bytes, bytes.size() - static_cast<std::size_t>(length));
}

// The hole at the end of the data object, whose size and the file size of the file properties grow by it.
std::optional<GrownLayout> insideAsfData(const Bytes& bytes) {
  static const unsigned char dataGuid[16] = {0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                             0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
  static const unsigned char propertiesGuid[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                                   0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
  Bytes grown = bytes;
  if (grown.size() < 30) return std::nullopt;
  const std::uint64_t headerSize = littleEndianAt(grown, 16, 8);
  for (std::size_t at = 30; at + 24 <= headerSize && at + 24 <= grown.size();) {
    const std::uint64_t size = littleEndianAt(grown, at + 16, 8);
    if (size < 24) return std::nullopt;
    if (std::memcmp(&grown[at], propertiesGuid, 16) == 0)
      storeLittleEndianAt(grown, at + 40, littleEndianAt(grown, at + 40, 8) + holeSize, 8);
    at += static_cast<std::size_t>(size);
  }
  const auto data = static_cast<std::size_t>(headerSize);
  if (data + 24 > grown.size() || std::memcmp(&grown[data], dataGuid, 16) != 0) return std::nullopt;
  const std::uint64_t dataSize = littleEndianAt(grown, data + 16, 8);
  storeLittleEndianAt(grown, data + 16, dataSize + holeSize, 8);
  return splitAt(grown, data + static_cast<std::size_t>(dataSize));
}

// The hole at the end of "mdat", which takes a 64-bit size in the place of the 8-byte "free" atom in
// front of it (as ffmpeg leaves it for that): the samples and the chunk offsets stay where they are.
std::optional<GrownLayout> insideMp4Data(const Bytes& bytes) {
  for (std::size_t at = 0; at + 16 <= bytes.size();) {
    const std::uint64_t size = bigEndianAt(bytes, at, 4);
    if (size < 8) return std::nullopt;
    if (size == 8 && std::memcmp(&bytes[at + 4], "free", 4) == 0 && std::memcmp(&bytes[at + 12], "mdat", 4) == 0) {
      const std::uint64_t mdatSize = bigEndianAt(bytes, at + 8, 4);
      Bytes grown = bytes;
      const std::uint64_t longSize = mdatSize + 8 + holeSize;
      Bytes header;
      appendBigEndian(header, 1, 4);
      appendText(header, "mdat");
      appendBigEndian(header, longSize, 8);
      std::copy(header.begin(), header.end(), grown.begin() + static_cast<std::ptrdiff_t>(at));
      return splitAt(grown, at + 8 + static_cast<std::size_t>(mdatSize));
    }
    at += static_cast<std::size_t>(size);
  }
  return std::nullopt;
}

struct Growth {
  std::string extension;
  std::function<std::optional<GrownLayout>(const Bytes&)> layout;
  bool savesInPlace;  // the tag is changed in place; a rewrite would copy the whole file
};

const std::vector<Growth>& growths() {
  static const std::vector<Growth> table = {
      {".mp3", beforeId3v1, true},          {".flac", zerosBehind, true},       {".ape", beforeApeTag, true},
      {".wma", insideAsfData, true},        {".m4a", insideMp4Data, true},      {".ogg", beforeLastOggPage, false},
      {".opus", beforeLastOggPage, false},
  };
  return table;
}

std::uint64_t freeRoom(const std::string& folder) {
  struct statvfs info {};
  return ::statvfs(folder.c_str(), &info) == 0 ? std::uint64_t{info.f_bavail} * info.f_frsize : 0;
}

// Writes head, the hole and tail; false when the file system does not keep the hole sparse.
bool writeGrown(const std::string& path, const GrownLayout& layout) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const auto tailAt = static_cast<off_t>(layout.head.size() + holeSize);
  bool written = ::pwrite(fd, layout.head.data(), layout.head.size(), 0) == static_cast<ssize_t>(layout.head.size()) &&
                 ::ftruncate(fd, tailAt) == 0 &&
                 ::pwrite(fd, layout.tail.data(), layout.tail.size(), tailAt) == static_cast<ssize_t>(layout.tail.size());
  struct stat info {};
  written = written && ::fstat(fd, &info) == 0 && static_cast<std::uint64_t>(info.st_blocks) * 512 < neededRoom;
  ::close(fd);
  return written;
}

struct FileFacts {
  ino_t inode = 0;
  std::uint64_t size = 0;
};

FileFacts factsOf(const std::string& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return {info.st_ino, static_cast<std::uint64_t>(info.st_size)};
}

audiotag textsTitled(const std::string& title) {
  audiotag texts = smallTexts();
  texts.Title = title;
  return texts;
}

class LargeFile : public testing::TestWithParam<const RowDeclaration*> {};

TEST_P(LargeFile, ListsAndSavesInPlacePastFourGibibytes) {
  const std::string extension = GetParam()->extensions.front();
  const auto growth = std::find_if(growths().begin(), growths().end(),
                                   [&](const Growth& g) { return g.extension == extension; });
  if (growth == growths().end()) GTEST_SKIP() << "no way known to grow a " << extension << " file";
  const std::string source = encodedFile(encodedSample(extension));
  if (source.empty()) GTEST_SKIP() << "no encoder for " << extension;
  TempFolder folder;
  if (freeRoom(folder.path()) < neededRoom) GTEST_SKIP() << "less than 64 MiB free in " << folder.path();
  TagDispatch dispatch;
  const FormatRow& row = *dispatch.rowFor("file" + extension);

  // A save on the small file first: the tag then has the room that the row's writer leaves.
  const std::string path = folder.file("large" + extension);
  std::filesystem::copy_file(source, path);
  ASSERT_TRUE(row.save(path, textsTitled("Before growing")));
  ListEntry small;
  ASSERT_TRUE(row.listEntry(path, small));
  ASSERT_GT(small.duration, 0);
  const std::optional<GrownLayout> layout = growth->layout(readBytes(path));
  ASSERT_TRUE(layout) << "the small file is not laid out as expected";
  std::filesystem::remove(path);
  if (!writeGrown(path, *layout)) GTEST_SKIP() << "the file system keeps no sparse files";

  const FileFacts grown = factsOf(path);
  ListEntry entry;
  ASSERT_TRUE(row.listEntry(path, entry));
  EXPECT_EQ(entry.title, "Before growing");
  EXPECT_NEAR(entry.duration, small.duration, 0.01);
  if (growth->savesInPlace) {
    ASSERT_TRUE(row.save(path, textsTitled("After growing")));
    const FileFacts saved = factsOf(path);
    EXPECT_EQ(saved.inode, grown.inode) << "the save rewrote the file";
    EXPECT_GT(saved.size, holeSize);
    ASSERT_TRUE(row.listEntry(path, entry));
    EXPECT_EQ(entry.title, "After growing");
    EXPECT_EQ(entry.artist, smallTexts().Artist);
    EXPECT_NEAR(entry.duration, small.duration, 0.01);
  }
  std::filesystem::remove(path);
}

INSTANTIATE_TEST_SUITE_P(EveryRow, LargeFile, testing::ValuesIn(declaredRows()),
                         [](const testing::TestParamInfo<const RowDeclaration*>& info) {
                           return info.param->extensions.front().substr(1);
                         });

}  // namespace
