// The SDL input backend's share of the event queue: the window's pump hands
// it the key and joystick-button events, whose down edges it latches with
// their moments until the next read of the device.
#pragma once

void SdlInputTakeEvents();
