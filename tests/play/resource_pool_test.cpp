// A chart's key sounds and pictures load on the worker pool as one slot after
// another would: every slot gets its own file, slots naming one file (in any
// case) share one buffer or surface, and the failure lines come in slot
// order, sounds first.
#include "play_harness.h"

#include <sstream>

#include "play/screen_draw.h"

namespace playtest {
namespace {

// A 24-bit picture `width` x 8 of one colour.
void WriteBmp(const std::string &path, int width, uint8_t shade) {
  const uint32_t row = (static_cast<uint32_t>(width) * 3 + 3) & ~3u, size = row * 8;
  std::ofstream o(path, std::ios::binary);
  auto u16 = [&](uint32_t v) { o.put(static_cast<char>(v)).put(static_cast<char>(v >> 8)); };
  auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  o.write("BM", 2);
  u32(54 + size), u32(0), u32(54), u32(40), u32(static_cast<uint32_t>(width)), u32(8);
  u16(1), u16(24), u32(0), u32(size), u32(2835), u32(2835), u32(0), u32(0);
  o << std::string(size, static_cast<char>(shade));
}

std::string Id36(int n) {
  const char *digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  return {digits[n / 36], digits[n % 36]};
}

class ResourcePool : public PlayHarness {};

TEST_F(ResourcePool, SlotsLoadAsOneAfterAnotherWould) {
  std::ostringstream text;
  text << "#PLAYER 1\n#BPM 120\n";
  // Sounds of their own lengths; WAV40 names slot 3's file in capitals,
  // WAV41 a missing file, WAV42 that missing file again.
  for (int i = 1; i <= 39; ++i) {
    Wav("s" + std::to_string(i) + ".wav", 5 + i, 300 + 10 * i);
    text << "#WAV" << Id36(i) << " s" << i << ".wav\n";
  }
  text << "#WAV40 S3.WAV\n#WAV41 gone.wav\n#WAV42 gone.wav\n";
  constexpr int kShared = 4 * 36, kGone = 4 * 36 + 1;
  // Pictures of their own widths; 20 names 05's file, 21 and 0F are missing.
  for (int j = 1; j <= 18; ++j) WriteBmp(dir + "p" + std::to_string(j) + ".bmp", 8 + j, static_cast<uint8_t>(10 * j));
  for (int j = 1; j <= 18; ++j) {
    if (j == 0x0F) continue;
    char id[3];
    std::snprintf(id, sizeof id, "%02X", j);
    text << "#BMP" << id << " p" << j << ".bmp\n";
  }
  text << "#BMP0F nothing.bmp\n#BMP20 P5.BMP\n#BMP21 none.bmp\n";
  // The last sounds and pictures are used first.
  text << "#00101:" << Id36(39) << Id36(38) << "\n#00104:1211\n#00111:0102\n";
  ASSERT_NE(Load(text.str()), nullptr);
  options.bgaStyle = 1;
  options.movie = 3;
  PreparePictureSlots();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(LoadChartResources(*chart), 0);
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(errors,
            "kvo: WAV41:gone.wav Load Failed\n"
            "kvo: WAV42:gone.wav Load Failed\n"
            "kvo: BMP0F:nothing.bmp Load Failed\n"
            "kvo: BMP21:none.bmp Load Failed\n");
  for (int i = 1; i <= 39; ++i) {
    const SoundSlot &slot = soundSlots[i];
    ASSERT_EQ(slot.status, kSlotLoaded) << i;
    const auto alone = DecodeKeySound(dir + "s" + std::to_string(i) + ".wav");
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(slot.buffer->data, alone->data) << "slot " << i << " holds its own file";
  }
  EXPECT_EQ(soundSlots[kShared].buffer, soundSlots[3].buffer) << "one file, one buffer";
  EXPECT_EQ(soundSlots[kGone].status, kSlotFailed);
  // The slot of the picture whose id is written with these two hexadecimal
  // digits (picture ids are base 36).
  auto slot = [](int digits) -> PictureSlot & { return pictureSlots[static_cast<size_t>(digits / 16 * 36 + digits % 16)]; };
  for (int j = 1; j <= 18; ++j) {
    if (j == 0x0F) continue;
    ASSERT_EQ(slot(j).state, 1) << j;
    EXPECT_EQ(slot(j).width, 8 + j) << "picture " << j << " holds its own file";
  }
  EXPECT_EQ(slot(0x20).surface, slot(5).surface) << "one file, one surface";
  EXPECT_EQ(slot(0x0F).state, 3);
  EXPECT_EQ(slot(0x21).state, 3);
  ReleasePictureSlots();
}

}  // namespace
}  // namespace playtest
