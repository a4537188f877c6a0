// A row's list entry, tag reader and whole-tag reader on one arbitrary file: no crash, sane play time,
// the list shows the title and artist the panel shows, and a second read gives the same record.
#include <cstdint>

#include "rowcommon.h"
#include "core/tagsave.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static MemoryFile file;
  const FormatRow& row = fuzzedRow();
  const std::string& path = file.hold(data, size);
  audiotag tag, again;
  const RowResult read = row.readTag(path, tag);
  row.readTag(path, again);
  // An unreadable file comes back as a raised result with its message, never as an exception.
  fuzzCheck(!read.raised || !read.messages.empty(), "a raised result says why");
  fuzzCheck(tag == again, "reading twice gives the same record");
  checkTagText(tag);
  if (row.listEntry) {
    ListEntry entry;
    row.listEntry(path, entry);
    // A damaged header may give a negative play time (32-bit arithmetic); the list shows it as 0:00.
    fuzzCheck(std::isfinite(entry.duration), "the play time is a number");
    fuzzCheck(entry.title == tag.Title && entry.artist == tag.Artist,
              "the list row shows the title and artist of the tag");
  }
  Tag whole, wholeAgain;
  const RowResult wholeRead = readWholeTag(path, whole);
  readWholeTag(path, wholeAgain);
  fuzzCheck(!wholeRead.raised || !wholeRead.messages.empty(), "a raised whole-tag result says why");
  fuzzCheck(whole == wholeAgain, "reading the whole tag twice gives the same tag");
  if (wholeRead) checkWholeTag(whole);
  else fuzzCheck(whole == Tag{}, "a whole tag that could not be read is empty");
  return 0;
}
