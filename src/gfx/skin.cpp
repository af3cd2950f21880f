// The skin: a profile file beside the program naming the pictures, the window
// font and the song-list colours.
#include <cstdio>

#include "gfx/gfx.h"
#include "gfx/gfx_local.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/program.h"
#include "platform/window.h"
#include "settings/option_block.h"

SkinFont skinFont;

namespace {

std::string SkinPath() {
  std::string name(options.skin.data());
  if (name.empty()) name = "default.rsk";
  return ProgramFolderOrCurrent() + name;
}

// Where a skin's picture value points: a full path as it stands, else a file
// in the program folder (a name such as pics\font.bmp in a subfolder).
std::string PicturePath(std::string_view key, std::string_view defaultFile) {
  std::string value = ReadProfileText("IMAGE", key, SkinPath(), 1024);
  if (value.empty()) value = defaultFile;
  if (IsFullPath(value)) {
    std::string found = ResolvePath("", value);
    return found.empty() ? value : found;
  }
  const std::string folder = ProgramFolderOrCurrent();
  std::string found = ResolvePath(folder, value);
  return found.empty() ? folder + value : found;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct ColourKey {
  const char *key, *fallback;
};
constexpr ColourKey kColourKeys[6] = {
    {"SELECT_CLEAR_COLOR", "FFFF8C"},   {"UNSELE_CLEAR_COLOR", "0032B4"},   {"INFOLD_CLEAR_COLOR", "64FF64"},
    {"SELECT_UNCLEAR_COLOR", "FFFFFF"}, {"UNSELE_UNCLEAR_COLOR", "000000"}, {"INFOLD_UNCLEAR_COLOR", "969696"},
};

// Six hexadecimal digits red, green, blue; a shorter or non-hexadecimal value
// takes the key's default.
std::array<uint8_t, 4> ParseColour(const std::string &value, const char *fallback) {
  const std::string_view text = value.size() >= 6 ? std::string_view(value) : std::string_view(fallback);
  std::array<uint8_t, 4> out{0, 0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    const int hi = HexDigit(text[2 * i]), lo = HexDigit(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return ParseColour(fallback, fallback);
    out[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  return out;
}

}  // namespace

Surface *LoadSkinImage(std::string_view key, std::string_view defaultFile) {
  const std::string path = PicturePath(key, defaultFile);
  Surface *surface = LoadImageSurface(path, 0, 0);
  if (surface) {
    SetColourKey(surface, 0);
    return surface;
  }
  char text[1200];
  std::snprintf(text, sizeof text, "Can't load surface file, %s.", path.c_str());
  ShowMessageBox("loadSurface", text);
  return nullptr;
}

void LoadSkinNamedImage(std::string_view key, std::string_view defaultFile, std::string_view name) {
  if (!hwEffects) return;
  const std::string path = PicturePath(key, defaultFile);
  ReleaseImageSurface(name);
  DestroyImage(name);
  CreateImage(name, path, 0, kImageTransparentBlack);
  RestoreImage(name, device3D);
  StretchNamed(Rect{0, 0, 1, 1}, name, Rect{0, 0, 1, 1}, 0xFFFFFFFF);
}

int LoadSkin() {
  ReleaseSurface(FontSurface);
  FontSurface = LoadSkinImage("KVOFONT", "kvoFont.bmp");
  if (!FontSurface) return 0;
  ReleaseSurface(PlaySurface);
  PlaySurface = LoadSkinImage("KVOPLAY", "kvoPlay.bmp");
  if (!PlaySurface) return 0;
  if (hwEffects) {
    LoadSkinNamedImage("KVOFONT", "kvoFont.bmp", "bufGameFNT");
    LoadSkinNamedImage("KVOPLAY", "kvoPlay.bmp", "bufGameBMP");
    LoadSkinNamedImage("KVOFLARE", "kvoFlare.bmp", "bufFlare");
  }
  ReleaseSurface(SelectSurface);
  const std::string path = SkinPath();
  skinFont.face = ReadProfileText("GENERAL", "FONT", path, 258);
  if (skinFont.face.empty()) skinFont.face = "System";
  for (int i = 0; i < 6; ++i)
    options.skinColours[i] = ParseColour(ReadProfileText("GENERAL", kColourKeys[i].key, path, 1024),
                                         kColourKeys[i].fallback);
  loadedBackgroundId = 0;
  DeleteFont(skinFont.font);
  skinFont.font = CreateFont(skinFont.face, 16);
  return 0;
}

void ReleaseSkin() {
  ReleaseSurface(BackgroundSurface);
  ReleaseSurface(PlaySurface);
  ReleaseSurface(FontSurface);
  ReleaseSurface(SelectSurface);
  DeleteFont(skinFont.font);
  skinFont.font = nullptr;
}
