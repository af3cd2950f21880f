// The chart's key sounds: slots brought in line with the chart, files kept
// when the same name is asked again and decoded on the key-sound pool in the
// order the chart needs them, failures listed on the screen.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "audio/audio.h"
#include "audio/key_sound_pool.h"
#include "chart/chart.h"
#include "gfx/gfx.h"
#include "platform/load_budget.h"
#include "platform/text_codec.h"
#include "play/play.h"

namespace {
// Lines that fit between the top of the screen and the loading strip at 448
// (and the prompt below it): lines 0 to 26 at y 5 + 16 n.
constexpr int kFailureLines = 27;

// An object id as the chart writes it: two digits of the chart's base, 36
// (upper case) or 62.
std::string IdText(int number, int base) {
  static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  if (base < 2 || base > 62) return std::to_string(number);
  if (number < 0 || number >= base * base) return std::to_string(number);
  return {kDigits[number / base], kDigits[number % base]};
}
}  // namespace

void ReportLoadFailure(const char *kind, int number, int base, std::string_view name, int &failures) {
  char line[400];
  std::snprintf(line, sizeof line, "%s%s:%.*s Load Failed", kind, IdText(number, base).c_str(),
                static_cast<int>(name.size()), name.data());
  // A player who started kvo from a terminal sees the whole list there (the
  // name as text, never as bytes a terminal would obey).
  std::fprintf(stderr, "kvo: %s\n", PrintableText(line).c_str());
  if (backBuffer) {
    if (failures == 0) FillSurface(backBuffer, 0);
    constexpr int kLast = kFailureLines - 1;
    if (failures <= kLast) {
      DrawText(5, 5 + 16 * failures, line, 7);
    } else {
      // Past the lines that fit, the last one counts the failures not shown.
      const int total = failures + 1;
      char more[96];
      std::snprintf(more, sizeof more, "...%d more Load Failed (%d in all)", total - kLast, total);
      FillRectClipped(backBuffer, 0, 5 + 16 * kLast, kScreenWidth - 1, 5 + 16 * kLast + 15, 0);
      DrawText(5, 5 + 16 * kLast, more, 7);
    }
  }
  ++failures;
}

namespace {

bool SameNameNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

std::string UpperName(std::string_view name) {
  std::string key(name);
  for (char &c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return key;
}

// The tick at which the chart first uses each key-sound slot; INT64_MAX for
// those it never uses.
std::vector<int64_t> FirstUse(const Chart &chart) {
  std::vector<int64_t> first(kKeySoundSlots, INT64_MAX);
  auto use = [&first](int32_t slot, int64_t at) {
    if (slot >= 0 && slot < kKeySoundSlots) first[slot] = std::min(first[slot], at);
  };
  for (const ChartEvent &e : chart.events) {
    if (e.mine) use(kMineSoundSlot, e.position);  // a mine's value is its damage
    else if ((e.kind >= 0 && e.kind < 16) || e.kind == kKindBackgroundSound) use(e.value, e.position);
  }
  for (const LongNote &ln : chart.longNotes) use(ln.value, ln.start);
  return first;
}

void SetSlotSound(int i, std::shared_ptr<const SoundBuffer> buffer, int sampleRate) {
  SoundSlot &slot = soundSlots[i];
  slot.sampleRate = sampleRate;
  slot.buffer = buffer;
  MixerSetBuffer(i, std::move(buffer));
  slot.status = kSlotLoaded;
  MixerSetFrequency(i, sampleRate);
}

}  // namespace

int LoadChartResources(Chart &chart) {
  int failures = 0;
  ResetLoadBudget();
  std::vector<const SoundBuffer *> charged;  // each shared buffer counts once
  for (int i = 0; i < kKeySoundSlots; ++i) {
    if (soundSlots[i].status != kSlotEmpty && chart.wavFile[i].empty()) FreeSound(i);
  }
  const std::string folder = chart.header.folder.data();
  // The slots in order, as loading each would leave them, but every file to
  // decode becomes one job (slots naming the same file share it), and the
  // decoding is left to the pool.
  std::vector<int> jobOf(kKeySoundSlots, -1);
  std::vector<std::string> jobPaths;
  std::vector<int64_t> jobNeed;
  std::unordered_map<std::string, int> jobNamed;  // upper-case name -> job
  const std::vector<int64_t> firstUse = FirstUse(chart);
  for (int i = 0; i < kKeySoundSlots; ++i) {
    SoundSlot &slot = soundSlots[i];
    if (slot.status == kSlotLoaded) slot.status = kSlotKept;
    if (chart.wavFile[i].empty()) {
      if (slot.status != kSlotEmpty) FreeSound(i);
      continue;
    }
    const std::string path = folder + chart.wavFile[i];
    if (slot.status != kSlotEmpty && SameNameNoCase(slot.fileName, path)) {
      // The slot's own file again: kept; one that failed is not decoded twice.
      if (!slot.buffer) {
        slot.status = kSlotKept;
      } else {
        slot.status = kSlotLoaded;
        slot.fileName = path;
        MixerSetFrequency(i, slot.sampleRate);
      }
      continue;
    }
    slot.buffer.reset();
    MixerSetBuffer(i, nullptr);
    slot.fileName = path;  // kept even when the file fails
    const std::string key = UpperName(path);
    if (auto named = jobNamed.find(key); named != jobNamed.end()) {
      jobOf[i] = named->second;
      jobNeed[named->second] = std::min(jobNeed[named->second], firstUse[i]);
      continue;
    }
    const SoundSlot *twin = nullptr;
    for (int j = 0; j < kKeySoundSlots && !twin; ++j) {
      if (j != i && soundSlots[j].buffer && SameNameNoCase(soundSlots[j].fileName, path)) twin = &soundSlots[j];
    }
    if (twin) {
      SetSlotSound(i, twin->buffer, twin->sampleRate);
      continue;
    }
    jobOf[i] = static_cast<int>(jobPaths.size());
    jobNamed.emplace(key, jobOf[i]);
    jobPaths.push_back(path);
    jobNeed.push_back(firstUse[i]);
  }
  // The files in the order the chart needs them.
  std::vector<int> order(jobPaths.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = static_cast<int>(k);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return jobNeed[a] < jobNeed[b]; });
  std::vector<int> placeOf(jobPaths.size());
  std::vector<std::string> ordered;
  for (size_t k = 0; k < order.size(); ++k) {
    placeOf[order[k]] = static_cast<int>(k);
    ordered.push_back(jobPaths[order[k]]);
  }
  KeySoundPool pool(std::move(ordered), KeySoundPool::WorkerCount(jobPaths.size()), LoadBudgetLeft());
  std::vector<std::shared_ptr<const SoundBuffer>> decoded(jobPaths.size());
  std::vector<bool> taken(jobPaths.size(), false);
  size_t takenCount = 0;
  // Slots settled in order plus the files decoded ahead of them: it only grows.
  auto progress = [&](int slots) {
    const size_t ahead = pool.DoneCount() - takenCount;
    return static_cast<int>(std::min<size_t>(static_cast<size_t>(slots) + ahead, kKeySoundSlots));
  };
  // The results in slot order, so the budget is charged and the failures are
  // listed as loading one slot after another would.
  for (int i = 0; i < kKeySoundSlots; ++i) {
    SoundSlot &slot = soundSlots[i];
    if (chart.wavFile[i].empty()) continue;
    if (const int job = jobOf[i]; job >= 0) {
      if (!taken[job]) {
        while (!pool.Wait(placeOf[job], 50)) ShowLoadProgress(progress(i), kKeySoundSlots);
        decoded[job] = pool.Take(placeOf[job]);
        taken[job] = true;
        ++takenCount;
      }
      if (decoded[job]) {
        SetSlotSound(i, decoded[job], decoded[job]->rate);
      } else {
        slot.status = kSlotFailed;
      }
    }
    const SoundBuffer *buffer = slot.buffer.get();
    if (slot.status == kSlotLoaded && buffer && std::find(charged.begin(), charged.end(), buffer) == charged.end()) {
      if (ChargeLoadBudget(static_cast<int64_t>(buffer->data.size()))) {
        charged.push_back(buffer);
      } else {
        FreeSound(i);  // past the chart's resource budget
        slot.status = kSlotFailed;
      }
    }
    ShowLoadProgress(progress(i + 1), kKeySoundSlots);
    if (slot.status != kSlotLoaded) ReportLoadFailure("WAV", i, chart.idBase, chart.wavFile[i], failures);
  }
  LoadChartPictures(chart, failures);
  return failures == 0 ? 1 : 0;
}
