// Headless presentation: keeps the last frame for tests to read.
#include "platform/headless/present_headless.h"

#include <chrono>

namespace {

std::vector<uint32_t> lastFrame;
int32_t lastWidth = 0, lastHeight = 0;
uint64_t presentCount = 0;
int32_t lastFlip = -1;
bool openFullScreen = false;
int32_t openBackBuffers = 0;
PresentResult openResult = PresentResult::Ok;
HeadlessPresentHook presentHook = nullptr;
int64_t firstFrameMicros = 0;

}  // namespace

PresentResult PresentOpen(bool fullScreen, int32_t backBuffers) {
  openFullScreen = fullScreen;
  openBackBuffers = backBuffers;
  return openResult;
}

void PresentFrame(const Surface &frame, int32_t flipMethod) {
  lastWidth = frame.Width();
  lastHeight = frame.Height();
  lastFrame.assign(frame.Row(0), frame.Row(0) + static_cast<size_t>(lastWidth) * lastHeight);
  lastFlip = flipMethod;
  ++presentCount;
  if (firstFrameMicros == 0)
    firstFrameMicros = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::system_clock::now().time_since_epoch()).count();
  if (presentHook) presentHook(frame);
}

void PresentRestore() {}
void PresentClose() {}
const char *PresentWayName() { return "headless"; }
int64_t PresentFirstFrameMicros() { return firstFrameMicros; }

const std::vector<uint32_t> &HeadlessLastFrame() { return lastFrame; }
int32_t HeadlessLastFrameWidth() { return lastWidth; }
int32_t HeadlessLastFrameHeight() { return lastHeight; }
uint64_t HeadlessPresentCount() { return presentCount; }
int32_t HeadlessLastFlipMethod() { return lastFlip; }
bool HeadlessPresentFullScreen() { return openFullScreen; }
int32_t HeadlessPresentBackBuffers() { return openBackBuffers; }
void HeadlessSetPresentOpenResult(PresentResult result) { openResult = result; }
void HeadlessResetPresent() {
  lastFrame.clear();
  lastWidth = lastHeight = 0;
  presentCount = 0;
  lastFlip = -1;
  openResult = PresentResult::Ok;
  presentHook = nullptr;
  firstFrameMicros = 0;
}

void HeadlessSetPresentHook(HeadlessPresentHook hook) { presentHook = hook; }
