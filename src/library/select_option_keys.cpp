#include "library/select_option_keys.h"

#include "audio/audio.h"

namespace {
void StepKeyStyle(OptionBlock &o) { o.keyStyle = o.keyStyle == 1 ? 0 : 1; }
void StepNote(OptionBlock &o) { o.note = static_cast<int8_t>((o.note + 1) % 5); }
void StepView(OptionBlock &o) { o.view = static_cast<int8_t>((o.view + 1) % 5); }
}  // namespace

const std::array<SelectOptionKey, 3> kSelectOptionKeys = {{
    {SelectMode, StepKeyStyle},
    {SelectNotes, StepNote},
    {SelectView, StepView},
}};

void RunSelectOptionKeys(bool (*pressed)(int action), OptionBlock &block) {
  for (const SelectOptionKey &key : kSelectOptionKeys) {
    if (!pressed(key.action)) continue;
    PlaySystemSound(SELECT_MODE, 0);
    key.step(block);
  }
}
