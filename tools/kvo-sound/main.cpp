// kvo-sound FILE...: loads each file through the key-sound path (with the
// .MP3, .OGG, .FLAC fallbacks for a missing .WAV) and prints one JSON line per
// file. --wav OUT writes the decoded sound of one file as 16-bit PCM WAVE;
// --mix OUT plays every file through the mixer (each --gap ms after the last)
// and writes the mixed output as a WAVE, so a mix can be measured.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "platform/headless/audio_headless.h"
#include "json_text.h"

namespace {

// Loads each named file into its own key-sound slot, numbered by its place on the command line,
// and reports what the slot then holds. The later steps read the same slots again: --wav turns
// slot 0 into 16-bit samples, and --mix starts the slots in turn while it pulls the mixer's
// output. The mixer is opened and the loading mode set before the first load, since every slot
// depends on them.
void Usage() {
  std::puts(
      "usage: kvo-sound [--wav OUT] [--mix OUT [--gap MS]] [--song-select] FILE...\n"
      "  prints {\"file\",\"ok\",\"decoder\",\"path\",\"channels\",\"rate\",\"bits\",\"frames\",\"ms\"} per file\n"
      "  --wav OUT      write the decoded sound of the single FILE as 16-bit PCM WAVE\n"
      "  --mix OUT      mix all FILEs at 44100 Hz stereo and write the result\n"
      "  --gap MS       start each FILE of the mix MS milliseconds after the one before\n"
      "  --song-select  load as the song-select screen does (WAVE only, no fallbacks)");
}

// File names are bytes as the file system has them: bytes that are not UTF-8
// become U+FFFD.
std::string Json(const std::string &s) {
  return JsonString(s);
}

int Bits(SampleFormat f) {
  switch (f) {
    case SampleFormat::U8: return 8;
    case SampleFormat::S16: return 16;
    case SampleFormat::S24: return 24;
    case SampleFormat::S32: return 32;
    case SampleFormat::F32: return 32;
  }
  // Reached only by a value outside the five formats, as each case returns.
  return 16;
}

// One sample of the buffer as -1..1.
float SampleAt(const SoundBuffer &b, size_t i) {
  // i counts single samples across the interleaved channels, not frames; the caller keeps it below
  // Frames() times channels.
  const uint8_t *p = b.data.data() + i * static_cast<size_t>(b.BytesPerSample());
  switch (b.format) {
    // Unsigned 8-bit sound is silent at 128, so 0 gives -1 and 255 gives 127/128.
    case SampleFormat::U8: return (p[0] - 128) / 128.0f;
    case SampleFormat::S16: {
      int16_t v;
      std::memcpy(&v, p, 2);
      return v / 32768.0f;
    }
    case SampleFormat::S24: {
      // The three little-endian bytes fill the top of the word, which puts their sign bit in bit
      // 31: bytes 00 00 C0 become 0xC0000000, that is -0.5.
      int32_t v = static_cast<int32_t>(uint32_t{p[0]} << 8 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 24);
      return static_cast<float>(v / 2147483648.0);
    }
    case SampleFormat::S32: {
      int32_t v;
      std::memcpy(&v, p, 4);
      return static_cast<float>(v / 2147483648.0);
    }
    case SampleFormat::F32: {
      float v;
      std::memcpy(&v, p, 4);
      // NaN has to go here, because the clamp in To16 would hand it on to lrint. Finite values
      // beyond 1 are left for that clamp.
      return std::isfinite(v) ? v : 0.0f;
    }
  }
  return 0;
}

// Appends the low byte first whatever the host's byte order: 44100 (0xAC44) in 4 bytes gives 44 AC
// 00 00.
void Put(std::string &s, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
}

bool WriteWave(const std::string &path, int channels, int rate, const std::vector<int16_t> &samples) {
  std::string s = "RIFF";
  uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
  // The RIFF size leaves out its own tag and length, 8 of the 44 header bytes, hence 36.
  Put(s, 36 + dataBytes, 4);
  s += "WAVEfmt ";
  Put(s, 16, 4);
  Put(s, 1, 2);
  Put(s, static_cast<uint32_t>(channels), 2);
  Put(s, static_cast<uint32_t>(rate), 4);
  // Bytes per second: 44100 Hz stereo gives 176400.
  Put(s, static_cast<uint32_t>(rate * channels * 2), 4);
  Put(s, static_cast<uint32_t>(channels * 2), 2);
  Put(s, 16, 2);
  s += "data";
  Put(s, dataBytes, 4);
  for (int16_t v : samples) Put(s, static_cast<uint16_t>(v), 2);
  FILE *fp = std::fopen(path.c_str(), "wb");
  if (!fp) return false;
  bool ok = std::fwrite(s.data(), 1, s.size(), fp) == s.size();
  // fclose stands first so that the file is closed even after a short write; its result counts
  // because buffered bytes may fail only then.
  return std::fclose(fp) == 0 && ok;
}

std::vector<int16_t> To16(const SoundBuffer &b) {
  size_t n = b.Frames() * static_cast<size_t>(b.channels);
  std::vector<int16_t> out(n);
  for (size_t i = 0; i < n; ++i) {
    // 1.0 scales to 32768, one more than int16_t holds, so the clamp makes it 32767; 0.5 gives
    // 16384.
    out[i] = static_cast<int16_t>(std::lrint(std::clamp(SampleAt(b, i) * 32768.0f, -32768.0f, 32767.0f)));
  }
  return out;
}

}  // namespace

int main(int argc, char **argv) {
  std::string wavOut, mixOut;
  int gapMs = 0;
  std::vector<std::string> files;
  bool waveOnly = false;  // decode as a play would
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      Usage();
      return 0;
    } else if (a == "--wav" && i + 1 < argc) {
      wavOut = argv[++i];
    } else if (a == "--mix" && i + 1 < argc) {
      mixOut = argv[++i];
    } else if (a == "--gap" && i + 1 < argc) {
      gapMs = std::max(0, std::atoi(argv[++i]));
    } else if (a == "--song-select") {
      waveOnly = true;
    } else if (!a.empty() && a[0] == '-') {
      Usage();
      return 2;
    } else {
      files.push_back(a);
    }
  }
  // Each file needs a slot of its own, so the slot count limits the files.
  if (files.empty() || (!wavOut.empty() && files.size() != 1) || static_cast<int>(files.size()) > kKeySoundSlots) {
    Usage();
    return 2;
  }
  bool silent = false;
  if (!OpenSoundDevice(44100, 16, 2, &silent)) {
    std::fprintf(stderr, "kvo-sound: cannot start the mixer\n");
    return 1;
  }
  SetWaveOnlyLoading(waveOnly);
  int failures = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    const int slot = static_cast<int>(i);
    int ok = LoadSound(slot, files[i]);
    const SoundSlot &s = soundSlots[slot];
    std::string line = "{\"file\":" + Json(files[i]) + ",\"ok\":" + (ok ? "true" : "false");
    line += ",\"decoder\":" + Json(lastSoundDecoder) + ",\"path\":" + Json(lastSoundPath);
    if (ok && s.buffer) {
      const SoundBuffer &b = *s.buffer;
      // Widened before the multiplication by 1000 below. Adding half the rate rounds to the
      // nearest millisecond: 22073 frames at 44100 Hz are 500.5 ms and print as 501.
      long long frames = static_cast<long long>(b.Frames());
      line += ",\"channels\":" + std::to_string(b.channels) + ",\"rate\":" + std::to_string(b.rate) +
              ",\"bits\":" + std::to_string(Bits(b.format)) + ",\"frames\":" + std::to_string(frames) +
              ",\"ms\":" + std::to_string((frames * 1000 + b.rate / 2) / b.rate);
    } else {
      line += ",\"channels\":0,\"rate\":0,\"bits\":0,\"frames\":0,\"ms\":0";
      ++failures;
    }
    std::puts((line + "}").c_str());
  }
  if (!wavOut.empty() && soundSlots[0].buffer) {
    const SoundBuffer &b = *soundSlots[0].buffer;
    if (!WriteWave(wavOut, b.channels, b.rate, To16(b))) {
      std::fprintf(stderr, "kvo-sound: cannot write %s\n", wavOut.c_str());
      return 1;
    }
  }
  if (!mixOut.empty()) {
    // Each sound starts gapMs after the one before; mixed until all end.
    std::vector<int16_t> mix;
    const int gapFrames = gapMs * 44100 / 1000;
    const int chunk = 441;
    size_t next = 0;
    long long t = 0;
    for (;;) {
      // Starts are tested once per pull of 441 frames (10 ms). With a gap of 0 every file starts
      // before the first pull.
      while (next < files.size() && t >= static_cast<long long>(next) * gapFrames) {
        PlaySound(static_cast<int>(next), 0);
        ++next;
      }
      std::vector<int16_t> part = HeadlessPullSound(chunk);
      mix.insert(mix.end(), part.begin(), part.end());
      t += chunk;
      bool any = false;
      for (size_t i = 0; i < next; ++i) any = any || IsSoundPlaying(static_cast<int>(i));
      // Both conditions are needed: a short sound may end before the next one is due, and that
      // silence must not end the mix.
      if (next == files.size() && !any) break;
    }
    if (!WriteWave(mixOut, 2, 44100, mix)) {
      std::fprintf(stderr, "kvo-sound: cannot write %s\n", mixOut.c_str());
      return 1;
    }
  }
  CloseSoundDevice();
  return failures ? 1 : 0;
}
