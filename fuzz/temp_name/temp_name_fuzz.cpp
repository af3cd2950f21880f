// The names a folder holds and the stat text of a process come from outside:
// IsTempName and IsTempNameOf must take any name and give back a writer only
// for names of the forms written, and StartTimeOfStat must read only the text it is given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // An exact-size copy, so a read past the end is caught.
  const std::string bytes(reinterpret_cast<const char *>(data), size);
  const std::string_view text(bytes);
  StartTimeOfStat(text);
  const std::string_view target = "kvo.ini";
  long writer = -1;
  uint64_t started = 0;
  if (IsTempNameOf(text, target, &writer, &started)) {
    if (writer < 0 || text.substr(0, target.size()) != target) std::abort();
    // What the writer would have named its file reads back the same.
    const std::string again = std::string(target) + kTempMarker + std::to_string(writer) +
                              (started ? "." + std::to_string(started) : std::string()) + "-" +
                              std::string(text.substr(text.size() - 6));
    long w2 = -1;
    uint64_t s2 = 0;
    if (!IsTempNameOf(again, target, &w2, &s2) || w2 != writer || s2 != started) std::abort();
  }
  writer = -1;
  started = 0;
  if (IsTempName(text, &writer, &started)) {
    if (writer < 0 || text.substr(0, std::char_traits<char>::length(kTempPrefix)) != kTempPrefix) std::abort();
    const std::string again = kTempPrefix + std::to_string(writer) +
                              (started ? "." + std::to_string(started) : std::string()) + "-" +
                              std::string(text.substr(text.size() - 6));
    long w2 = -1;
    uint64_t s2 = 0;
    if (!IsTempName(again, &w2, &s2) || w2 != writer || s2 != started) std::abort();
  }
  return 0;
}
