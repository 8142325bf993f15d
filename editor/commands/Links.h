#pragma once

#include "BinaryData.h"

// The maker's web pages that the editor links to. The community links lead through the maker's own
// site, so that they can follow the communities without a new release.
namespace nacre::links
{
struct MenuLink
{
    const char* text;
    const char* address;
    const char* icon;
    int iconSize;
};

inline const MenuLink logoMenu[] = {
    {"www.velmora.example", "https://www.velmora.example/", BinaryData::velmoralogo_svg,
     BinaryData::velmoralogo_svgSize},
    {"Join our Discord server", "https://www.velmora.example/discord", BinaryData::discord_svg,
     BinaryData::discord_svgSize},
    {"Follow us on Instagram", "https://www.velmora.example/instagram", BinaryData::instagram_svg,
     BinaryData::instagram_svgSize},
    {"Follow us on Bluesky", "https://www.velmora.example/bluesky", BinaryData::twitter_svg,
     BinaryData::twitter_svgSize},
    {"Follow us on Facebook", "https://www.velmora.example/facebook", BinaryData::facebook_svg,
     BinaryData::facebook_svgSize},
    {"Watch us on Youtube", "https://www.velmora.example/youtube", BinaryData::youtube_svg,
     BinaryData::youtube_svgSize},
};

// The options menu's link: the product's own page.
inline constexpr const char* productPage = "https://www.velmora.example/nacre";
} // namespace nacre::links
