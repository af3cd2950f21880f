// Video background: a chart's #VIDEOFILE decoded one frame per step at the
// MOVIE option's rate and drawn into the 255 x 255 corner of the picture
// area's surface. Only one video exists at a time; all calls come from the
// main thread.
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/surface.h"

struct VideoDecoder;

// The one video background's state.
struct VideoBackground {
  bool ready = false;           // a video was opened and can be started
  uint32_t frameInterval = 20;  // ms between two frame steps: 20, 40, 100 for MOVIE 0, 1, 2
  bool framePending = false;    // a decoded frame waits to be drawn at the next step
  uint32_t frameTime = 0;       // timeGetTime of the last frame step
  Rect rect;                    // the frame's rectangle in the sample surface
  VideoDecoder *decoder = nullptr;
  Surface *sample = nullptr;  // the decoded frame, at the video's own size
};
extern VideoBackground videoBackground;

// MOVIE 3 or more: sets MOVIE to 3 and opens nothing.
void OpenVideo(std::string_view path);
// Makes the frame sample and lets the stream run; nothing unless videoBackground.ready.
void StartVideo();
// One step at most every frameInterval ms: decode a frame, or draw the
// waiting one stretched onto (0, 0, 255, 255) of target. Returns framePending.
bool DrawVideoFrame(Surface *target);
// Releases everything; ready false. Also at the end of the file.
void CloseVideo();
// True while a started video has frames left (between StartVideo and the
// end of the file or CloseVideo).
bool VideoRunning();
