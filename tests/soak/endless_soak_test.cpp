// An endless run of an hour of chart time under full autoplay, on the
// headless backend and the manual clock: resident memory stays flat (the
// size after the hour within 5 % of the size after ten minutes), every key
// sound slot the next chart does not name is released when it starts, and
// Endless_log.txt holds every song in order and the run's totals.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/app_state.h"
#include "app/state_machine.h"
#include "app_fixture.h"
#include "audio/audio.h"
#include "chart/chart.h"
#include "course/course.h"
#include "input/input.h"
#include "platform/headless/audio_headless.h"
#include "platform/headless/input_headless.h"
#include "play/play.h"

// Freed memory goes back to the allocator at once, so that the resident size
// shows what the game holds and not the sanitizer's quarantine. Options in
// ASAN_OPTIONS still win.
extern "C" const char *__asan_default_options() { return "quarantine_size_mb=0:thread_local_quarantine_size_kb=0"; }

namespace {

// Chart time of the run and of the early measurement (ms), and the frame step.
constexpr uint32_t kRunMs = 3600 * 1000;
constexpr uint32_t kEarlyMs = 600 * 1000;
constexpr uint32_t kFrameMs = 100;
constexpr int kCharts = 4;
constexpr int kSoundsPerChart = 4;
constexpr int kMeasures = 30;  // two seconds each at 120 BPM

long ResidentKiB() {
  long pages = 0, resident = 0;
  std::FILE *f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
  std::fclose(f);
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// 16-bit mono PCM at 44100 Hz: a square wave of `ms` milliseconds.
std::string Wave(int ms, int hz) {
  const int frames = 44100 * ms / 1000;
  std::string pcm;
  for (int i = 0; i < frames; ++i) {
    const int16_t v = ((i * hz * 2 / 44100) % 2) ? 9000 : -9000;
    pcm += static_cast<char>(v & 0xFF);
    pcm += static_cast<char>((v >> 8) & 0xFF);
  }
  auto u32 = [](uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
  };
  auto u16 = [](uint16_t v) { return std::string{static_cast<char>(v), static_cast<char>(v >> 8)}; };
  return "RIFF" + u32(36 + static_cast<uint32_t>(pcm.size())) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(44100) +
         u32(88200) + u16(2) + u16(16) + "data" + u32(static_cast<uint32_t>(pcm.size())) + pcm;
}

std::string Id36(int v) {
  const char *digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  return {digits[v / 36], digits[v % 36]};
}

class EndlessSoak : public AppTest {
 protected:
  // Chart k names key sounds of its own: k * 4 + 1 to k * 4 + 4.
  SongHeader AddChart(int k) {
    const std::string song = "songs/s" + std::to_string(k) + "/";
    std::string text = "#PLAYER 1\n#GENRE Soak\n#TITLE Song " + std::to_string(k) +
                       "\n#ARTIST Bot\n#BPM 120\n#PLAYLEVEL " + std::to_string(k + 1) + "\n";
    std::vector<std::string> ids;
    for (int n = 0; n < kSoundsPerChart; ++n) {
      ids.push_back(Id36(k * kSoundsPerChart + n + 1));
      Write(song + "k" + ids.back() + ".wav", Wave(30 + 10 * n, 400 + 100 * n));
      text += "#WAV" + ids.back() + " k" + ids.back() + ".wav\n";
    }
    char line[64];
    for (int m = 1; m <= kMeasures; ++m) {
      std::snprintf(line, sizeof line, "#%03d11:%s%s%s%s\n", m, ids[0].c_str(), ids[1].c_str(), ids[2].c_str(),
                    ids[3].c_str());
      text += line;
      std::snprintf(line, sizeof line, "#%03d13:00%s00%s\n", m, ids[2].c_str(), ids[3].c_str());
      text += line;
      std::snprintf(line, sizeof line, "#%03d01:%s\n", m, ids[0].c_str());
      text += line;
    }
    Write(song + "chart.bme", text);
    SongHeader h{};
    ScanHeader((folder / (song + "chart.bme")).string(), h, nullptr);
    return h;
  }
  // One frame `ms` later, the wall clock in step with the manual clock.
  void Frame(uint32_t ms) {
    HeadlessAdvanceClock(ms);
    const uint32_t now = HeadlessClockNow();
    LocalTime t{2026, 1, 1, 4, 0, 0, 0, 0};
    t.milliseconds = static_cast<int>(now % 1000);
    t.second = static_cast<int>(now / 1000 % 60);
    t.minute = static_cast<int>(now / 60000 % 60);
    t.hour = static_cast<int>(now / 3600000 % 24);
    HeadlessSetLocalTime(t);
    RunFrame();
    // The output takes the frame's sound, as a device would.
    HeadlessPullSound(HeadlessSoundRate() * static_cast<int>(ms) / 1000);
  }
  void Tap(int code) {
    HeadlessKeyDown(code);
    Frame(kFrameMs);
    HeadlessKeyUp(code);
  }
};

TEST_F(EndlessSoak, AnHourOfAutoplayKeepsMemoryFlatItsLogWholeAndReleasesSlots) {
  ASSERT_TRUE(StartUp(Program(), {}));
  appActive = true;
  std::vector<SongHeader> charts;
  for (int k = 0; k < kCharts; ++k) charts.push_back(AddChart(k));
  endlessList = charts;
  endlessPosition = 0;
  endlessPass = 1;
  endlessCount = 0;
  ShuffleEndlessList();
  appState = kStateEndlessNext;
  stateEntered = true;
  const int autoplay = actionBindings[P1Autoplay].codes[0];
  uint32_t playMs = 0;  // chart time played
  long earlyKiB = 0, lateKiB = 0;
  int checkedSong = 0;
  std::vector<std::string> played;
  // Every sound seen in a slot and still alive. The mixer hands a dropped
  // buffer back once the output has taken the command that dropped it (seen
  // at its next buffer change), so at most the sounds of the song before
  // outlive their slots.
  std::vector<std::weak_ptr<const SoundBuffer>> sounds;
  while (lateKiB == 0 && playMs < kRunMs + 600 * 1000) {
    ASSERT_NE(appState, kStateEndlessEnd) << "the run ended early, song " << endlessCount;
    if (appState == kStateEndlessPlay && runningPlay.phase == 2 && checkedSong != endlessCount) {
      // The chart's sounds are loaded: only its own slots hold one.
      checkedSong = endlessCount;
      ASSERT_NE(currentChart, nullptr);
      played.push_back(currentChart->header.title.data());
      int held = 0;
      for (int i = 1; i < kKeySoundSlots; ++i) {
        const bool named = !currentChart->wavFile[i].empty();
        const bool holds = soundSlots[i].status != kSlotEmpty || soundSlots[i].buffer;
        EXPECT_EQ(holds, named) << "slot " << i << " at song " << checkedSong;
        held += holds;
      }
      EXPECT_EQ(held, kSoundsPerChart) << checkedSong;
      for (int i = 1; i < kKeySoundSlots; ++i) {
        if (!soundSlots[i].buffer) continue;
        bool known = false;  // the same chart again keeps its sounds
        for (const auto &sound : sounds) known |= sound.lock() == soundSlots[i].buffer;
        if (!known) sounds.push_back(soundSlots[i].buffer);
      }
      std::erase_if(sounds, [](const auto &sound) { return sound.expired(); });
      EXPECT_LE(sounds.size(), 2u * kSoundsPerChart) << "sounds kept alive past their songs, at song " << checkedSong;
      if (earlyKiB == 0 && playMs >= kEarlyMs) earlyKiB = ResidentKiB();
      if (playMs >= kRunMs) lateKiB = ResidentKiB();
    }
    if (appState == kStateEndlessPlay && runningPlay.phase == 2 && playStats[kStatAutoplayMode] != 3) {
      Tap(autoplay);
      continue;
    }
    Frame(kFrameMs);
    if (appState == kStateEndlessPlay) playMs += kFrameMs;
  }
  ASSERT_GT(earlyKiB, 0);
  ASSERT_GT(lateKiB, 0);
  std::printf("resident after 10 min: %ld KiB, after %u min: %ld KiB, %d songs\n", earlyKiB, playMs / 60000,
              lateKiB, endlessCount);
  EXPECT_LE(lateKiB, earlyKiB + earlyKiB / 20) << "resident memory grew by more than 5 %";
  EXPECT_GE(endlessCount, static_cast<int>(kRunMs / (kMeasures * 2000 + 4000)));

  const int songs = endlessCount;
  // Leave the run and its results: the log is closed with its totals.
  const int cancel = actionBindings[CursorCancel].codes[0];
  for (int i = 0; i < 400 && appState != kStateCourseSelect; ++i) {
    if (appState == kStateEndlessPlay || appState == kStateEndlessResult) {
      Tap(cancel);
      Frame(kFrameMs);
    } else {
      Frame(kFrameMs);
    }
  }
  ASSERT_EQ(appState, kStateCourseSelect);
  std::ifstream in(folder / "Endless_log.txt");
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(played.size(), static_cast<size_t>(songs));
  ASSERT_GE(lines.size(), 2u + played.size());
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "> ENDLESS MODE PLAY LOG");
  for (size_t s = 0; s < played.size(); ++s) {
    char head[32];
    std::snprintf(head, sizeof head, "%3d/Lv.", static_cast<int>(s + 1));
    const std::string &l = lines[2 + s];
    EXPECT_EQ(l.rfind(head, 0), 0u) << l;
    EXPECT_NE(l.find("[Soak] Bot : " + played[s] + " ... 100%"), std::string::npos) << l;
  }
  // The song being played when the run was left is the last line.
  const size_t total = 2 + static_cast<size_t>(songs);
  ASSERT_GE(lines.size(), total + 9);
  EXPECT_EQ(lines[total], "");
  int notes = 0, yell = 0, miss = -1;
  ASSERT_EQ(std::sscanf(lines[total + 1].c_str(), "Total Notes : %d", &notes), 1) << lines[total + 1];
  ASSERT_EQ(std::sscanf(lines[total + 2].c_str(), "YELL : %d", &yell), 1);
  ASSERT_EQ(std::sscanf(lines[total + 7].c_str(), "MISS : %d", &miss), 1);
  // Every song's notes are counted; autoplay judges none of them and
  // misses none.
  EXPECT_EQ(notes, songs * 6 * kMeasures);
  EXPECT_EQ(yell, 0);
  EXPECT_EQ(miss, 0);
  EXPECT_EQ(lines.size(), total + 9) << "nothing after the totals";
}

}  // namespace
