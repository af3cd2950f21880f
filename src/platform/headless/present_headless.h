// Controls of the headless presentation: the last frame shown and a way to
// make opening fail, for tests.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/present.h"

// A copy of the last presented frame (640 x 480 words, empty before any).
const std::vector<uint32_t> &HeadlessLastFrame();
int32_t HeadlessLastFrameWidth();
int32_t HeadlessLastFrameHeight();
uint64_t HeadlessPresentCount();
int32_t HeadlessLastFlipMethod();
bool HeadlessPresentFullScreen();
int32_t HeadlessPresentBackBuffers();
// The result the next PresentOpen gives (Ok by default).
void HeadlessSetPresentOpenResult(PresentResult result);
void HeadlessResetPresent();
// Called with every presented frame (nullptr: none); reset clears it.
using HeadlessPresentHook = void (*)(const Surface &frame);
void HeadlessSetPresentHook(HeadlessPresentHook hook);
