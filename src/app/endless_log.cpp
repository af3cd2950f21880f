// The endless log. It is the one file written as it goes rather than
// replaced whole: each line is flushed at once so a run that ends badly still
// leaves what was played. Lines end with LF; the text is UTF-8.
#include <unistd.h>

#include <string>

#include "app/state_machine.h"
#include "platform/files.h"
#include "platform/text_codec.h"

std::FILE *endlessLog = nullptr;

namespace {
void Flush() {
  if (endlessLog) std::fflush(endlessLog);
}
}  // namespace

bool OpenEndlessLog(std::string_view path) {
  CloseEndlessLog();
  // A fresh file replaces the name (a link there is never written through).
  const int fd = CreateFileReplacing(path);
  if (fd < 0) return false;
  endlessLog = fdopen(fd, "wb");
  if (!endlessLog) {
    close(fd);
    return false;
  }
  std::fputs("\n> ENDLESS MODE PLAY LOG\n", endlessLog);
  Flush();
  return true;
}

void WriteEndlessLogLine(int count, int8_t level, std::string_view genre, std::string_view artist,
                         std::string_view title, int32_t gauge) {
  if (!endlessLog) return;
  // Chart texts are bytes of any encoding that may hold terminal controls;
  // the log is read with cat and editors, so it is written as UTF-8 with
  // every control character replaced.
  const std::string g = PrintableText(genre), a = PrintableText(artist), t = PrintableText(title);
  std::fprintf(endlessLog, "%3d/Lv.%2d  [%s] %s : %s ... %d%%\n", count, static_cast<int>(level), g.c_str(),
               a.c_str(), t.c_str(), static_cast<int>(gauge * 100 / 10000));
  Flush();
}

void WriteEndlessLogTotals(const PlayStats &stats) {
  if (!endlessLog) return;
  std::fprintf(
      endlessLog,
      "\nTotal Notes : %d\nYELL : %6d\nYeLL : %6d\nSO.. : %6d\nFAIL : %6d\nFaiL : %6d\nMISS : %6d\n\n",
      static_cast<int>(stats[kStatNotes]), static_cast<int>(stats[StatCountSlot(kYell, 0)]),
      static_cast<int>(stats[StatCountSlot(kYell2, 0)]), static_cast<int>(stats[StatCountSlot(kSo, 0)]),
      static_cast<int>(stats[StatCountSlot(kFail, 0)]), static_cast<int>(stats[StatCountSlot(kFaiL, 0)]),
      static_cast<int>(stats[StatCountSlot(kMiss, 0)]));
  CloseEndlessLog();
}

void CloseEndlessLog() {
  if (!endlessLog) return;
  std::fclose(endlessLog);
  endlessLog = nullptr;
}
