// Title screen: the wheel of four menu items (song select, course select,
// configuration, exit), the version and graphics texts, the joystick lines
// and the hidden modifiers switched with the first player's buttons.
#pragma once
#include <array>
#include <cstdint>

// What the title keeps for the whole run.
struct TitleState {
  bool ready = false;             // the wheel has been set up
  std::array<int8_t, 9> wheel{};  // menu item per slot; slot 3 is the centre
  int8_t motion = 0;              // 0 still, 1 up, 2 down, 3 down to the exit item
  int32_t offset = 0;             // pixels, -100 to 100
  uint32_t wheelTime = 0;         // ms of the last wheel step
  int8_t variationCounter = 0;    // button 7 presses, 0 to 3
};
extern TitleState title;

// Menu items of the wheel.
enum TitleItem : int8_t { kItemSongSelect = 0, kItemCourseSelect = 1, kItemConfig = 2, kItemExit = 3 };

// What a title frame asks the shell for.
enum class TitleResult : int8_t {
  kChoosing,      // the player is still choosing
  kRestartMusic,  // the hidden mini-game was unlocked: the title's music starts again
  kSongSelect,    // the chosen menu item
  kCourseSelect,
  kConfig,
  kExit,
};

// The title was entered: the wheel is set up on the first visit; later
// visits find it where it was left.
void TitleStart();
// One frame's input and clock: turns the wheel, switches the hidden
// modifiers, runs the volume keys. Returns the chosen item, or kChoosing.
// Called by the title state before TitleDraw.
TitleResult TitleTick();
// Paints the title frame from `title`; changes nothing.
void TitleDraw();
// The result each menu item gives.
TitleResult TitleItemResult(int item);
// Back to the state before the first title (tests).
void ResetTitle();
