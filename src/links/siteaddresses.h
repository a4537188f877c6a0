// Addresses of the maker's web site and support.
#pragma once

#include <string>

#include "platform/maker.h"

// Builds the web and mail addresses from the maker's constants; siteAddress joins host and path as
// they are, so a path must bring its leading "/".
inline std::string siteAddress(const std::string& path) { return std::string("https://") + MakerWebHost + path; }
inline std::string productPage() { return siteAddress("/velmora/"); }
inline std::string versionFileAddress() { return siteAddress("/velmora/velmora.xml"); }
inline std::string homePage() { return MakerHomePage; }
inline std::string supportLink() { return std::string("mailto:") + MakerSupportAddress; }
