// The chart's pictures: slots kept when the same file is named again,
// released when the next chart does not name them, the default crop record
// of each picture, the video in place of pictures, the stage picture with its
// transitions, and the progress shown while a chart's files load.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <strings.h>
#include <unordered_map>
#include <vector>

#include "chart/chart.h"
#include "gfx/video.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/load_budget.h"
#include "platform/program.h"
#include "platform/random.h"
#include "platform/worker_pool.h"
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

// The crop record a picture id reaches when no #BGA takes it: the record of
// the same id.
BgaDefinition &DefaultRecord(BgaTable &crops, int number) { return crops[static_cast<size_t>(number)]; }

// The tick at which the chart first shows each picture slot (through its
// crop records, or the default record a slot number reaches); INT64_MAX for
// those it never shows.
std::vector<int64_t> FirstShown(const Chart &chart) {
  std::vector<int64_t> first(kPictureIds, INT64_MAX);
  for (const ChartEvent &e : chart.events) {
    if (e.kind != kKindBgaBase && e.kind != kKindBgaLayer && e.kind != kKindBgaPoor) continue;
    if (e.value < 0 || e.value >= static_cast<int32_t>(chart.bga.size())) continue;
    const BgaDefinition &record = chart.bga[e.value];
    int picture = -1;
    if (record.defined)
      picture = record.image;
    else
      picture = e.value;
    if (picture >= 0 && picture < kPictureIds) first[picture] = std::min<int64_t>(first[picture], e.position);
  }
  return first;
}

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

namespace {

// The surface of a slot that now holds `surface`: its size and colour key.
void TakeSurface(PictureSlot &slot, Surface *surface) {
  slot.surface = surface;
  if (slot.surface) {
    slot.width = slot.surface->Width();
    slot.height = slot.surface->Height();
    SetColourKey(slot.surface, 0);
  }
}

// What LoadBgaImage does before reading the file: true when the slot keeps
// its surface or shares another slot's; otherwise the slot is emptied under
// its new name and the file is to be read.
bool KeepOrShare(PictureSlot &slot, const char *path) {
  // A slot still holding this file (from this chart or the one before) keeps
  // its surface; anything else is read again.
  if (slot.surface && (slot.state == 1 || slot.state == 2) && SameName(slot.name, path)) return true;
  FreeSlot(slot);
  slot.name = path;
  // Slots naming one file share its surface.
  for (const PictureSlot &other : pictureSlots) {
    if (&other == &slot || !other.surface || (other.state != 1 && other.state != 2) || !SameName(other.name, path))
      continue;
    other.surface->AddRef();
    TakeSurface(slot, other.surface);
    return true;
  }
  return false;
}

// What LoadBgaImage does after: the slot's state and its default crop record.
int SettleBgaSlot(int number, Chart &chart) {
  PictureSlot &slot = pictureSlots[number];
  if (!slot.surface) {
    slot.state = 3;
    return 0;
  }
  slot.state = 1;
  if (number < kPictureIds) {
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

}  // namespace

int LoadBgaImage(int number, const char *path, Chart &chart) {
  if (number < 0 || number >= kPictureSlots) return 0;
  PictureSlot &slot = pictureSlots[number];
  if (!path) {
    slot.name.clear();
    return 0;
  }
  if (!KeepOrShare(slot, path)) TakeSurface(slot, LoadImageSurface(path, 0, 0));
  return SettleBgaSlot(number, chart);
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
  for (int j = 0; j < kPictureIds; ++j) {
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
    if (videoBackground.ready) {
      videoOpen = true;
      if (bgaWork) FillSurface(bgaWork, 0);
    }
    return;
  }
  int total = 0, done = 0;
  for (int j = 0; j < kPictureIds; ++j) total += chart.bmpFile[j].empty() ? 0 : 1;
  // The slots in order as LoadBgaImage would leave them, except that every
  // file to read becomes one job (slots naming the same file share it) for
  // the pool, in the order the chart shows them.
  std::vector<int> jobOf(kPictureIds, -1), jobHolder;
  std::vector<std::string> jobPaths;
  std::vector<int64_t> jobNeed;
  std::unordered_map<std::string, int> jobNamed;  // upper-case name -> job
  const std::vector<int64_t> firstShown = FirstShown(chart);
  for (int j = 0; j < kPictureIds; ++j) {
    PictureSlot &slot = pictureSlots[j];
    if (slot.state == 1) slot.state = 2;
    if (chart.bmpFile[j].empty()) continue;
    const std::string path = folder + chart.bmpFile[j];
    if (KeepOrShare(slot, path.c_str())) {
      slot.state = 1;  // a source for the slots after it, as once settled
      continue;
    }
    std::string key = path;
    for (char &c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (auto named = jobNamed.find(key); named != jobNamed.end()) {
      jobOf[j] = named->second;
      jobNeed[named->second] = std::min(jobNeed[named->second], firstShown[j]);
      continue;
    }
    jobOf[j] = static_cast<int>(jobPaths.size());
    jobNamed.emplace(std::move(key), jobOf[j]);
    jobPaths.push_back(path);
    jobNeed.push_back(firstShown[j]);
    jobHolder.push_back(-1);
  }
  std::vector<int> order(jobPaths.size()), placeOf(jobPaths.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = static_cast<int>(k);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return jobNeed[a] < jobNeed[b]; });
  for (size_t k = 0; k < order.size(); ++k) placeOf[order[k]] = static_cast<int>(k);
  std::vector<BitmapPtr> bitmaps(jobPaths.size());  // by place
  std::vector<int> usersLeft(jobPaths.size(), 0);
  for (int j = 0; j < kPictureIds; ++j)
    if (jobOf[j] >= 0) ++usersLeft[jobOf[j]];
  WorkerPool pool(jobPaths.size(), WorkerPool::WorkerCount(jobPaths.size()),
                  [&](size_t k) { bitmaps[k] = LoadImageBitmap(jobPaths[order[k]]); });
  size_t taken = 0;
  std::vector<bool> waited(jobPaths.size(), false);
  auto progress = [&] { return std::min<int>(done + static_cast<int>(pool.DoneCount() - taken), total); };
  std::vector<const Surface *> charged;  // each shared surface counts once
  // The results in slot order: the budget is charged and the failures are
  // listed as reading one slot after another would.
  for (int j = 0; j < kPictureIds; ++j) {
    PictureSlot &slot = pictureSlots[j];
    if (chart.bmpFile[j].empty()) continue;
    if (const int job = jobOf[j]; job >= 0) {
      const size_t place = static_cast<size_t>(placeOf[job]);
      if (!waited[job]) {
        while (!pool.Wait(place, 50)) {
          if (total >= 16) ShowLoadProgress(progress(), total);
        }
        waited[job] = true;
        ++taken;
      }
      // An earlier slot of the same file that is still loaded shares its surface.
      const int holder = jobHolder[job];
      if (holder >= 0 && pictureSlots[holder].surface && pictureSlots[holder].state == 1) {
        pictureSlots[holder].surface->AddRef();
        TakeSurface(slot, pictureSlots[holder].surface);
      } else {
        TakeSurface(slot, ImageSurfaceOf(bitmaps[place].get(), 0, 0));
      }
      if (--usersLeft[job] == 0) bitmaps[place].reset();
    }
    bool loaded = SettleBgaSlot(j, chart) != 0;
    if (jobOf[j] >= 0 && loaded) jobHolder[jobOf[j]] = j;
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
    if (!loaded) ReportLoadFailure("BMP", j, chart.idBase, chart.bmpFile[j], failures);
    if (total >= 16) {
      ++done;
      ShowLoadProgress(progress(), total);
    }
  }
  for (BgaDefinition &record : chart.bga) {
    if (!record.defined || record.image < 0 || record.image >= kPictureIds) continue;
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
