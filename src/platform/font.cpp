// FreeType text with fontconfig face lookup and per-character fall-back.
#include "platform/font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// fontconfig leaks a few blocks while parsing its configuration files; they
// are the library's, allocated once per process.
extern "C" const char *__lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

namespace {

FT_Library library = nullptr;

bool InitLibraries() {
  if (library) return true;
  if (!FcInit()) return false;
  return FT_Init_FreeType(&library) == 0;
}

struct FaceFile {
  std::string path;
  int index = 0;
};

// The file fontconfig picks for a family, a language and a character.
bool MatchFace(const std::string &family, const char *lang, uint32_t codepoint, FaceFile *out) {
  FcPattern *pattern = FcPatternCreate();
  if (!pattern) return false;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family.c_str()));
  if (lang) FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8 *>(lang));
  FcCharSet *chars = nullptr;
  if (codepoint) {
    chars = FcCharSetCreate();
    FcCharSetAddChar(chars, codepoint);
    FcPatternAddCharSet(pattern, FC_CHARSET, chars);
  }
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern *match = FcFontMatch(nullptr, pattern, &result);
  bool ok = false;
  if (match) {
    FcChar8 *file = nullptr;
    int index = 0;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
      FcPatternGetInteger(match, FC_INDEX, 0, &index);
      out->path = reinterpret_cast<const char *>(file);
      out->index = index;
      ok = true;
    }
    FcPatternDestroy(match);
  }
  if (chars) FcCharSetDestroy(chars);
  FcPatternDestroy(pattern);
  return ok;
}

struct Glyph {
  int32_t left = 0, top = 0, width = 0, rows = 0, advance = 0;
  std::vector<uint8_t> coverage;
};

uint32_t NextCodepoint(std::string_view s, size_t *i) {
  const auto b = static_cast<uint8_t>(s[(*i)++]);
  if (b < 0x80) return b;
  int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
  if (extra < 0) return 0xFFFD;
  uint32_t cp = b & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    if (*i >= s.size() || (static_cast<uint8_t>(s[*i]) & 0xC0) != 0x80) return 0xFFFD;
    cp = cp << 6 | (static_cast<uint8_t>(s[(*i)++]) & 0x3F);
  }
  return cp;
}

}  // namespace

class Font {
 public:
  ~Font() {
    for (FT_Face f : faces_) FT_Done_Face(f);
  }

  bool AddFace(const FaceFile &file) {
    for (const std::string &p : paths_)
      if (p == file.path) return false;
    FT_Face face;
    if (FT_New_Face(library, file.path.c_str(), file.index, &face) != 0) return false;
    FT_Size_RequestRec req{};
    req.type = FT_SIZE_REQUEST_TYPE_CELL;
    req.height = cellHeight_ << 6;
    if (FT_Request_Size(face, &req) != 0 && FT_Set_Pixel_Sizes(face, 0, cellHeight_) != 0) {
      FT_Done_Face(face);
      return false;
    }
    faces_.push_back(face);
    paths_.push_back(file.path);
    return true;
  }

  int32_t cellHeight_ = 16;
  int32_t ascender_ = 13;
  std::vector<FT_Face> faces_;
  std::vector<std::string> paths_;
  std::unordered_map<uint32_t, std::unique_ptr<Glyph>> cache_;
  std::string family_;
  int fallbackTries_ = 0;

  const Glyph *GlyphFor(uint32_t cp) {
    auto it = cache_.find(cp);
    if (it != cache_.end()) return it->second.get();
    auto glyph = std::make_unique<Glyph>();
    FT_Face face = nullptr;
    FT_UInt index = 0;
    for (FT_Face f : faces_)
      if ((index = FT_Get_Char_Index(f, cp)) != 0) {
        face = f;
        break;
      }
    // A face chosen by fontconfig for this very character, a few at most.
    if (!face && cp >= 0x80 && fallbackTries_ < 8) {
      ++fallbackTries_;
      FaceFile file;
      if (MatchFace(family_, nullptr, cp, &file) && AddFace(file)) {
        FT_Face f = faces_.back();
        if ((index = FT_Get_Char_Index(f, cp)) != 0) face = f;
      }
    }
    if (!face) face = faces_.front();
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) == 0) {
      FT_GlyphSlot slot = face->glyph;
      glyph->left = slot->bitmap_left;
      glyph->top = slot->bitmap_top;
      glyph->width = static_cast<int32_t>(slot->bitmap.width);
      glyph->rows = static_cast<int32_t>(slot->bitmap.rows);
      glyph->advance = static_cast<int32_t>((slot->advance.x + 32) >> 6);
      if (slot->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && slot->bitmap.pitch >= glyph->width) {
        glyph->coverage.resize(static_cast<size_t>(glyph->width) * glyph->rows);
        for (int32_t r = 0; r < glyph->rows; ++r)
          for (int32_t c = 0; c < glyph->width; ++c)
            glyph->coverage[static_cast<size_t>(r) * glyph->width + c] =
                slot->bitmap.buffer[r * slot->bitmap.pitch + c];
      } else {
        glyph->width = glyph->rows = 0;
      }
    }
    const Glyph *out = glyph.get();
    cache_.emplace(cp, std::move(glyph));
    return out;
  }
};

Font *CreateFont(std::string_view face, int32_t cellHeight) {
  if (!InitLibraries() || cellHeight <= 0) return nullptr;
  auto font = std::make_unique<Font>();
  font->cellHeight_ = cellHeight;
  // The window system keeps the first 31 characters of a face name.
  std::string family(face.substr(0, 31));
  if (family.empty()) family = "sans-serif";
  font->family_ = family;
  FaceFile file;
  if (MatchFace(family, nullptr, 0, &file)) font->AddFace(file);
  if (MatchFace("sans-serif", "ja", 0, &file)) font->AddFace(file);
  if (MatchFace("sans-serif", "ko", 0, &file)) font->AddFace(file);
  if (font->faces_.empty()) return nullptr;
  FT_Face primary = font->faces_.front();
  font->ascender_ = static_cast<int32_t>((primary->size->metrics.ascender + 32) >> 6);
  return font.release();
}

void DeleteFont(Font *font) { delete font; }

int32_t DrawFontText(Surface *surface, Font *font, int32_t x, int32_t y, std::string_view utf8, uint32_t pixel) {
  if (!font) return 0;
  int32_t pen = 0;
  const int32_t baseline = y + font->ascender_;
  SurfaceLock lock;
  const bool draw = surface && !Failed(surface->Lock(&lock));
  const uint32_t cr = (pixel >> 16) & 0xFF, cg = (pixel >> 8) & 0xFF, cb = pixel & 0xFF;
  for (size_t i = 0; i < utf8.size();) {
    const uint32_t cp = NextCodepoint(utf8, &i);
    const Glyph *g = font->GlyphFor(cp);
    if (draw) {
      const int32_t gx = x + pen + g->left, gy = baseline - g->top;
      for (int32_t r = 0; r < g->rows; ++r) {
        const int32_t py = gy + r;
        if (py < 0 || py >= lock.height) continue;
        uint32_t *row = lock.pixels + static_cast<size_t>(py) * lock.pitch;
        for (int32_t c = 0; c < g->width; ++c) {
          const int32_t px = gx + c;
          if (px < 0 || px >= lock.width) continue;
          const uint32_t a = g->coverage[static_cast<size_t>(r) * g->width + c];
          if (!a) continue;
          const uint32_t d = row[px];
          auto mix = [a](uint32_t dst, uint32_t src) { return (src * a + dst * (255 - a) + 127) / 255; };
          row[px] = mix((d >> 16) & 0xFF, cr) << 16 | mix((d >> 8) & 0xFF, cg) << 8 | mix(d & 0xFF, cb);
        }
      }
    }
    pen += g->advance;
  }
  if (draw) surface->Unlock();
  return pen;
}
