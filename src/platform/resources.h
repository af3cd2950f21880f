// Bitmap resources compiled into the program: found by name, or by number
// written "#107" as the window system's resource names write numbers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/bmp.h"

struct BitmapResource {
  int32_t number;    // resource number, 0 when the resource has only a name
  const char *name;  // resource name
  const uint8_t *data;  // the .bmp file's bytes
  size_t size;
};

// The table made at build time from the generated pictures.
extern const BitmapResource kBitmapResources[];
extern const size_t kBitmapResourceCount;

// The resource whose name matches without letter case, or whose number is
// written "#<number>"; nullptr when there is none.
const BitmapResource *FindBitmapResource(std::string_view name);
// The resource decoded; nullptr when there is none.
BitmapPtr LoadBitmapResource(std::string_view name);
