// Program entry of the real game on the SDL backend.
#include <string>
#include <vector>

#include "app/app.h"
#include "app/app_state.h"
#include "platform/clock.h"
#include "platform/files.h"

int main(int argc, char **argv) {
  // Taken before anything else: the boot state's one-second minimum counts
  // from here.
  startTime = timeGetTime();
  std::vector<std::string> arguments(argv + 1, argv + argc);
  std::string path = ProgramPath();
  if (path.empty() && argc > 0) path = argv[0];
  return ProgramEntry(path, arguments);
}
