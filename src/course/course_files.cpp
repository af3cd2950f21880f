// Course files: reading them into the course list, the course level, and
// saving an album in one atomic replacement.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "course/course.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/text_codec.h"
#include "records/records.h"

namespace {
constexpr const char *kCourseSection = "DI-RUZAD";

std::string FileKey(size_t k) { return "FILE" + std::to_string(k); }

bool ChartUnreadable(const SongHeader &h) {
  return std::string_view(h.title.data()).substr(0, 10) == "LOAD FAIL:";
}
}  // namespace

int32_t CourseLevel(const std::vector<SongHeader> &charts) {
  if (charts.empty()) return 0;
  int32_t h = 1;
  for (const SongHeader &c : charts) {
    if (c.playLevel != 0 && h != 0) h += c.playLevel - 1;
    else h = 0;
  }
  const int32_t count = static_cast<int32_t>(charts.size());
  int32_t level = h / count;
  if (level != 0) level += count / 5;
  return level;
}

std::string CourseFileName(std::string_view title) {
  std::string name;
  for (char c : title) {
    const unsigned char u = static_cast<unsigned char>(c);
    name += (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) ? '_' : c;
  }
  // A leading dot would hide the file ("." and ".." would leave the folder).
  if (name.empty() || name[0] == '.') name.insert(name.begin(), '_');
  // Most file systems allow 255 bytes for a name; the cut never splits a
  // UTF-8 character (its continuation bytes are 10xxxxxx).
  if (name.size() > 250) {
    size_t cut = 250;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  return name + ".RCR";
}

bool ReadCourseFile(const std::string &folder, const std::string &fileName, CourseEntry &entry,
                    const std::function<void(const CourseEntry &, int, int)> &progress) {
  ProfileDocument doc;
  std::string why;
  if (!LoadProfile(folder + fileName, doc, &why)) {
    if (why == "too large")
      std::fprintf(stderr, "kvo: the course file %s is larger than %zu KB; not read\n",
                   PrintableText(folder + fileName).c_str(), kMaxProfileBytes >> 10);
    return false;
  }
  entry = CourseEntry{};
  entry.fileName = fileName;
  std::string title;
  ProfileGet(doc, kCourseSection, "TITLE", title);
  if (title.size() > kCourseTitleChars) title.resize(kCourseTitleChars);
  if (title.empty()) {
    title = fileName;
    const size_t dot = title.rfind('.');
    if (dot != std::string::npos) title.resize(dot);
  }
  entry.title = title;
  std::vector<std::string> paths;
  for (size_t k = 1; k <= kMaxCourseCharts; ++k) {
    std::string path;
    if (!ProfileGet(doc, kCourseSection, FileKey(k), path) || path.empty()) break;
    if (path.size() > kCoursePathChars) path.resize(kCoursePathChars);
    paths.push_back(path);
  }
  if (paths.empty()) return false;
  entry.charts.resize(paths.size());
  for (size_t k = 0; k < paths.size(); ++k) {
    // A course file may come from anyone: it names charts of the library,
    // never any other file of the machine.
    if (!InsideLibrary(paths[k])) return false;
    if (progress) progress(entry, static_cast<int>(k + 1), static_cast<int>(paths.size()));
    ScanHeader(paths[k], entry.charts[k], nullptr);
    // A chart that is gone makes the whole course unplayable.
    if (ChartUnreadable(entry.charts[k])) return false;
  }
  entry.level = CourseLevel(entry.charts);
  return true;
}

std::vector<CourseEntry> LoadCourseFiles(const std::string &folder,
                                         const std::function<void(const CourseEntry &, int, int)> &progress) {
  std::vector<CourseEntry> list;
  for (const DirEntry &e : ListDirectory(folder, "*.RCR")) {
    if (e.isDirectory) continue;
    CourseEntry entry;
    if (ReadCourseFile(folder, e.name, entry, progress)) list.push_back(std::move(entry));
  }
  return list;
}

std::string AlbumIdText(const std::vector<SongHeader> &charts) {
  std::vector<uint32_t> ids(charts.size());
  for (size_t i = 0; i < charts.size(); ++i) {
    std::string bytes;
    ids[i] = ReadWholeFile(charts[i].filePath.data(), bytes, kMaxChartBytes) ? ChartContentId(bytes) : 0;
  }
  return ContentIdText(CourseContentId(ids.data(), ids.size()));
}

bool SaveCourse(const std::string &folder, std::string_view title, const std::vector<SongHeader> &charts) {
  return SaveCourseAs(folder, CourseFileName(title), title, charts);
}

namespace {

// The course keys of `charts` under `title` set in `doc` (whose other keys,
// the record's, stay).
void SetCourseKeys(ProfileDocument &doc, std::string_view title, const std::vector<SongHeader> &charts) {
  ProfileSet(doc, kCourseSection, "TITLE", title);
  const size_t count = std::min<size_t>(charts.size(), kMaxCourseCharts);
  for (size_t k = 1; k <= count; ++k) ProfileSet(doc, kCourseSection, FileKey(k), charts[k - 1].filePath.data());
  // A list one chart shorter than before ends where it should; longer old
  // lists end there too, since reading stops at the first gap.
  ProfileDelete(doc, kCourseSection, FileKey(count + 1));
  ProfileSet(doc, "INFO", "ALBUMID", AlbumIdText({charts.begin(), charts.begin() + count}));
}

bool UsableFileName(const std::string &fileName) {
  return !fileName.empty() && fileName.find('/') == std::string::npos && fileName[0] != '.';
}

}  // namespace

bool SaveCourseAs(const std::string &folder, const std::string &fileName, std::string_view title,
                  const std::vector<SongHeader> &charts) {
  if (!UsableFileName(fileName)) return false;
  const std::string path = folder + fileName;
  if (charts.empty()) return !FileExists(path) || DeleteFile(path);
  ProfileDocument doc;
  std::string why;
  // A new file starts empty; record keys are kept, and a file that is there
  // but cannot be read (a giant) is not replaced by a fresh one.
  if (!LoadProfile(path, doc, &why) && why != "not found") return false;
  SetCourseKeys(doc, title, charts);
  return SaveProfile(path, doc);
}

bool CourseNameTaken(const std::string &folder, std::string_view title) {
  struct stat st;
  return lstat((folder + CourseFileName(title)).c_str(), &st) == 0;
}

bool SaveNewCourse(const std::string &folder, std::string_view title, const std::vector<SongHeader> &charts,
                   std::string *why) {
  const std::string fileName = CourseFileName(title);
  if (charts.empty()) {
    if (why) *why = "no charts";
    return false;
  }
  ProfileDocument doc;
  SetCourseKeys(doc, title, charts);
  return WriteNewFileAtomic(folder + fileName, SerializeProfile(doc), why);
}
