// The fatal-error hook between the code below the shell and the shell.
#include "platform/program.h"
#include "platform/window.h"

namespace {
FatalHandler fatalHandler = nullptr;
}  // namespace

void SetFatalHandler(FatalHandler handler) { fatalHandler = handler; }

int RaiseFatal(int code, const char *text) {
  if (fatalHandler) return fatalHandler(code, text);
  ShowMessageBox("", text);
  running = false;
  return code;
}
