// The genre list of ID3v1 tags (Winamp's extended list, genres 0 to 191), also used by ID3v2
// genre references such as "(17)".
#pragma once

#include <string>

// The name of genre n, or empty when n is not in the list.
std::string genreName(int n);
// An ID3v2 genre text with its leading references resolved: "(17)" gives Rock, "(RX)" Remix, "(CR)"
// Cover, "(17)Hard" gives Hard; "((" starts text that begins with a parenthesis. Version: the tag's
// major version.
std::string genreText(const std::string& text, int version);
// A genre as a version-2.3 TCON text: a leading parenthesis, which would read as a reference, doubled.
std::string genreFrameText(const std::string& genre);
