// RIFF WAVE reader: turns the bytes of a .wav file into a sound buffer in the
// file's own sample format, for the formats kvo's mixer plays as they are.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/sound.h"

enum class WaveResult {
  Ok,
  NotWave,      // not RIFF/WAVE, a format chunk under 16 bytes, no data chunk
  Unsupported,  // a valid file whose format the mixer does not take as is
};

struct WaveInfo {
  uint16_t formatTag = 0;  // as in the file (0xFFFE extensible)
  uint16_t subFormat = 0;  // the extensible record's sub-format tag, else formatTag
  int channels = 0;
  int rate = 0;
  int bits = 0;
  uint32_t declaredBytes = 0;  // data chunk size as written
  size_t presentBytes = 0;     // data bytes actually in the file
};

// Parses `size` bytes. On Ok `out` holds the samples (whole frames of the
// bytes present, never more than the data chunk declares) and the file's
// format record with its extra bytes.
WaveResult ParseWave(const uint8_t *bytes, size_t size, SoundBuffer &out, WaveInfo *info = nullptr);

// Reads a whole file; false when it cannot be opened.
bool ReadSoundFile(const std::string &path, std::string &out);
