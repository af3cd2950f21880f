// Where the 640 x 480 picture sits in a window or screen of any size.
#include <algorithm>

#include "platform/present.h"

namespace {

PresentScaling chosenScaling = PresentScaling::Fit;

PresentRect Centred(int outWidth, int outHeight, int w, int h) {
  return {(outWidth - w) / 2, (outHeight - h) / 2, w, h};
}

// The largest 4:3 rectangle inside the output; the side that limits it is
// filled exactly.
PresentRect LargestFourThree(int outWidth, int outHeight) {
  // 64-bit products: a bogus huge size must not overflow the comparison.
  if (static_cast<int64_t>(outWidth) * 3 >= static_cast<int64_t>(outHeight) * 4) {
    const int w = static_cast<int>(std::max<int64_t>(1, static_cast<int64_t>(outHeight) * 4 / 3));
    return Centred(outWidth, outHeight, w, outHeight);
  }
  const int h = static_cast<int>(std::max<int64_t>(1, static_cast<int64_t>(outWidth) * 3 / 4));
  return Centred(outWidth, outHeight, outWidth, h);
}

}  // namespace

PresentRect LetterboxRect(int outWidth, int outHeight, PresentScaling scaling) {
  if (outWidth <= 0 || outHeight <= 0) return {0, 0, 0, 0};
  switch (scaling) {
    case PresentScaling::Stretch:
      return {0, 0, outWidth, outHeight};
    case PresentScaling::WholeMultiples: {
      // A whole multiple keeps every pixel column and row the same width.
      const int whole = std::min(outWidth / 640, outHeight / 480);
      if (whole >= 1) return Centred(outWidth, outHeight, 640 * whole, 480 * whole);
      return LargestFourThree(outWidth, outHeight);
    }
    case PresentScaling::Fit:
      break;
  }
  return LargestFourThree(outWidth, outHeight);
}

bool PresentScalingSmooth(PresentScaling scaling) { return scaling != PresentScaling::WholeMultiples; }

void SetPresentScaling(int32_t mode) {
  chosenScaling = mode >= 0 && mode <= kPresentScalingHighest ? static_cast<PresentScaling>(mode)
                                                               : PresentScaling::Fit;
}

PresentScaling CurrentPresentScaling() { return chosenScaling; }
