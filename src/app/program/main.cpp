// Program entry of the real game on the SDL backend.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/app_state.h"
#include "app/frame_stats.h"
#include "app/state_probe.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/present.h"

int main(int argc, char **argv) {
  // Taken before anything else: the boot state's one-second minimum counts
  // from here.
  startTime = timeGetTime();
  std::vector<std::string> arguments(argv + 1, argv + argc);
  // The report goes out however the program ends (returning or exit()).
  if (TakeFrameStatsSwitch(arguments, std::getenv("KVO_STATS")))
    std::atexit([] {
      std::fprintf(stderr, "{\"present\":\"%s\",\"first_frame_us\":%lld}\n", PresentWayName(),
                   static_cast<long long>(PresentFirstFrameMicros()));
      std::fputs(FrameStatsReport().c_str(), stderr);
    });
  // End-to-end scripts name a file that follows the screens.
  if (const char *probe = std::getenv("KVO_STATE_PROBE")) SetStateProbeFile(probe);
  std::string path = ProgramPath();
  if (path.empty() && argc > 0) path = argv[0];
  return ProgramEntry(path, arguments);
}
