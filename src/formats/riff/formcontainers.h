// WAV and AIFF as containers of an ID3v2 tag: an "id3 " or "ID3 " chunk holds it; a new one goes at
// the end of the form, and the form's size follows the chunk's.
#pragma once

#include "formats/riff/containedtag.h"

const TagContainer& wavContainer();
const TagContainer& aiffContainer();
