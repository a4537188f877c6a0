/*
 * Translates between the whole tag and the four extended fields: reading joins the disc number and
 * total into one text, and writing splits them into two keys again.
 */
#include "formats/common/extendedview.h"

#include "formats/common/numberpair.h"
#include "platform/text.h"

namespace {

// No values at all, rather than one empty text, is what marks a key for removal.
std::vector<std::string> valuesOf(const std::string& text) {
  return text.empty() ? std::vector<std::string>{} : std::vector<std::string>{text};
}

}  // namespace

ExtendedTag extendedTagOf(const Tag& tag) {
  const NumberPair disc{tag.firstValue(discPairKeys.number), tag.firstValue(discPairKeys.total)};
  return ExtendedTag{trimText(tag.firstValue("ALBUMARTIST")), trimText(joinNumberPair(disc)),
                     trimText(tag.firstValue("COMPOSER")), trimText(tag.firstValue(trackPairKeys.total))};
}

TagEdit extendedTagEdit(const ExtendedTag& tag, bool storesTrackTotal) {
  // "1/2" sets both disc keys; "1" leaves the total empty, so a stored DISCTOTAL is removed.
  const NumberPair disc = splitNumberPair(trimText(tag.Disc));
  TagEdit edit;
  edit.changes = {{"ALBUMARTIST", valuesOf(trimText(tag.AlbumArtist))},
                  {discPairKeys.number, valuesOf(disc.number)},
                  {discPairKeys.total, valuesOf(disc.total)},
                  {"COMPOSER", valuesOf(trimText(tag.Composer))}};
  const std::string total = trimText(tag.TrackTotal);
  if (storesTrackTotal || !total.empty()) edit.changes.push_back({trackPairKeys.total, valuesOf(total)});
  return edit;
}
