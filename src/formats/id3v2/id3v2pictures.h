// The pictures of an ID3v2 tag: the front cover read from APIC (PIC in version 2.2) frames, and a
// picture edit applied to the version-2.3 frames a save carries over.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "formats/common/picture.h"

struct FrameHeader;

// The picture of an APIC (PIC in version 2.2) frame whose content is as stored in a tag of the
// version; nothing for another frame, or one whose picture cannot be read.
std::optional<Picture> framePicture(const FrameHeader& frame, std::string_view content, int version,
                                    bool tagUnsynchronised);


// Removes from version-2.3 frames the APIC frames the edit replaces or removes, and appends the
// new front cover's APIC frame.
void applyPictureEdit(std::string& version3Frames, const PictureEdit& edit);
