// The one palette of the default look: dark backgrounds, one accent (cyan),
// white text, grey for what is not selected; lanes white, blue and red.
#pragma once
#include <cstdio>
#include <string>

#include "image.h"

namespace gen::pal {

constexpr Colour kWhite = Rgb(0xFFFFFF);
constexpr Colour kText = Rgb(0xF2F5FA);
constexpr Colour kTextShade = Rgb(0xC8D2E0);
constexpr Colour kGrey = Rgb(0x8A93A6);
constexpr Colour kDim = Rgb(0x485166);
constexpr Colour kOutline = Rgb(0x0A0C12);  // never pure black: that is transparent
constexpr Colour kAccent = Rgb(0x38C8F0);
constexpr Colour kAccentText = Rgb(0x7FDCF6);
constexpr Colour kPink = Rgb(0xFF5C9A);

// Lanes.
constexpr Colour kScratch = Rgb(0xFF3B4E);
constexpr Colour kOddKey = Rgb(0xF4F6FA);
constexpr Colour kEvenKey = Rgb(0x3D8BFF);
constexpr Colour kLaneScratch = Rgb(0x1A0C11);
constexpr Colour kLaneOdd = Rgb(0x12141A);
constexpr Colour kLaneEven = Rgb(0x0D1220);
constexpr Colour kLaneAuto = Rgb(0x101317);
constexpr Colour kHatch = Rgb(0x1C2028);
constexpr Colour kSeparator = Rgb(0x2A3040);
constexpr Colour kFrameDark = Rgb(0x283040);
constexpr Colour kFrameLight = Rgb(0x4A5670);
constexpr Colour kFrameShine = Rgb(0x6B7894);
constexpr Colour kLineCore = Rgb(0xFFF4F4);
constexpr Colour kLineEdge = Rgb(0xFF4D5E);
constexpr Colour kKeyBase = Rgb(0x0C0E13);
constexpr Colour kKeyCap = Rgb(0x20252F);
constexpr Colour kDisc = Rgb(0x1B1F27);
constexpr Colour kDiscGroove = Rgb(0x3A4150);
constexpr Colour kFlare = Rgb(0x9BE8FF);

// Judgements, as the players know them.
constexpr Colour kYell = Rgb(0xFFAA14);   // gold
constexpr Colour kYeLL = Rgb(0xFFF35C);   // yellow
constexpr Colour kSo = Rgb(0x45E06A);     // green
constexpr Colour kFail = Rgb(0x4A7DFF);   // blue
constexpr Colour kFaiL = Rgb(0xB65CFF);   // purple
constexpr Colour kMiss = Rgb(0xFF4040);   // red

// Marks.
constexpr Colour kGreen = Rgb(0x45E06A);
constexpr Colour kBlueMark = Rgb(0x3D8BFF);
constexpr Colour kYellowMark = Rgb(0xFFE04A);
constexpr Colour kOrange = Rgb(0xFF9326);
constexpr Colour kRed = Rgb(0xFF4040);

// Panels and backgrounds.
constexpr Colour kPanel = Rgb(0x141925);
constexpr Colour kPanelEdge = Rgb(0x2E3850);
constexpr Colour kTrough = Rgb(0x0B0E15);
constexpr Colour kRail = Rgb(0x5A6680);
constexpr Colour kBarLeft = Rgb(0x134257);
constexpr Colour kBarRight = Rgb(0x0E151F);
constexpr Colour kBgTop = Rgb(0x0B0F18);
constexpr Colour kBgBottom = Rgb(0x151C2C);
constexpr Colour kBgLine = Rgb(0x161D2B);
constexpr Colour kBgDot = Rgb(0x2A3550);
constexpr Colour kBgRow = Rgb(0x182034);
constexpr Colour kBgRowAlt = Rgb(0x131A2A);
constexpr Colour kBgPanel = Rgb(0x0F1420);

// Song list texts (GDI colours of the skin file).
constexpr Colour kListSelectClear = Rgb(0xFFD84A);
constexpr Colour kListOtherClear = Rgb(0x6FB8FF);
constexpr Colour kListFolderClear = Rgb(0x7CF08A);
constexpr Colour kListSelect = Rgb(0xFFFFFF);
constexpr Colour kListOther = Rgb(0xB8C0D0);
constexpr Colour kListFolder = Rgb(0x8A93A6);

// "RRGGBB" as the skin file writes a colour.
inline std::string Hex(Colour c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02X%02X%02X", c.r, c.g, c.b);
  return buf;
}

}  // namespace gen::pal
