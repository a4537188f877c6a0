// What a save changed (SavedTag) as bytes, so that the history of saves can keep it on disk.
#pragma once

#include <optional>

#include "core/tagsave.h"
#include "platform/byteorder.h"

void appendSavedTag(ByteBuffer& out, const SavedTag& saved);
// Reads one from the front of bytes, moving past it; nothing when the bytes end early or hold
// more than they can.
std::optional<SavedTag> takeSavedTag(ByteSpan& bytes);

void appendSizedText(ByteBuffer& out, std::string_view text);
std::optional<std::string> takeSizedText(ByteSpan& bytes);
std::optional<std::uint64_t> takeLittleEndian64(ByteSpan& bytes);
