// The window service's message queue and message-box fallback, shared by
// both backends.
#include "platform/window.h"

#include <cstdio>
#include <deque>

#include "platform/window_backend.h"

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
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
               static_cast<int>(text.size()), text.data());
  std::fflush(stderr);
}
