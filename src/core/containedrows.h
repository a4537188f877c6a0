// What the rows of files whose ID3v2 tag lies inside a container (WAV, AIFF, DSF) share: every
// operation goes to the container's tag, and the panel falls back as it does for an MP3's tag.
#pragma once

#include "core/dispatch.h"
#include "formats/riff/containedtag.h"

// The row's own declaration (extensions, settings key, caption, place) with the container's operations.
RowDeclaration containedRowDeclaration(const TagContainer& container, RowDeclaration own);
