// Configuration screen: one frame per call; sets state 1 when left.
#pragma once

void ConfigFrame();
