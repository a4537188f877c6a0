// The fields an ID3v2 frame holds under the unified keys, and the frame data that holds given
// values: text frames (several values apart, as version 2.4 and this program's version-2.3 tags
// hold them), user texts, comments, lyrics and links.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/common/tag.h"

// A frame's data cut into its description (TXXX, COMM, USLT, WXXX), language (COMM, USLT) and values.
struct FrameText {
  std::string language;     // three bytes as stored
  std::string description;  // decoded
  std::vector<std::string> values;
};
// Nothing when the frame holds no text this program reads, or its data does not fit its layout.
// The identifier is in version-2.3 or version-2.4 form.
std::optional<FrameText> readFrameText(std::string_view identifier, std::string_view data);

// The fields of one frame: TRCK and TPOS give a number and a total, TCON its genres with their
// references resolved (version: the tag's major version). None for a frame that holds no key.
std::vector<TagField> frameFields(std::string_view identifier, std::string_view data, int version);
// The keys a frame holds, which an edit of any of them replaces; its data is read only for the
// description of a TXXX, COMM, USLT or WXXX frame.
std::vector<std::string> frameKeys(std::string_view identifier, std::string_view data);

// Version-2.3 frame data: the values of a text frame, NUL-separated; of a TXXX under its
// description; of a COMM or USLT under its language and description. ISO-8859-1 when every
// character has a byte there, else UTF-16.
std::string textFrameData(const std::vector<std::string>& values);
std::string userTextData(std::string_view description, const std::vector<std::string>& values);
std::string describedTextData(std::string_view language, std::string_view description,
                              const std::vector<std::string>& values);
// The data of a WXXX frame (a description and the link) or of another link frame (the link).
std::string userLinkData(std::string_view description, std::string_view link);
std::string linkData(std::string_view link);
