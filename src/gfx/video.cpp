// The video background's frame steps: decode at one step, draw at the next.
#include "gfx/video.h"

#include <cstdio>
#include <string>

#include "gfx/gfx.h"
#include "platform/clock.h"
#include "platform/video_decode.h"
#include "settings/option_block.h"

bool videoReady = false;
uint32_t frameInterval = 20;
bool framePending = false;
uint32_t videoFrameTime = 0;
Rect videoRect;

namespace {

VideoDecoder *decoder = nullptr;
Surface *sample = nullptr;  // the decoded frame, at the video's own size

}  // namespace

void CloseVideo() {
  ReleaseSurface(sample);
  CloseVideoDecoder(decoder);
  decoder = nullptr;
  framePending = false;
  videoReady = false;
}

void OpenVideo(std::string_view path) {
  if (options.movie > 2) {
    options.movie = 3;
    videoReady = false;
    return;
  }
  static constexpr uint32_t kIntervals[3] = {20, 40, 100};
  frameInterval = kIntervals[options.movie < 0 ? 0 : options.movie];
  CloseVideo();
  std::string error;
  decoder = OpenVideoDecoder(path, &error);
  if (!decoder) {
    std::printf("video open failed (%s)\n", error.c_str());
    return;
  }
  videoReady = true;
}

void StartVideo() {
  if (!videoReady || !decoder || sample) return;
  videoRect = Rect{0, 0, VideoWidth(decoder), VideoHeight(decoder)};
  sample = Surface::Create(videoRect.right, videoRect.bottom);
  if (!sample) {
    std::printf("video sample of %dx%d failed\n", videoRect.right, videoRect.bottom);
    return;
  }
  framePending = false;
}

bool VideoRunning() { return sample != nullptr; }

bool DrawVideoFrame(Surface *target) {
  const uint32_t now = timeGetTime();
  if (!sample || now - videoFrameTime <= frameInterval) return framePending;
  videoFrameTime = now;
  if (!framePending) {
    if (!DecodeNextVideoFrame(decoder, sample->Row(0), sample->Width())) {
      CloseVideo();
      return false;
    }
    framePending = true;
  } else {
    framePending = false;
    if (target) {
      Rect to{0, 0, 255, 255};
      StretchBlitClipped(target, &to, sample, videoRect, 0);
    }
  }
  return framePending;
}
