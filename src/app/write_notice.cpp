// A file that could not be written is said on the screen shown next, for a
// few seconds, whatever that screen is: a lost record or replay is never
// silent. The files service has already said it on standard error.
#include <string>

#include "app/state_machine.h"
#include "gfx/gfx.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace {
constexpr uint32_t kNoticeMs = 4000;
constexpr size_t kNoticeChars = 78;  // one line of the 640-pixel screen
// The line shown and when it came.
struct WriteNotice {
  std::string text;
  uint32_t since = 0;
};
WriteNotice notice;
}  // namespace

void DrawWriteNotice() {
  std::string fresh = TakeWriteFailure();
  const uint32_t now = timeGetTime();
  if (!fresh.empty()) {
    if (fresh.size() > kNoticeChars) fresh = fresh.substr(0, kNoticeChars - 3) + "...";
    notice = {std::move(fresh), now};
  }
  if (notice.text.empty()) return;
  if (now - notice.since > kNoticeMs) {
    notice.text.clear();
    return;
  }
  DrawText(5, 460, notice.text, 7);
}

const std::string &WriteNoticeText() { return notice.text; }
