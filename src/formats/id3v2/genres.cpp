/*
 * Turns genre numbers and ID3v2 genre texts into names, and prepares a genre for writing.
 * genreText is the reading side: it tries the whole text as a number or keyword, then strips
 * leading parenthesised references and prefers the free text behind them. genreFrameText is the
 * writing side, and genreText undoes its doubling. An empty result of genreName stands for a
 * number outside the list, which lets genreText fall back to the text it was given.
 */
#include "formats/id3v2/genres.h"

#include <array>
#include <string_view>

namespace {

// The position is the genre number ("Blues" is 0, "Rock" 17), so an entry must not be moved or
// inserted between others. With fewer than 192 names the array would end in null pointers, which
// genreName cannot turn into strings.
constexpr std::array<const char*, 192> genreNames = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz",
    "Metal", "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno",
    "Industrial", "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno",
    "Ambient", "Trip-Hop", "Vocal", "Jazz+Funk", "Fusion", "Trance", "Classical", "Instrumental",
    "Acid", "House", "Game", "Sound Clip", "Gospel", "Noise", "AlternRock", "Bass", "Soul", "Punk",
    "Space", "Meditative", "Instrumental Pop", "Instrumental Rock", "Ethnic", "Gothic", "Darkwave",
    "Techno-Industrial", "Electronic", "Pop-Folk", "Eurodance", "Dream", "Southern Rock", "Comedy",
    "Cult", "Gangsta", "Top 40", "Christian Rap", "Pop/Funk", "Jungle", "Native American",
    "Cabaret", "New Wave", "Psychedelic", "Rave", "Showtunes", "Trailer", "Lo-Fi", "Tribal",
    "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical", "Rock & Roll", "Hard Rock",
    // Winamp's additions
    "Folk", "Folk-Rock", "National Folk", "Swing", "Fast Fusion", "Bebob", "Latin", "Revival",
    "Celtic", "Bluegrass", "Avantgarde", "Gothic Rock", "Progressive Rock", "Psychedelic Rock",
    "Symphonic Rock", "Slow Rock", "Big Band", "Chorus", "Easy Listening", "Acoustic", "Humour",
    "Speech", "Chanson", "Opera", "Chamber Music", "Sonata", "Symphony", "Booty Bass", "Primus",
    "Porn Groove", "Satire", "Slow Jam", "Club", "Tango", "Samba", "Folklore", "Ballad",
    "Power Ballad", "Rhythmic Soul", "Freestyle", "Duet", "Punk Rock", "Drum Solo", "A capella",
    "Euro-House", "Dance Hall", "Goa", "Drum & Bass", "Club-House", "Hardcore", "Terror", "Indie",
    "BritPop", "Afro-Punk", "Polsk Punk", "Beat", "Christian Gangsta Rap", "Heavy Metal",
    "Black Metal", "Crossover", "Contemporary Christian", "Christian Rock", "Merengue", "Salsa",
    "Thrash Metal", "Anime", "JPop", "Synthpop", "Abstract", "Art Rock", "Baroque", "Bhangra",
    "Big Beat", "Breakbeat", "Chillout", "Downtempo", "Dub", "EBM", "Eclectic", "Electro",
    "Electroclash", "Emo", "Experimental", "Garage", "Global", "IDM", "Illbient", "Industro-Goth",
    "Jam Band", "Krautrock", "Leftfield", "Lounge", "Math Rock", "New Romantic", "Nu-Breakz",
    "Post-Punk", "Post-Rock", "Psytrance", "Shoegaze", "Space Rock", "Trop Rock", "World Music",
    "Neoclassical", "Audiobook", "Audio Theatre", "Neue Deutsche Welle", "Podcast", "Indie Rock",
    "G-Funk", "Dubstep", "Garage Rock", "Psybient"};

// The limit of three digits keeps std::stoi from throwing on a huge number; "1999" therefore
// counts as plain text.
bool isDecimal(std::string_view text) {
  return !text.empty() && text.size() <= 3 &&
         text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

std::string genreName(int n) {
  if (n < 0 || n >= static_cast<int>(genreNames.size())) return {};
  return genreNames[static_cast<std::size_t>(n)];
}

// A bare number of the list ("17") is its genre in every version, as the common readers show it,
// though only version 4 defines it; the bare keywords ("RX") are version 4's alone.
std::string genreText(const std::string& text, int version) {
  // A number outside the list, such as "200", drops through to the end and comes back unchanged.
  if (isDecimal(text) && !genreName(std::stoi(text)).empty()) return genreName(std::stoi(text));
  if (version >= 4) {
    if (text == "RX") return "Remix";
    if (text == "CR") return "Cover";
  }
  std::string referenced;
  std::size_t at = 0;
  // Each round consumes one "(...)" group. "(17)(RX)Live" leaves at on "Live", while "((" or an
  // unknown reference such as "(Live)" stops the loop with that text still unconsumed.
  while (at + 1 < text.size() && text[at] == '(' && text[at + 1] != '(') {
    const auto close = text.find(')', at);
    if (close == std::string::npos) break;
    const std::string reference = text.substr(at + 1, close - at - 1);
    std::string name;
    if (reference == "RX") name = "Remix";
    else if (reference == "CR") name = "Cover";
    else if (isDecimal(reference)) name = genreName(std::stoi(reference));
    else break;
    // The first reference that resolves wins: "(17)(RX)" gives Rock.
    if (referenced.empty()) referenced = name;
    at = close + 1;
  }
  std::string refinement = text.substr(at);
  if (refinement.rfind("((", 0) == 0) refinement.erase(0, 1);
  if (!refinement.empty()) return refinement;
  // With nothing behind the references and none resolved, as in "(200)", the raw text is shown
  // rather than nothing.
  return referenced.empty() ? text : referenced;
}

// "(Live)" is written as "((Live)", which genreText reads back as "(Live)".
std::string genreFrameText(const std::string& genre) { return genre.rfind('(', 0) == 0 ? '(' + genre : genre; }
