// Lookup of the bitmap resources compiled into the program.
#include "platform/resources.h"

#include <charconv>

namespace {

// Folds only ASCII a to z, so other bytes must match exactly; the length check first keeps b[i] in
// range.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

const BitmapResource *FindBitmapResource(std::string_view name) {
  if (name.size() > 1 && name[0] == '#') {
    int32_t number = 0;
    const auto [end, ec] = std::from_chars(name.data() + 1, name.data() + name.size(), number);
    // The digits must fill the rest of the name: "#107" searches for 107, while "#12a", "#0" or an
    // overflowing number falls through to the name search. Zero is refused because it marks
    // entries that have only a name.
    if (ec == std::errc() && end == name.data() + name.size() && number > 0) {
      for (size_t i = 0; i < kBitmapResourceCount; ++i)
        if (kBitmapResources[i].number == number) return &kBitmapResources[i];
      return nullptr;
    }
  }
  for (size_t i = 0; i < kBitmapResourceCount; ++i)
    if (SameName(kBitmapResources[i].name, name)) return &kBitmapResources[i];
  return nullptr;
}

BitmapPtr LoadBitmapResource(std::string_view name) {
  const BitmapResource *r = FindBitmapResource(name);
  if (!r) return nullptr;
  return DecodeBmp(r->data, r->size);
}
