// What the reliability tests save on the sample files of the rows.
#pragma once

#include "formats/common/audiotag.h"
#include "formats/common/picture.h"

// Panel texts that fit an existing small tag, and texts that need a larger one.
audiotag smallTexts();
audiotag largeTexts();

// Setting a front cover of 500 KB: a small sound PNG followed by filler.
PictureEdit largeCoverEdit();
