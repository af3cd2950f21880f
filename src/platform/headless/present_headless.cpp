// Headless presentation: keeps the last frame for tests to read.
#include "platform/headless/present_headless.h"

#include <chrono>

namespace {

// Everything headless presentation holds: the last frame shown and how the
// presentation was opened.
struct HeadlessPresent {
  std::vector<uint32_t> lastFrame;
  int32_t lastWidth = 0, lastHeight = 0;
  uint64_t presentCount = 0;
  int32_t lastFlip = -1;
  bool openFullScreen = false;
  int32_t openBackBuffers = 0;
  PresentResult openResult = PresentResult::Ok;
  HeadlessPresentHook presentHook = nullptr;
  int64_t firstFrameMicros = 0;
};

HeadlessPresent shown;

}  // namespace

PresentResult PresentOpen(bool fullScreen, int32_t backBuffers) {
  shown.openFullScreen = fullScreen;
  shown.openBackBuffers = backBuffers;
  return shown.openResult;
}

void PresentFrame(const Surface &frame, int32_t flipMethod) {
  shown.lastWidth = frame.Width();
  shown.lastHeight = frame.Height();
  shown.lastFrame.assign(frame.Row(0),
                         frame.Row(0) + static_cast<size_t>(shown.lastWidth) * shown.lastHeight);
  shown.lastFlip = flipMethod;
  ++shown.presentCount;
  if (shown.firstFrameMicros == 0)
    shown.firstFrameMicros = std::chrono::duration_cast<std::chrono::microseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
  if (shown.presentHook) shown.presentHook(frame);
}

void PresentRestore() {}
void PresentClose() {}
const char *PresentWayName() { return "headless"; }
int64_t PresentFirstFrameMicros() { return shown.firstFrameMicros; }

const std::vector<uint32_t> &HeadlessLastFrame() { return shown.lastFrame; }
int32_t HeadlessLastFrameWidth() { return shown.lastWidth; }
int32_t HeadlessLastFrameHeight() { return shown.lastHeight; }
uint64_t HeadlessPresentCount() { return shown.presentCount; }
int32_t HeadlessLastFlipMethod() { return shown.lastFlip; }
bool HeadlessPresentFullScreen() { return shown.openFullScreen; }
int32_t HeadlessPresentBackBuffers() { return shown.openBackBuffers; }
void HeadlessSetPresentOpenResult(PresentResult result) { shown.openResult = result; }
void HeadlessResetPresent() {
  shown.lastFrame.clear();
  shown.lastWidth = shown.lastHeight = 0;
  shown.presentCount = 0;
  shown.lastFlip = -1;
  shown.openResult = PresentResult::Ok;
  shown.presentHook = nullptr;
  shown.firstFrameMicros = 0;
}

void HeadlessSetPresentHook(HeadlessPresentHook hook) { shown.presentHook = hook; }
