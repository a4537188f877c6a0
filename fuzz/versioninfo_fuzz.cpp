// The version-information reader on arbitrary files and blocks: it finds the block's section in any
// ELF file, never reads outside the file or the block, and gives back what the block holds.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzzfile.h"
#include "platform/versionblock.h"
#include "platform/versioninfo.h"

namespace {

void put(std::vector<std::uint8_t>& out, std::uint64_t value, int count) {
  for (int i = 0; i < count; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A 64-bit little-endian ELF file whose version section holds the given bytes.
std::vector<std::uint8_t> elfAround(const std::uint8_t* data, std::size_t size) {
  static constexpr char names[] = "\0.shstrtab\0" VELMORA_VERSION_SECTION;
  std::vector<std::uint8_t> out = {0x7F, 'E', 'L', 'F', 2, 1, 1};
  out.resize(16, 0);
  const std::size_t tableOffset = 64 + sizeof names + size;
  put(out, 2, 2), put(out, 62, 2), put(out, 1, 4), put(out, 0, 8), put(out, 0, 8), put(out, tableOffset, 8);
  put(out, 0, 4), put(out, 64, 2), put(out, 0, 2), put(out, 0, 2), put(out, 64, 2), put(out, 3, 2), put(out, 1, 2);
  out.insert(out.end(), names, names + sizeof names);
  out.insert(out.end(), data, data + size);
  const auto section = [&](std::uint32_t name, std::uint32_t type, std::uint64_t offset, std::uint64_t length) {
    put(out, name, 4), put(out, type, 4), put(out, 0, 8), put(out, 0, 8), put(out, offset, 8), put(out, length, 8);
    put(out, 0, 4), put(out, 0, 4), put(out, 1, 8), put(out, 0, 8);
  };
  section(0, 0, 0, 0);
  section(1, 3, 64, sizeof names);
  section(11, 1, 64 + sizeof names, size);
  return out;
}

void queryBlock(std::span<const unsigned char> block) {
  for (const char* path : {"\\", "\\VarFileInfo\\Translation", "\\StringFileInfo", "\\\\x\\"})
    VerQueryValueA(block, path);
  if (const auto translation = firstTranslation(block)) {
    fuzzCheck(translation->size() == 8 && translation->find_first_not_of("0123456789ABCDEF") == std::string::npos,
              "a translation is eight upper-case hexadecimal digits");
    for (const char* key : {"FileVersion", "CompanyName", "Comments"})
      VerQueryValueA(block, "\\StringFileInfo\\" + *translation + "\\" + key);
  }
}

}  // namespace

// The first byte chooses how the rest is taken: as a whole file, as the content of the version
// section of an ELF file, or as a block in memory.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static MemoryFile file;
  if (size == 0) return 0;
  const std::uint8_t mode = data[0] % 3;
  ++data, --size;
  if (mode == 2) {
    queryBlock({data, size});
    return 0;
  }
  const std::vector<std::uint8_t> wrapped = mode == 1 ? elfAround(data, size) : std::vector<std::uint8_t>();
  const std::string& path = mode == 1 ? file.hold(wrapped.data(), wrapped.size()) : file.hold(data, size);
  const std::uint32_t blockSize = GetFileVersionInfoSizeA(path);
  const std::size_t fileSize = mode == 1 ? wrapped.size() : size;
  fuzzCheck(blockSize <= fileSize, "a block lies inside its file");
  if (blockSize == 0) return 0;
  std::vector<unsigned char> block(blockSize);
  fuzzCheck(GetFileVersionInfoA(path, block), "a block that has a size can be read");
  fuzzCheck((block[0] | block[1] << 8) == static_cast<int>(blockSize), "the block's own length is its size");
  fuzzCheck(VerQueryValueA(block, "\\").has_value(), "a found block has its root value");
  if (mode == 1) fuzzCheck(std::memcmp(block.data(), data, blockSize) == 0, "the block is the section's start");
  queryBlock(block);
  return 0;
}
