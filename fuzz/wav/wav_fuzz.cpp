// Any bytes given to the WAVE reader: it must never read outside them, and a
// buffer it accepts must hold whole frames within what the file had, which the
// mixer then plays without reading outside the buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/wave.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool opened = MixerOpen(44100, 16, 2, 1);
  (void)opened;
  auto buf = std::make_shared<SoundBuffer>();
  WaveInfo info;
  if (ParseWave(data, size, *buf, &info) != WaveResult::Ok) return 0;
  if (buf->data.size() > size || buf->data.size() % static_cast<size_t>(buf->BlockAlign()) != 0) std::abort();
  if (buf->data.size() > info.declaredBytes || buf->data.size() > info.presentBytes) std::abort();
  if (buf->channels < 1 || buf->channels > 2) std::abort();
  // Play a little of it, re-tuned from the low end of the range to the top.
  std::vector<int16_t> out(2 * 512);
  MixerSetBuffer(0, buf);
  MixerSetFrequency(0, size % 2 ? 100 : 200000);
  MixerPlay(0, size % 3 == 0);
  MixerRender(out.data(), 512);
  MixerSetBuffer(0, nullptr);
  MixerRender(out.data(), 16);
  return 0;
}
