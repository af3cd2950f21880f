// Where the 640 x 480 picture sits in a window or screen of any size.
#include <algorithm>

#include "platform/present.h"

PresentRect LetterboxRect(int outWidth, int outHeight) {
  if (outWidth <= 0 || outHeight <= 0) return {0, 0, 0, 0};
  int w, h;
  const int whole = std::min(outWidth / 640, outHeight / 480);
  if (whole >= 1) {
    // A whole multiple keeps every pixel column and row the same width.
    w = 640 * whole;
    h = 480 * whole;
  } else if (outWidth * 3 >= outHeight * 4) {
    h = outHeight;
    w = std::max(1, outHeight * 4 / 3);
  } else {
    w = outWidth;
    h = std::max(1, outWidth * 3 / 4);
  }
  return {(outWidth - w) / 2, (outHeight - h) / 2, w, h};
}
