// The panel's eight boxes and the Extended page as a view over the whole tag: what their edits change.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "formats/common/audiotag.h"
#include "formats/common/extendedtag.h"
#include "core/tagsave.h"

inline constexpr std::size_t TagFieldCount = 8;

// Per field in panel order: whether the user edited its box.
using EditedFields = std::array<bool, TagFieldCount>;

// The changes of the edited boxes for the file: texts trimmed, an empty box removes its key, the Track
// box gives its number (none when it holds no number above 0). A box that shows another field than its
// key's in the file's format is not saved.
std::vector<KeyChange> panelChanges(const std::string& path, const audiotag& panel, const EditedFields& edited);

// The four extended fields of the file's whole tag (their first values; the Disc field shows DISCNUMBER
// with DISCTOTAL behind a "/"); none when the tag cannot be read.
std::optional<ExtendedTag> readExtendedFields(const std::string& path);
// The changes that give an extended field (by its index in page order) the text: trimmed, an empty one
// removing its keys, a Disc of "1/2" setting DISCNUMBER and DISCTOTAL.
std::vector<KeyChange> extendedFieldChanges(std::size_t field, const std::string& text);
// The changes of the extended fields that differ between what was shown and what is typed.
std::vector<KeyChange> extendedChanges(const ExtendedTag& shown, const ExtendedTag& typed);
