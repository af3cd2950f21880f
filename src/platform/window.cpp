// The window service's message queue and message-box fallback, shared by
// both backends.
#include "platform/window.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <string>

#include "platform/window_backend.h"
#include "platform/text_codec.h"

namespace {
std::deque<WindowMessage> queue;
}  // namespace

void PostWindowMessage(const WindowMessage &message) { queue.push_back(message); }

void PostQuitMessage(int32_t code) { PostWindowMessage({WindowMessageKind::Quit, code}); }

bool PeekWindowMessage(WindowMessage *message) {
  if (queue.empty()) WindowBackendCollect(false);
  if (queue.empty()) return false;
  if (message) *message = queue.front();
  return true;
}

bool TakeWindowMessage(WindowMessage *message) {
  if (queue.empty()) WindowBackendCollect(false);
  if (queue.empty()) return false;
  if (message) *message = queue.front();
  queue.pop_front();
  return true;
}

void WaitWindowMessage() {
  while (queue.empty()) WindowBackendCollect(true);
}

void ClearWindowMessages() { queue.clear(); }

void ShowMessageBox(std::string_view caption, std::string_view text) {
  if (WindowBackendMessageBox(caption, text)) return;
  // Messages may carry chart texts: shown as text, never as terminal controls
  // (line breaks of the message itself kept).
  std::string shown;
  for (size_t start = 0; start <= text.size();) {
    const size_t nl = std::min(text.find('\n', start), text.size());
    if (start > 0) shown += '\n';
    shown += PrintableText(text.substr(start, nl - start));
    start = nl + 1;
  }
  std::fprintf(stderr, "%s: %s\n", PrintableText(caption).c_str(), shown.c_str());
  std::fflush(stderr);
}
