// The Config state runs the screen's tick and draw each frame and, when the
// screen is left, goes back to the title with its entry music.
#include "app/app_state.h"
#include "app/state_machine.h"
#include "config_fixture.h"

namespace configtest {
namespace {

TEST_F(ConfigTest, LeavingReturnsToTheTitle) {
  OpenDevices();
  appState = kStateConfig;
  stateEntered = false;
  RunStateAction(kStateConfig);
  EXPECT_EQ(configState.phase, kConfigRunning);
  EXPECT_EQ(backgroundId, 3);
  HeadlessKeyDown(kEscape);
  RunStateAction(kStateConfig);
  HeadlessKeyUp(kEscape);
  EXPECT_EQ(appState, kStateTitle);
  EXPECT_TRUE(stateEntered);
  stateEntered = false;
  appState = 0;
}

}  // namespace
}  // namespace configtest
