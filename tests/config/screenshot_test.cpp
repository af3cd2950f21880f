// Each page of the configuration screen, the key-definition list and edit
// mode and the message-position screen, drawn on the default skin and saved
// as PNG: the chosen line is in the highlight colour, the others in the
// normal colour, and the divider runs black from y 90 to 450.
#include "config_fixture.h"

namespace configtest {
namespace {

class ConfigPicture : public ConfigTest {
 protected:
  // Pixels within 12 of `colour` (0x00RRGGBB) in each channel, in the band
  // of a text row at y.
  static int Coloured(int32_t left, int32_t right, int32_t y, uint32_t colour) {
    auto near = [](uint32_t a, uint32_t b) {
      for (int shift = 0; shift < 24; shift += 8) {
        const int d = static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF);
        if (d > 12 || d < -12) return false;
      }
      return true;
    };
    int n = 0;
    for (int32_t yy = y; yy < y + 18 && yy < 480; ++yy)
      for (int32_t x = left; x < right; ++x) n += near(backBuffer->Pixel(x, yy) & 0xFFFFFF, colour);
    return n;
  }
  static uint32_t Rgb(uint32_t gdi) { return (gdi & 0xFF) << 16 | (gdi & 0xFF00) | (gdi >> 16 & 0xFF); }
  // The cursor's bar: the band of row y at the list's right end, where no
  // text reaches, is one colour that is neither the background there on an
  // unchosen row nor a text colour.
  static void ExpectBar(int32_t chosenY, int32_t otherY) {
    const uint32_t bar = backBuffer->Pixel(620, chosenY + 8) & 0xFFFFFF;
    for (int32_t y = chosenY; y < chosenY + 16; ++y)
      for (int32_t x = 600; x < 630; x += 3)
        ASSERT_EQ(backBuffer->Pixel(x, y) & 0xFFFFFF, bar) << "x " << x << " y " << y;
    EXPECT_NE(backBuffer->Pixel(620, otherY + 8) & 0xFFFFFF, bar) << "an unchosen row has no bar";
    EXPECT_NE(bar, Rgb(HighlightColour()));
    EXPECT_NE(bar, Rgb(NormalColour()));
  }
  void ExpectDivider() {
    for (int32_t y = 90; y <= 450; y += 30) EXPECT_EQ(backBuffer->Pixel(150, y) & 0xFFFFFF, 0u) << "y " << y;
  }
};

TEST_F(ConfigPicture, EveryPage) {
  Enter();
  const char *names[4] = {"general", "layout", "misc", "system"};
  for (int p = 0; p < 4; ++p) {
    Press(kDown);  // the second item chosen
    const std::string png = Screenshot(std::string("page_") + names[p]);
    EXPECT_FALSE(png.empty());
    ExpectDivider();
    const uint32_t high = Rgb(HighlightColour()), normal = Rgb(NormalColour());
    EXPECT_GT(Coloured(184, 360, 23 * 8, high), 20) << names[p] << ": the chosen item";
    EXPECT_EQ(Coloured(184, 360, 23 * 7, high), 0) << names[p] << ": the first item is not chosen";
    EXPECT_GT(Coloured(184, 360, 23 * 7, normal), 20) << names[p];
    EXPECT_GT(Coloured(360, 640, 23 * 8, high), 8) << names[p] << ": its value";
    EXPECT_GT(Coloured(40, 120, 200, high), 8) << names[p] << ": the page tab";
    ExpectBar(23 * 8, 23 * 7);
    Press(kRight);
  }
}

TEST_F(ConfigPicture, KeyDefinitionListAndEditMode) {
  Enter();
  GoTo(0, 7);
  Press(kEnter);
  Press(kRight);
  Press(kRight);
  Screenshot("keys_list_player1");
  ExpectDivider();
  const uint32_t high = Rgb(HighlightColour()), normal = Rgb(NormalColour());
  EXPECT_GT(Coloured(192, 330, 23 * 6, high), 20) << "AUTOPLAY chosen";
  EXPECT_GT(Coloured(336, 640, 23 * 6, normal), 10) << "its binding K_F1";
  ExpectBar(23 * 6, 23 * 7);
  for (int i = 0; i < 4; ++i) Press(kDown);
  Press(kEnter);
  actionBindings[P1Btn1].codes = {44, 295, 512 + 60, 197, 0, 0, 0, 0, 0, 0};
  Press(78);  // numpad +: slot 1
  Frame();
  Screenshot("keys_edit_btn1");
  EXPECT_GT(Coloured(208, 400, 23 * 9, high), 20) << "slot 1 chosen";
  EXPECT_GT(Coloured(208, 400, 23 * 17, normal), 20) << "slot 9 NOT ASSIGNED";
  ExpectBar(23 * 9, 23 * 8);
}

TEST_F(ConfigPicture, MessagePosition) {
  Enter();
  GoTo(1, 2);
  Press(kEnter);
  Press(kEnter);
  Screenshot("message_position");
  ExpectDivider();
  EXPECT_GT(Coloured(20, 140, 200, Rgb(HighlightColour())), 20) << "JUDGEMENT chosen";
}

// With 3D effects the preview comes from the named font image, the digits
// tinted translucent: they are drawn, a little darker than the opaque word.
TEST_F(ConfigPicture, MessagePositionWithEffects) {
  DestroyAllImages();
  ReleaseSkin();
  CloseDisplay();
  hwEffects = true;
  options.hwEffect = 1;
  OpenDisplay();
  LoadSkin();
  Enter();
  GoTo(1, 2);
  Press(kEnter);
  BeginScene();
  ConfigDraw();
  EndScene();
  Screenshot("message_position_effects");
  int lit = 0;
  for (int32_t y = 140; y < 196; ++y)
    for (int32_t x = 300; x < 440; ++x) lit += (backBuffer->Pixel(x, y) & 0xFFFFFF) != 0;
  EXPECT_GT(lit, 300) << "the big digits";
  hwEffects = false;
}

}  // namespace
}  // namespace configtest
