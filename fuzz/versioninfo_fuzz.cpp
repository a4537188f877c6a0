// The version-information reader: an arbitrary file searched for its version section (ELF), and
// arbitrary bytes walked as a version block by the value lookup.
#include <cstdint>
#include <span>
#include <vector>

#include "fuzzfile.h"
#include "platform/versioninfo.h"

namespace {

void queryBlock(std::span<const unsigned char> block) {
  const auto translation = firstTranslation(block);
  if (translation)
    fuzzCheck(translation->size() == 8 && translation->find_first_not_of("0123456789ABCDEF") == std::string::npos,
              "a translation is eight upper-case hexadecimal digits");
  const std::string strings = "\\StringFileInfo\\" + translation.value_or("040904E4") + "\\";
  for (const std::string& path : {std::string("\\"), std::string("\\VarFileInfo\\Translation"), strings + "FileVersion",
                                  strings + "ProductName", std::string("StringFileInfo"), std::string("\\\\\\"),
                                  std::string("\\stringfileinfo\\040904e4\\fileversion")})
    // UTF-16 strings become UTF-8 of at most three bytes per two.
    if (const auto value = VerQueryValueA(block, path))
      fuzzCheck(value->size() <= block.size() * 3 / 2, "a value comes from inside the block");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static MemoryFile file;
  const std::string& path = file.hold(data, size);
  const std::uint32_t blockSize = GetFileVersionInfoSizeA(path);
  fuzzCheck(blockSize <= size, "the version block lies inside the file");
  if (blockSize > 0) {
    std::vector<unsigned char> block(blockSize);
    fuzzCheck(GetFileVersionInfoA(path, block), "a block of the announced size can be read");
    fuzzCheck(!GetFileVersionInfoA(path, std::span(block).first(blockSize - 1)), "a smaller buffer is refused");
    queryBlock(block);
  }
  queryBlock(std::span(data, size));
  return 0;
}
