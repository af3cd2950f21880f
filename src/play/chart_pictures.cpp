// The chart's pictures: slots kept when the same file is named again,
// released when the next chart does not name them, the default crop record
// of each picture, the video in place of pictures, the stage picture with its
// transitions, and the progress shown while a chart's files load.
#include <algorithm>
#include <cstdio>
#include <string>
#include <strings.h>
#include <vector>

#include "app/app_state.h"
#include "chart/chart.h"
#include "gfx/video.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/load_budget.h"
#include "platform/random.h"
#include "play/play.h"
#include "play/screen_draw.h"
#include "settings/option_block.h"

std::array<PictureSlot, kPictureSlots> pictureSlots;
Surface *stageWork = nullptr;
Surface *bgaWork = nullptr;
bool videoOpen = false;
int32_t bgaComposedBase = -1, bgaComposedLayer = -1;

namespace {

void FreeSlot(PictureSlot &slot) {
  ReleaseSurface(slot.surface);
  slot.name.clear();
  slot.width = slot.height = 0;
  slot.state = 0;
}

bool SameName(const std::string &a, const std::string &b) {
  return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// The crop record a picture number reaches: its two hexadecimal digits read
// as the two base-36 digits of a crop id.
BgaDefinition &DefaultRecord(BgaTable &crops, int number) { return crops[(number / 16) * 36 + number % 16]; }

uint32_t progressShownAt = 0, progressStart = 0;
int progressTotal = 0, progressDone = 0;

}  // namespace

void PreparePictureSlots() {
  ReleasePictureSlots();
  stageWork = CreateOffscreenSurface(kScreenWidth, kScreenHeight);
  bgaWork = CreateOffscreenSurface(256, 256);
  if (stageWork) FillSurface(stageWork, 0);
  if (bgaWork) FillSurface(bgaWork, 0);
}

void ReleasePictureSlots() {
  for (PictureSlot &slot : pictureSlots) FreeSlot(slot);
  ReleaseSurface(stageWork);
  ReleaseSurface(bgaWork);
  bgaComposedBase = bgaComposedLayer = -1;
}

int LoadBgaImage(int number, const char *path, Chart &chart) {
  if (number < 0 || number >= kPictureSlots) return 0;
  PictureSlot &slot = pictureSlots[number];
  if (!path) {
    slot.name.clear();
    return 0;
  }
  // A slot still holding this file (from this chart or the one before) keeps
  // its surface; anything else is read again.
  const bool kept = slot.surface && (slot.state == 1 || slot.state == 2) && SameName(slot.name, path);
  if (!kept) {
    FreeSlot(slot);
    slot.name = path;
    // Slots naming one file share its surface.
    for (const PictureSlot &other : pictureSlots) {
      if (&other == &slot || !other.surface || (other.state != 1 && other.state != 2) || !SameName(other.name, path))
        continue;
      slot.surface = other.surface;
      slot.surface->AddRef();
      break;
    }
    if (!slot.surface) slot.surface = LoadImageSurface(path, 0, 0);
    if (slot.surface) {
      slot.width = slot.surface->Width();
      slot.height = slot.surface->Height();
      SetColourKey(slot.surface, 0);
    }
  }
  if (!slot.surface) {
    slot.state = 3;
    return 0;
  }
  slot.state = 1;
  if (number < 256) {
    BgaDefinition &record = DefaultRecord(chart.bga, number);
    if (!record.defined) {
      record.defined = 1;
      record.image = number;
      record.left = record.top = 0;
      record.right = std::min(slot.width, 256);
      record.bottom = std::min(slot.height, 256);
      record.x = slot.width < 256 ? 128 - slot.width / 2 : 0;
      record.y = 0;
    }
  }
  return 1;
}

void ShowLoadProgress(int done, int total) {
  if (!backBuffer || total <= 0) return;
  const uint32_t now = timeGetTime();
  // A new run of calls; a load that ends within 300 ms shows nothing.
  if (total != progressTotal || done < progressDone) progressStart = now;
  progressTotal = total;
  progressDone = done;
  if (now - progressStart < 300) return;
  if (done < total && now - progressShownAt < 50) return;  // about 20 updates a second
  progressShownAt = now;
  // The strip at the bottom: the failure lines above it stay.
  FillRectClipped(backBuffer, 0, 448, kScreenWidth - 1, kScreenHeight - 1, 0);
  constexpr int32_t kLeft = 120, kRight = 520, kTop = 458, kBottom = 466;
  FillRectClipped(backBuffer, kLeft - 1, kTop - 1, kRight, kBottom + 1, 0x606060);
  FillRectClipped(backBuffer, kLeft, kTop, kRight - 1, kBottom, 0);
  const int32_t fill = static_cast<int32_t>(static_cast<int64_t>(kRight - kLeft) * done / total);
  if (fill > 0) FillRectClipped(backBuffer, kLeft, kTop, kLeft + fill - 1, kBottom, 0xFFC040);
  char text[40];
  std::snprintf(text, sizeof text, "%d / %d", done, total);
  DrawText(kRight + 8, kTop - 2, text, 0);
  Present();
}

void LoadChartPictures(Chart &chart, int &failures) {
  for (int j = 0; j < 256; ++j) {
    PictureSlot &slot = pictureSlots[j];
    if (slot.state != 0 && chart.bmpFile[j].empty()) FreeSlot(slot);
  }
  bgaComposedBase = bgaComposedLayer = -1;
  videoOpen = false;
  if (options.bgaStyle == 0) return;
  const std::string folder = chart.header.folder.data();
  if (options.movie < 3 && chart.videoFile[0] != '\0') {
    const std::string name = chart.videoFile.data();
    std::string path = ResolvePath(folder, name);
    OpenVideo(path.empty() ? folder + name : path);
    // The picture area shows the video, and its last frame after the end.
    if (videoReady) {
      videoOpen = true;
      if (bgaWork) FillSurface(bgaWork, 0);
    }
    return;
  }
  int total = 0, done = 0;
  for (int j = 0; j < 256; ++j) total += chart.bmpFile[j].empty() ? 0 : 1;
  std::vector<const Surface *> charged;  // each shared surface counts once
  for (int j = 0; j < 256; ++j) {
    PictureSlot &slot = pictureSlots[j];
    if (slot.state == 1) slot.state = 2;
    if (chart.bmpFile[j].empty()) continue;
    bool loaded = LoadBgaImage(j, (folder + chart.bmpFile[j]).c_str(), chart) != 0;
    if (loaded && std::find(charged.begin(), charged.end(), slot.surface) == charged.end()) {
      const int64_t bytes = int64_t{4} * slot.surface->Width() * slot.surface->Height();
      if (ChargeLoadBudget(bytes)) {
        charged.push_back(slot.surface);
      } else {
        FreeSlot(slot);  // past the chart's resource budget
        slot.state = 3;
        loaded = false;
      }
    }
    if (!loaded) ReportLoadFailure("BMP", j, 16, chart.bmpFile[j], failures);
    if (total >= 16) ShowLoadProgress(++done, total);
  }
  for (BgaDefinition &record : chart.bga) {
    if (!record.defined || record.image < 0 || record.image >= 256) continue;
    const PictureSlot &slot = pictureSlots[record.image];
    if (slot.state != 1) continue;
    record.right = std::min(record.right, slot.width);
    record.bottom = std::min(record.bottom, slot.height);
  }
}

// --- The stage picture -------------------------------------------------------

namespace {

void StretchOnto(Surface *image, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (!backBuffer || right <= left || bottom <= top) return;
  Rect to{left, top, right, bottom};
  StretchBlitClipped(backBuffer, &to, image, Rect{0, 0, kScreenWidth, kScreenHeight}, 0);
}

void CopyScreen(Surface *from, Surface *to) {
  const Rect screen{0, 0, kScreenWidth, kScreenHeight};
  if (from && to) to->BltFast(0, 0, from, &screen, 0);
}

uint32_t Elapsed(uint32_t &last) {
  const uint32_t now = timeGetTime();
  const uint32_t elapsed = now - last;
  last = now;
  return std::min<uint32_t>(elapsed, 1000);
}

}  // namespace

void ShowStageImage(std::string_view image, int immediate) {
  if (!backBuffer) return;
  if (!stageWork) stageWork = CreateOffscreenSurface(kScreenWidth, kScreenHeight);
  if (!stageWork) return;
  CopyScreen(backBuffer, stageWork);
  Surface *picture = nullptr;
  if (immediate == 1 || !image.empty()) picture = LoadImageSurface(image, kScreenWidth, kScreenHeight);
  if (!picture) {
    picture = CreateOffscreenSurface(kScreenWidth, kScreenHeight);
    if (!picture) return;
    FillSurface(picture, 0);
  }
  uint32_t last = timeGetTime();
  if (hwEffects && device3D && CosmeticRandom() % 5 == 0) {
    // The picture under a black veil that clears.
    for (int32_t alpha = 255; alpha > 0;) {
      CopyScreen(picture, backBuffer);
      DarkenRect(0, 0, kScreenWidth, kScreenHeight, 256 - alpha);
      Present();
      alpha -= static_cast<int32_t>(Elapsed(last)) + 1;
    }
  } else {
    const uint32_t r = CosmeticRandom();
    if (r % 3 == 1) {
      // Shrinking from 240 pixels beyond every edge.
      for (int32_t m = 240; m > 0;) {
        StretchOnto(picture, -m, -m, kScreenWidth + m, kScreenHeight + m);
        Present();
        m -= 3 * static_cast<int32_t>(Elapsed(last)) + 3;
      }
    } else if (r % 3 == 2) {
      // Growing from 240 pixels inside every edge, over the old screen.
      for (int32_t m = 240; m > 0;) {
        CopyScreen(stageWork, backBuffer);
        StretchOnto(picture, m, m, kScreenWidth - m, kScreenHeight - m);
        Present();
        m -= 7 * static_cast<int32_t>(Elapsed(last)) + 7;
      }
    } else if (immediate != 1) {
      // Sliding in from the right, over the old screen.
      for (int32_t x = kScreenWidth; x > 0;) {
        CopyScreen(stageWork, backBuffer);
        FastBlitClipped(backBuffer, x, 0, picture, Rect{0, 0, kScreenWidth - x, kScreenHeight}, 0);
        Present();
        x -= 10 * static_cast<int32_t>(Elapsed(last)) + 10;
      }
    }
  }
  CopyScreen(picture, backBuffer);
  Present();
  picture->Release();
}
