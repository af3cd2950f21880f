// What each backend supplies to the window service's portable queue.
#pragma once
#include <string_view>

// Moves the events the system reported into the queue. With `wait` set it
// blocks until at least one message has been queued.
void WindowBackendCollect(bool wait);
// Shows a modal message box; false when no display can show one.
bool WindowBackendMessageBox(std::string_view caption, std::string_view text);
