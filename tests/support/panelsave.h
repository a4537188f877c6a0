// The window's "Save Tag", for tests that give a file the panel's eight texts.
#pragma once

#include <string>

#include "formats/common/audiotag.h"
#include "formats/common/picture.h"
#include "formats/common/rowresult.h"

// Saves the texts as the window does once they are typed into the boxes of the file's page: the
// boxes whose text differs from what the page showed, and the cover edit, in one save.
RowResult savePanelTexts(const std::string& path, const audiotag& texts, const PictureEdit& cover = {});
