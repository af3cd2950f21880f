// Presentation service: shows the finished 640 x 480 back buffer on the main
// window or full screen, scaled as the chosen scaling says. The four FLIP methods
// choose whether showing a frame waits for the display's retrace and whether
// it waits until the frame is done.
#pragma once
#include <cstdint>

#include "platform/surface.h"

enum class PresentResult : uint8_t {
  Ok,
  NoDisplay,    // no window or display system to present on
  NoRenderer,   // the window's renderer could not be made
  NoMode,       // full screen could not be entered
  NoBackBuffer, // the frame texture could not be made
};

struct PresentRect {
  int x, y, width, height;
};
// How the 640 x 480 picture fills a window or screen of another size.
enum class PresentScaling : uint8_t {
  Fit = 0,             // the largest 4:3 rectangle that fits, smoothly scaled
  WholeMultiples = 1,  // the largest whole multiple that fits, sharp pixels
  Stretch = 2,         // the whole output, smoothly scaled, shape not kept
};
constexpr int32_t kPresentScalingHighest = 2;

// The picture's place in an output of outWidth x outHeight pixels, centred,
// the rest black. Whole multiples fall back to the largest 4:3 rectangle in
// an output smaller than the picture.
PresentRect LetterboxRect(int outWidth, int outHeight, PresentScaling scaling);
// Whether `scaling` shows the picture through a smoothing (linear) filter.
bool PresentScalingSmooth(PresentScaling scaling);

// The scaling frames are shown with from the next frame on (Fit until set);
// a number outside the modes chooses Fit.
void SetPresentScaling(int32_t mode);
PresentScaling CurrentPresentScaling();

// Opens presentation on the main window. backBuffers (1 double, 2 triple)
// is kept for the record; frames are always shown whole.
PresentResult PresentOpen(bool fullScreen, int32_t backBuffers);
// Shows `frame` by FLIP method 0-3 (0 "VSYNC": waits for the retrace in
// full screen, 1 "VSYNC & WAITLESS", 2 "COPY", 3 "COPY & WAITLESS"; the
// waitless ones return before the frame is handed over).
void PresentFrame(const Surface &frame, int32_t flipMethod);
// After a switch away from full screen: makes the frame texture again when
// the system dropped it.
void PresentRestore();
void PresentClose();
// The way frames are shown, for diagnostics: "gpu" (a renderer on a graphics
// processor), "software-gl", "software" (SDL's software renderer), "surface"
// (the window's own surface), "headless" or "none".
const char *PresentWayName();
// Wall-clock time of the first frame shown since the program started, in
// microseconds since 1970 (0 before it), for start-up measurements.
int64_t PresentFirstFrameMicros();
