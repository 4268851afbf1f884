// The help banners of both builds, line by line. Lines marked full_only belong to the
// full banner alone; the short banner printed at shutdown leaves them out.
#pragma once

#include <span>

#include "support/build_variant.h"

struct BannerLine {
  const char* text;
  bool full_only;
};

namespace banner_text {

inline constexpr const char* kBlankLine = "\n";
inline constexpr const char* kRule = "---------------------------------------\n";
inline constexpr const char* kTitle = "       Hangul Pagelens\n";
inline constexpr const char* kContact = "    (hanread@users.noreply.invalid)\n";

}  // namespace banner_text

inline constexpr BannerLine kVersion115Banner[] = {
    {banner_text::kBlankLine, false},
    {banner_text::kRule, false},
    {banner_text::kTitle, false},
    {"         for HP95LX  Ver 1.15\n", false},
    {banner_text::kRule, false},
    {"Usage : Hanread [File-Name]\n\n", true},
    {"Key : UP   - Page up\n", true},
    {"      DOWN, SPACE, Enter - Page down\n", true},
    {"      HOME -  First Page\n", true},
    {"      ESC -  Quit\n\n", true},
    {"Created by the Hanread project (2001-10-04)\n", false},
    {banner_text::kContact, false},
};

inline constexpr BannerLine kVersion11Banner[] = {
    {banner_text::kBlankLine, false},
    {banner_text::kRule, false},
    {banner_text::kTitle, false},
    {"         for HP95LX  Ver 1.1\n", false},
    {banner_text::kRule, false},
    {"Usage : Hanread [File Name]\n\n", true},
    {"Key : \n", true},
    {"    UP Arrow - Page up\n", true},
    {"    DOWN Arrow, SPACE, \n", true},
    {"       Enter - Page down\n", true},
    {"    ESC -  Quit\n\n", true},
    {"Created by the Hanread project (2001-06-24)\n", false},
    {banner_text::kContact, false},
};

// The version of this build, as its banner gives it.
inline constexpr const char* kBuildVersion =
    build_variant::kBanner == build_variant::Banner::kVersion11 ? "1.1" : "1.15";

// The banner of this build.
inline constexpr std::span<const BannerLine> kBuildBanner =
    build_variant::kBanner == build_variant::Banner::kVersion11 ? std::span<const BannerLine>(kVersion11Banner)
                                                                : std::span<const BannerLine>(kVersion115Banner);
