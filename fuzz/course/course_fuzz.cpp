// Any bytes as a course file in a course folder that also holds two charts
// (a.bms, b.bme): a course that reads has 1 to 511 charts and a title that
// fits its field; saved under a name of its own and read again, it names the
// same charts in the same order.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/app_state.h"
#include "course/course.h"
#include "platform/files.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

std::string Setup() {
  char tmpl[] = "/tmp/kvo_fuzz_course_XXXXXX";
  Check(mkdtemp(tmpl) != nullptr);
  const std::string folder = std::string(tmpl) + "/";
  Check(WriteFileAtomic(folder + "a.bms", "#TITLE a\n#PLAYLEVEL 3\n#00111:01\n"));
  Check(WriteFileAtomic(folder + "b.bme", "#TITLE b\n#PLAYLEVEL 7\n#00116:0101\n"));
  // Charts named without a folder are found from here, and the folder is
  // the library (a course's charts must lie in one).
  Check(chdir(folder.c_str()) == 0);
  programFolder = folder;
  SetLibraryRoots({folder});
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string folder = Setup();
  Check(WriteFileAtomic(folder + "in.RCR", std::string(reinterpret_cast<const char *>(data), size)));
  CourseEntry entry;
  if (!ReadCourseFile(folder, "in.RCR", entry)) return 0;
  Check(!entry.charts.empty() && entry.charts.size() <= kMaxCourseCharts);
  Check(entry.title.size() <= kCourseTitleChars);
  Check(SaveCourseAs(folder, "out.RCR", entry.title, entry.charts));
  CourseEntry again;
  Check(ReadCourseFile(folder, "out.RCR", again));
  Check(again.charts.size() == entry.charts.size());
  for (size_t i = 0; i < entry.charts.size(); ++i)
    Check(std::string(again.charts[i].filePath.data()) == entry.charts[i].filePath.data());
  return 0;
}
