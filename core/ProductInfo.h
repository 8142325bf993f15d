#pragma once

// Names and identity the product is built with. Both modules share them.
namespace nacre
{
inline constexpr const char* pluginName = "NACRE";
inline constexpr const char* makerName = "Velmora";
inline constexpr const char* versionString = "1.2.1";
} // namespace nacre
