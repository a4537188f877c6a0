/*
 * Holds the tables of the four extended fields and the accessor that follows their order, and
 * takes apart or builds the track text that carries a total. Building goes through trackText, so
 * track 0 counts as no number here too.
 */
#include "formats/common/extendedtag.h"

#include <cstdint>

#include "formats/common/audiotag.h"
#include "platform/text.h"

const std::array<const char*, 4> ExtendedFieldNames = {"AlbumArtist", "Disc", "Composer", "TrackTotal"};
const std::array<const char*, 4> ExtendedFieldLabels = {"Album Artist", "Disc", "Composer", "Track Total"};
const std::array<const char*, 4> ExtendedFieldOptions = {"album-artist", "disc", "composer", "track-total"};
const std::array<const char*, 4> ExtendedFieldKeys = {"ALBUMARTIST", "DISCNUMBER", "COMPOSER", "TRACKTOTAL"};

std::string& extendedField(ExtendedTag& tag, std::size_t index) {
  // Same order as the four tables; index must be below 4.
  std::string* fields[] = {&tag.AlbumArtist, &tag.Disc, &tag.Composer, &tag.TrackTotal};
  return *fields[index];
}

const std::string& extendedField(const ExtendedTag& tag, std::size_t index) {
  return extendedField(const_cast<ExtendedTag&>(tag), index);
}

std::string trackTotalOfTagText(const std::string& text) {
  const std::size_t slash = text.find('/');
  // Cuts at the first slash only: "3/12/4" gives "12/4".
  return slash == std::string::npos ? std::string() : trimText(text.substr(slash + 1));
}

std::string trackTextWithTotal(std::uint32_t track, const std::string& total) {
  const std::string number = trackText(track);
  // Trimmed before the test, so a blank total gives "3" and not "3/".
  const std::string trimmedTotal = trimText(total);
  return number.empty() || trimmedTotal.empty() ? number : number + "/" + trimmedTotal;
}
