// An outside view of the state machine for end-to-end scripts: when a file is
// named, every state whose first frame has run is added to it as a line
// "<count> <name>", so a script waits for a screen instead of guessing how
// long it takes. Off (nothing written) unless a file is named.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Names the probe file ("" turns the probe off) and forgets earlier states.
void SetStateProbeFile(std::string_view path);
// Called after each frame's state action with the state that ran; writes the
// file when it differs from the last one written.
void ProbeState(int8_t state);
// The probe's name of a state ("title", "select", "play", "result", ...).
std::string_view StateProbeName(int8_t state);
// The probe file's text now.
const std::string &StateProbeText();
