// The video background's frame steps: decode at one step, draw at the next.
#include "gfx/video.h"

#include <cstdio>
#include <string>

#include "gfx/gfx.h"
#include "platform/clock.h"
#include "platform/video_decode.h"
#include "settings/option_block.h"

VideoBackground videoBackground;

void CloseVideo() {
  VideoBackground &v = videoBackground;
  ReleaseSurface(v.sample);
  CloseVideoDecoder(v.decoder);
  v.decoder = nullptr;
  v.framePending = false;
  v.ready = false;
}

void OpenVideo(std::string_view path) {
  VideoBackground &v = videoBackground;
  if (options.movie > 2) {
    options.movie = 3;
    v.ready = false;
    return;
  }
  static constexpr uint32_t kIntervals[3] = {20, 40, 100};
  // The check above caps the index at 2, and a negative option counts as 0, giving 20 ms.
  v.frameInterval = kIntervals[options.movie < 0 ? 0 : options.movie];
  // Releases the previous video first. It also clears ready, which therefore stays false if
  // opening fails.
  CloseVideo();
  std::string error;
  v.decoder = OpenVideoDecoder(path, &error);
  if (!v.decoder) {
    std::printf("video open failed (%s)\n", error.c_str());
    return;
  }
  v.ready = true;
}

void StartVideo() {
  VideoBackground &v = videoBackground;
  // An existing sample means the video is already started, so a repeated call changes nothing.
  if (!v.ready || !v.decoder || v.sample) return;
  v.rect = Rect{0, 0, VideoWidth(v.decoder), VideoHeight(v.decoder)};
  v.sample = Surface::Create(v.rect.right, v.rect.bottom);
  if (!v.sample) {
    std::printf("video sample of %dx%d failed\n", v.rect.right, v.rect.bottom);
    return;
  }
  v.framePending = false;
}

bool VideoRunning() { return videoBackground.sample != nullptr; }

bool DrawVideoFrame(Surface *target) {
  VideoBackground &v = videoBackground;
  const uint32_t now = timeGetTime();
  // Unsigned subtraction keeps the elapsed time right when the clock wraps. The interval must be
  // exceeded, so 20 means a step after 21 ms at the earliest.
  if (!v.sample || now - v.frameTime <= v.frameInterval) return v.framePending;
  v.frameTime = now;
  // Steps alternate between decoding and drawing, so a new picture takes two of them: at least 82
  // ms with an interval of 40.
  if (!v.framePending) {
    if (!DecodeNextVideoFrame(v.decoder, v.sample->Row(0), v.sample->Width())) {
      CloseVideo();
      return false;
    }
    v.framePending = true;
  } else {
    // Cleared even without a target: that frame is dropped and the stream still moves on.
    v.framePending = false;
    if (target) {
      Rect to{0, 0, 255, 255};
      StretchBlitClipped(target, &to, v.sample, v.rect, 0);
    }
  }
  return v.framePending;
}
