// Which unified key each ID3v2 frame holds, and which frame a key is written to: the text frames,
// the user texts (TXXX) by their descriptions, and the frames whose description is part of the key.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The key of a text frame (a version-2.3 or version-2.4 identifier, TXXX apart): its unified name,
// else the identifier itself.
std::string textFrameKey(std::string_view identifier);
// The version-2.3 text frame a key is written to; none when version 2.3 has no frame for it and a
// TXXX holds it. TRCK, TPOS and the dates are left to the caller.
std::optional<std::string> version23TextFrame(std::string_view key);

// The key of a TXXX frame: the unified name of its description, else the description upper-cased.
std::string userTextKey(std::string_view description);
// The description a new TXXX frame of the key is written with.
std::string userTextDescription(std::string_view key);

// A version-2.3 link frame (WOAR, WCOM, ...; WXXX apart) that keeps its identifier as its key.
bool isLinkFrame(std::string_view identifier);

// Frames whose description is part of the key: COMM (COMMENT), USLT (LYRICS) and WXXX (URL). The
// one without a description holds the bare key, one with a description the key "COMMENT:<DESCRIPTION>".
struct DescribedKey {
  std::string identifier;  // COMM, USLT or WXXX
  std::string description; // as the key spells it: upper case
};
std::string describedFrameKey(std::string_view identifier, std::string_view description);
// The frame and description of a key, when it is one of those.
std::optional<DescribedKey> describedKeyOf(std::string_view key);

// Keys held together in one frame: a number and its total (TRCK, TPOS).
inline constexpr std::string_view TrackNumberKey = "TRACKNUMBER", TrackTotalKey = "TRACKTOTAL",
                                  DiscNumberKey = "DISCNUMBER", DiscTotalKey = "DISCTOTAL", DateKey = "DATE",
                                  OriginalDateKey = "ORIGINALDATE", GenreKey = "GENRE";
