// Title screen: one frame per call; sets the next state (2, 11, 19 or 20)
// itself when the player chooses.
#pragma once

void TitleFrame();
