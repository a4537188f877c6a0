// Small Ogg Opus files built in code over the Ogg fixture's pages.
#pragma once

#include "oggfixtures.h"

namespace opusfixture {

// Makes a 19-byte identification header. The 44100 names just the rate of the original input and
// plays no part in the play time.
inline Bytes head(unsigned preSkip = 312, unsigned version = 1) {
  Bytes out = toBytes("OpusHead");
  out.push_back(static_cast<unsigned char>(version));
  out.push_back(2);
  appendLittleEndian(out, preSkip, 2);
  appendLittleEndian(out, 44100, 4);
  appendLittleEndian(out, 0, 2);
  out.push_back(0);
  return out;
}

// Lengths are little-endian and count bytes. Unlike a Vorbis comment header, this packet has no
// framing byte, so the tail goes in exactly as given.
inline Bytes tags(const std::string& vendor, const std::vector<std::string>& comments, const Bytes& tail = {}) {
  Bytes out = toBytes("OpusTags");
  appendLittleEndian(out, vendor.size(), 4);
  appendText(out, vendor);
  appendLittleEndian(out, comments.size(), 4);
  for (const std::string& comment : comments) {
    appendLittleEndian(out, comment.size(), 4);
    appendText(out, comment);
  }
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

struct StreamLayout {
  // Qualified because the member of the same name hides the function here.
  Bytes tags = opusfixture::tags("fixture", {});
  // Must lie between 1 and 255: a segment table holds no more entries than that, and 0 would keep
  // the paging loop from advancing.
  std::size_t segmentsPerTagsPage = 255;  // fewer makes the comment header span pages
  int audioPages = 4;
  long long samplesPerPage = 48000;
  std::uint32_t serial = 0x0BADCAFE;
  Bytes extraOnLastTagsPage;  // a packet sharing the last page of the comment header
};

// Identification page, the comment header over as many pages as needed, then audio pages of one
// packet each, the last one ending the stream.
inline Bytes file(const StreamLayout& layout) {
  using oggfixture::lacingOf;
  using oggfixture::page;
  Bytes out;
  std::uint32_t sequence = 0;
  auto add = [&](const Bytes& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); };
  const Bytes identification = head();
  add(page(2, 0, layout.serial, sequence++, lacingOf(identification.size()), identification));
  std::vector<unsigned char> lacing = lacingOf(layout.tags.size());
  Bytes data = layout.tags;
  // Joined before paging, so the extra packet's segments directly follow the last one of the tags.
  if (!layout.extraOnLastTagsPage.empty()) {
    const auto extra = lacingOf(layout.extraOnLastTagsPage.size());
    lacing.insert(lacing.end(), extra.begin(), extra.end());
    data.insert(data.end(), layout.extraOnLastTagsPage.begin(), layout.extraOnLastTagsPage.end());
  }
  std::size_t dataPos = 0;
  for (std::size_t first = 0; first < lacing.size(); first += layout.segmentsPerTagsPage) {
    const std::size_t count = std::min(layout.segmentsPerTagsPage, lacing.size() - first);
    std::vector<unsigned char> pageLacing(lacing.begin() + static_cast<long>(first),
                                          lacing.begin() + static_cast<long>(first + count));
    std::size_t size = 0;
    // The lacing values add up to the size of the page's body, which is also how far to advance in
    // the data.
    for (const unsigned char value : pageLacing) size += value;
    // A 255 at the end of the previous page means its packet goes on here; a smaller entry would
    // have ended it.
    const bool continued = first > 0 && lacing[first - 1] == 255;
    add(page(continued ? 1 : 0, 0, layout.serial, sequence++, pageLacing,
             Bytes(data.begin() + static_cast<long>(dataPos), data.begin() + static_cast<long>(dataPos + size))));
    dataPos += size;
  }
  // Counting from 1 makes the granule the total at the page's end: 48000 for the first page,
  // 192000 for the fourth.
  for (int i = 1; i <= layout.audioPages; ++i) {
    Bytes audio(400);
    // Adding the page number gives neighbouring pages different bytes, so swapped pages would
    // show.
    for (std::size_t j = 0; j < audio.size(); ++j) audio[j] = static_cast<unsigned char>(j * 17 + i);
    add(page(i == layout.audioPages ? 4 : 0, layout.samplesPerPage * i, layout.serial, sequence++,
             lacingOf(audio.size()), audio));
  }
  return out;
}

}  // namespace opusfixture
