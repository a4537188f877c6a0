/*
 * Keeps the eight panel fields reachable by position, with name and key tables and an accessor
 * that share one order, and converts track texts and file names. A whole tag is turned into the
 * panel's record by walking the key table and the accessor together.
 */
#include "formats/common/audiotag.h"

#include "platform/text.h"

const std::array<const char*, 8> AudiotagFieldNames = {"Title", "Artist", "Album",   "Track",
                                                       "Year",  "Genre",  "Comment", "Copyright"};
const std::array<const char*, 8> AudiotagFieldKeys = {"TITLE", "ARTIST",  "ALBUM",   "TRACKNUMBER",
                                                      "DATE",  "GENRE",   "COMMENT", "COPYRIGHT"};

void cleartag(audiotag& tag) { tag = audiotag{}; }

std::string& audiotagField(audiotag& tag, std::size_t index) {
  // This order must match both tables, or values land in the wrong field; index is unchecked and
  // must be below 8.
  std::string* fields[] = {&tag.Title, &tag.Artist, &tag.Album,   &tag.Track,
                           &tag.Year,  &tag.Genre,  &tag.Comment, &tag.Copyright};
  return *fields[index];
}

const std::string& audiotagField(const audiotag& tag, std::size_t index) {
  return audiotagField(const_cast<audiotag&>(tag), index);
}

std::string trackText(std::uint32_t track) { return track == 0 ? std::string() : std::to_string(track); }

std::int32_t trackNumberFromEdit(const std::string& text) {
  const auto number = readInteger(text);
  return number && *number >= 1 ? *number : 0;
}

std::int32_t trackNumberOfTagText(const std::string& text) {
  return readInteger(text.substr(0, text.find('/'))).value_or(0);
}

std::string lowerExtension(const std::string& fileName) {
  const auto slash = fileName.find_last_of('/');
  const auto dot = fileName.find_last_of('.');
  // A dot before the last slash belongs to a directory: "a.b/song" gives nothing, "a.b/song.MP3"
  // gives ".mp3".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return lowerAscii(fileName.substr(dot));
}
