// What the shell's start-up has opened, so that shutdown releases each thing
// once (shutdown runs from the fatal message and again from the destroy
// message that follows).
#pragma once

struct HeldResources {
  bool display = false;       // back buffer, presentation, 3D device
  bool skin = false;          // skin surfaces and font
  bool sound = false;         // sound device
  bool pictureSlots = false;  // picture slots and work surfaces
  bool input = false;         // input devices
};
extern HeldResources held;
extern bool settingsRead;  // the settings were read, so they may be written
