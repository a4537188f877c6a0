// What the reliability tests save on the sample files of the rows.
#pragma once

#include <string>

#include "formats/common/audiotag.h"
#include "formats/common/extendedtag.h"
#include "formats/common/picture.h"

// Panel texts that fit an existing small tag, and texts that need a larger one.
audiotag smallTexts();
audiotag largeTexts();

// The one save of the texts typed into every box of the panel, whatever the file held, so that what
// it writes does not hang on a read that a test may make fail; true when it was done.
bool saveEveryBox(const std::string& path, const audiotag& texts);
// The one save of the Extended page's four fields; true when it was done.
bool saveExtendedFields(const std::string& path, const ExtendedTag& fields);

// Setting a front cover of 500 KB: a small sound PNG followed by filler.
PictureEdit largeCoverEdit();
