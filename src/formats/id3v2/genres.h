// The genre list of ID3v1 tags (Winamp's extended list, genres 0 to 191), also used by ID3v2
// genre references such as "(17)".
#pragma once

#include <string>

// The name of genre n, or empty when n is not in the list.
std::string genreName(int n);
