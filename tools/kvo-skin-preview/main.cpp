// kvo-skin-preview GAME_DIR OUT_DIR [FONT_DIR]
//
// For each skin picture of GAME_DIR writes OUT_DIR/preview-<picture>.png: the
// picture at twice its size over a checkerboard (so transparent black shows),
// every mapped rectangle outlined in its part's colour, and a legend naming
// each part with its rectangle count. Then screen-*.png: the main screens
// composed from the pictures where the screens draw them.
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "gfx/skin_rects.h"
#include "image.h"
#include "screens.h"
#include "text.h"

using namespace gen;

namespace {

Colour PartColour(int part) {
  // Well-spread hues so neighbouring parts differ.
  const float h = float((part * 37) % 360) / 60.0f;
  const float x = 1 - std::abs(std::fmod(h, 2.0f) - 1);
  float r = 0, g = 0, b = 0;
  switch (int(h)) {
    case 0: r = 1, g = x; break;
    case 1: r = x, g = 1; break;
    case 2: g = 1, b = x; break;
    case 3: g = x, b = 1; break;
    case 4: r = x, b = 1; break;
    default: r = 1, b = x; break;
  }
  return Colour{uint8_t(80 + 175 * r), uint8_t(80 + 175 * g), uint8_t(80 + 175 * b)};
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: kvo-skin-preview GAME_DIR OUT_DIR [FONT_DIR]\n");
    return 2;
  }
  const std::string game = std::string(argv[1]) + "/", out = std::string(argv[2]) + "/";
  const std::string fontDir = argc > 3 ? argv[3] : "/usr/share/fonts/truetype/dejavu";
  Face face;
  if (!face.Open(fontDir + "/DejaVuSans.ttf")) {
    std::fprintf(stderr, "kvo-skin-preview: no DejaVuSans.ttf in %s\n", fontDir.c_str());
    return 1;
  }
  if (!MakeDirs(out)) return 1;
  int failures = 0;
  std::map<skin::Picture, Image> pics;
  for (const auto &info : skin::kPictures) {
    Image &pic = pics[info.picture];
    if (!ReadBmp(game + info.file, pic)) {
      std::fprintf(stderr, "kvo-skin-preview: cannot read %s%s\n", game.c_str(), info.file);
      failures++;
      continue;
    }
    std::map<int, int> counts;
    for (const auto &e : skin::kEntries)
      if (skin::InfoOf(e.part).picture == info.picture) counts[int(e.part)]++;
    const int scale = 2, legendW = 300, titleH = 28;
    const int w = pic.width * scale + legendW, h = std::max(pic.height * scale, int(counts.size()) * 16 + 8) + titleH;
    Image sheet(w, h, Rgb(0x202020));
    // Checkerboard under the picture, then the picture with black left out.
    for (int y = 0; y < pic.height * scale; y++)
      for (int x = 0; x < pic.width * scale; x++) {
        const bool dark = ((x / 8) + (y / 8)) % 2;
        const uint32_t p = pic.At(x / scale, y / scale);
        sheet.Set(x, y + titleH, p ? Rgb(p) : (dark ? Rgb(0x303030) : Rgb(0x404040)));
      }
    TextLook white;
    DrawTextBox(sheet, face, 4, 2, w - 4, titleH - 2,
                std::string(info.file) + "  (" + info.key + ", " + std::to_string(info.width) + " x " +
                    std::to_string(info.height) + ")",
                16, white, Align::Left);
    for (const auto &e : skin::kEntries) {
      if (skin::InfoOf(e.part).picture != info.picture) continue;
      const Colour c = PartColour(int(e.part));
      sheet.Frame(e.rect.left * scale, e.rect.top * scale + titleH, e.rect.right * scale,
                  e.rect.bottom * scale + titleH, c);
    }
    int row = 0;
    for (const auto &[part, n] : counts) {
      const int x = pic.width * scale + 8, y = titleH + 4 + 16 * row++;
      sheet.Fill(x, y + 3, x + 10, y + 13, PartColour(part));
      TextLook look;
      look.top = look.bottom = Rgb(0xE0E0E0);
      DrawTextBox(sheet, face, x + 14, y, w - 2, y + 16,
                  std::string(skin::kParts[part].name) + " x" + std::to_string(n), 12, look, Align::Left);
    }
    std::string name = info.file;
    name = name.substr(0, name.find('.'));
    if (!WritePng(out + "preview-" + name + ".png", sheet)) failures++;
  }
  if (failures) return 1;
  Image bga;
  const bool haveBga = ReadBmp(game + "demo/neon_steps/bga_a.bmp", bga);
  using P = skin::Picture;
  if (!WriteScreens(out, pics[P::Font], pics[P::Play], pics[P::Select], pics[P::Back], pics[P::Music],
                    pics[P::Result], haveBga ? &bga : nullptr, face))
    return 1;
  return 0;
}
