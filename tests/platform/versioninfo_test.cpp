/*
 * Exercises the reading of version blocks, first out of ELF files written to a temporary folder
 * and then directly from bytes in memory. The file tests ask for the size, then fill a buffer of
 * that size, while the query tests pass a block straight to VerQueryValueA and firstTranslation.
 * Blocks come from a fixture, whole or deliberately damaged, and in the last test from
 * buildVersionBlock, whose output is checked both at fixed offsets and through the same queries.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/versionblock.h"
#include "platform/versioninfo.h"
#include "versionfixture.h"

namespace {

// The empty Comments value tells a string that is present but empty from one that is absent, and
// the ProductName needs more than ASCII, so its conversion to UTF-8 is tested too.
const VersionStrings sampleStrings = {
    {"CompanyName", "Quenmar"}, {"FileVersion", "1.0.1.5"}, {"Comments", ""}, {"ProductName", "Čeština ♪"}};

std::vector<unsigned char> readBlock(const std::string& path) {
  std::vector<unsigned char> block(GetFileVersionInfoSizeA(path));
  // EXPECT is used because the ASSERT macros return without a value and cannot stand in a function
  // that returns one.
  EXPECT_TRUE(GetFileVersionInfoA(path, block));
  return block;
}

TEST(VersionInfo, FindsTheBlockInEveryElfClassAndByteOrder) {
  TempFolder folder;
  const Bytes block = versionBlockFixture(0x0409, 1252, sampleStrings);
  for (const auto elfClass : {ElfClass::Elf32, ElfClass::Elf64}) {
    for (const auto order : {ByteOrder::Little, ByteOrder::Big}) {
      SCOPED_TRACE(testing::Message() << "64-bit " << (elfClass == ElfClass::Elf64) << ", big-endian "
                                      << (order == ByteOrder::Big));
      const std::string path = folder.file("program");
      // The same block bytes go into all four kinds of file and must come back unchanged: the ELF
      // byte order governs how the file's headers are read, not the block.
      writeBytes(path, elfWithSection(".vs_version_info", block, elfClass, order));
      ASSERT_EQ(GetFileVersionInfoSizeA(path), block.size());
      EXPECT_EQ(readBlock(path), block);
    }
  }
}

TEST(VersionInfo, QueriesValuesByPath) {
  const Bytes block = versionBlockFixture(0x0409, 1252, sampleStrings);
  struct Case {
    const char* path;
    std::optional<std::string> value;
  };
  // The table key is language then code page in hex: 0x0409 and 1252, which is 0x04E4, give
  // 040904E4. Keys match without regard to case. Strings come back as UTF-8, but Translation comes
  // back as its raw bytes, two little-endian words.
  const Case cases[] = {
      {"\\StringFileInfo\\040904E4\\FileVersion", "1.0.1.5"},
      {"StringFileInfo\\040904E4\\CompanyName", "Quenmar"},  // leading "\" left out
      {"\\stringfileinfo\\040904e4\\productname", "Čeština ♪"},
      {"\\StringFileInfo\\040904E4\\Comments", ""},
      {"\\StringFileInfo\\040904E4\\LegalCopyright", std::nullopt},
      {"\\StringFileInfo\\08000000\\FileVersion", std::nullopt},
      {"\\VarFileInfo\\Translation", std::string("\x09\x04\xE4\x04", 4)},
      {"\\VarFileInfo\\Translation\\More", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(VerQueryValueA(block, c.path), c.value);
  }
  const auto fixed = VerQueryValueA(block, "\\");
  ASSERT_TRUE(fixed);
  ASSERT_EQ(fixed->size(), 52u);
  // These are the bytes of the signature 0xFEEF04BD, lowest first.
  EXPECT_EQ(fixed->substr(0, 4), std::string("\xBD\x04\xEF\xFE", 4));
  EXPECT_EQ(firstTranslation(block), "040904E4");
  // Both numbers are padded to four digits, so language 0x0800 with code page 0 still gives eight.
  EXPECT_EQ(firstTranslation(versionBlockFixture(0x0800, 0, sampleStrings)), "08000000");
  EXPECT_EQ(firstTranslation(versionBlockFixture(0x0409, 1252, sampleStrings, false)), std::nullopt);
}

TEST(VersionInfo, FilesWithoutAVersionBlockHaveSizeZero) {
  TempFolder folder;
  const Bytes block = versionBlockFixture(0x0409, 1252, sampleStrings);
  Bytes wrongRoot = block;
  // Three 16-bit words precede the key, so byte 6 is the low half of its first UTF-16 letter.
  wrongRoot[6] = 'X';  // the root's key must be VS_VERSION_INFO
  Bytes tooLong = block;
  tooLong[0] = 0xFF, tooLong[1] = 0xFF;  // longer than its section
  const Bytes elf = elfWithSection(".vs_version_info", block);
  const std::pair<const char*, Bytes> cases[] = {
      {"no such section", elfWithSection(".data", block)},
      {"root key", elfWithSection(".vs_version_info", wrongRoot)},
      {"root length", elfWithSection(".vs_version_info", tooLong)},
      {"cut before its section table", Bytes(elf.begin(), elf.end() - 10)},
      {"not ELF", toBytes("plain text, long enough to hold an ELF header if it were one")},
      {"empty", {}},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    writeBytes(folder.file("program"), bytes);
    EXPECT_EQ(GetFileVersionInfoSizeA(folder.file("program")), 0u);
    // The buffer has room, so the refusal below cannot be blamed on an empty one.
    std::vector<unsigned char> data(4096);
    EXPECT_FALSE(GetFileVersionInfoA(folder.file("program"), data));
  }
  EXPECT_EQ(GetFileVersionInfoSizeA(folder.file("missing")), 0u);
  EXPECT_EQ(GetFileVersionInfoSizeA("/bin/true"), 0u);
}

TEST(VersionInfo, DamagedBlocksAreReadWithinTheirBounds) {
  const Bytes block = versionBlockFixture(0x0409, 1252, sampleStrings);
  const char* paths[] = {"\\", "\\VarFileInfo\\Translation", "\\StringFileInfo\\040904E4\\ProductName"};
  // Every shorter prefix must give nothing, even one that lacks just the last byte and still holds
  // the whole value asked for.
  for (std::size_t size = 0; size < block.size(); ++size) {
    const std::span<const unsigned char> cut(block.data(), size);
    for (const char* path : paths) EXPECT_EQ(VerQueryValueA(cut, path), std::nullopt) << size;
  }
  // A damaged byte may change what is found, but a binary value found is still bytes of the block,
  // a string found still fits in it, and damage after the strings leaves them as they were.
  const std::string productName = *VerQueryValueA(block, paths[2]);
  const std::u16string varFileInfo = u"VarFileInfo";
  // The key is searched as raw bytes, 22 for its 11 letters, so this relies on the host storing
  // UTF-16 low byte first as the block does.
  const auto varStart = std::search(block.begin(), block.end(), reinterpret_cast<const unsigned char*>(varFileInfo.data()),
                                    reinterpret_cast<const unsigned char*>(varFileInfo.data() + varFileInfo.size()));
  ASSERT_NE(varStart, block.end());
  const std::size_t afterStrings = static_cast<std::size_t>(varStart - block.begin()) - 6;  // its length, value length and type
  for (std::size_t at = 0; at < block.size(); ++at) {
    SCOPED_TRACE(at);
    Bytes damaged = block;
    // XOR with a nonzero value changes the byte whatever it was. Each round starts from a fresh
    // copy, so only one byte is damaged at a time.
    damaged[at] ^= 0xA5;
    const std::string bytes(damaged.begin(), damaged.end());
    for (const char* binary : {paths[0], paths[1]}) {
      if (const auto value = VerQueryValueA(damaged, binary)) {
        // An empty value passes as well, since an empty string is found in any other.
        EXPECT_NE(bytes.find(*value), std::string::npos) << binary;
      }
    }
    const auto name = VerQueryValueA(damaged, paths[2]);
    if (name) {
      // A UTF-16 unit of two bytes becomes at most three bytes of UTF-8, so text read from n bytes
      // of block cannot exceed n * 3 / 2.
      EXPECT_LE(name->size(), block.size() * 3 / 2);
    }
    // Damage before this point may lose or alter the name. From here on it lies outside the
    // strings, so a missing name fails as well.
    if (at >= afterStrings) {
      EXPECT_EQ(name, productName);
    }
  }
}

// The block the program carries is built at compile time; its layout must be the documented one.
TEST(VersionBlock, BuildsTheUsualLayout) {
  static constexpr VersionString strings[] = {{u"FileVersion", u"1.0.1.5"}, {u"Comments", u""}};
  const VersionResource resource{{1, 0, 1, 5}, {2, 3, 4, 6}, 0x0409, 1252, strings};
  const auto block = buildVersionBlock(resource);
  // Words are put together low byte first, whatever the byte order of the host.
  const auto word = [&](std::size_t at) { return block[at] | block[at + 1] << 8; };
  const auto dword = [&](std::size_t at) { return static_cast<std::uint32_t>(word(at) | word(at + 2) << 16); };
  EXPECT_EQ(static_cast<std::size_t>(word(0)), block.size());
  // The value length counts the 52 bytes of fixed information, and the type 0 after it marks that
  // value as binary.
  EXPECT_EQ(word(2), 52);
  EXPECT_EQ(word(4), 0);
  EXPECT_EQ(std::string(block.begin() + 6, block.begin() + 36),
            std::string("V\0S\0_\0V\0E\0R\0S\0I\0O\0N\0_\0I\0N\0F\0O\0", 30));
  // The key's 15 letters end at byte 36 and its terminator at 38. Two bytes of padding then bring
  // the value to 40, a multiple of four.
  EXPECT_EQ(dword(40), 0xFEEF04BDu);
  // A version's four parts are packed two to a dword with the earlier one in the high half, so 1,
  // 0, 1, 5 becomes 0x00010000 and 0x00010005.
  EXPECT_EQ(dword(48), 0x00010000u);  // file version 1.0
  EXPECT_EQ(dword(52), 0x00010005u);  // .1.5
  EXPECT_EQ(dword(56), 0x00020003u);  // product version 2.3
  EXPECT_EQ(dword(60), 0x00040006u);  // .4.6

  // Querying the built block shows that the builder and the reader agree on where the nested
  // entries lie, including one with an empty value.
  EXPECT_EQ(VerQueryValueA(block, "\\StringFileInfo\\040904E4\\FileVersion"), "1.0.1.5");
  EXPECT_EQ(VerQueryValueA(block, "\\StringFileInfo\\040904E4\\Comments"), "");
  EXPECT_EQ(firstTranslation(block), "040904E4");
}

}  // namespace
