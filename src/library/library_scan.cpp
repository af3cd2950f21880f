// The library scan: which folders below the program folder and the PATH
// folders of the settings file are jukebox folders (folders whose sub-folders
// hold chart files).
#include <algorithm>

#include "chart/chart.h"
#include "library/library.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/program.h"

std::vector<std::string> groupList;
int groupCount = 0;
std::string currentGroup;
int currentGroupIndex = 0;

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Byte order with letters compared as lower case.
bool LessNoCase(const std::string &a, const std::string &b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(Lower(x)) < static_cast<unsigned char>(Lower(y));
  });
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

bool HasSubFolder(const std::string &folder) {
  for (const DirEntry &e : ListDirectory(folder, "*.*"))
    if (e.isDirectory) return true;
  return false;
}

bool IsChartName(std::string_view name) { return IsChartFileName(name); }

bool IsJukebox(const std::string &folder) {
  int tested = 0;
  for (const DirEntry &song : ListDirectory(folder, "*.*")) {
    if (!song.isDirectory) continue;
    if (tested++ == kMaxSongFoldersTested) break;
    for (const DirEntry &file : ListDirectory(folder + song.name + "/", "*.BM*"))
      if (!file.isDirectory && IsChartName(file.name)) return true;
  }
  return false;
}

// The program folder, then PATH keys "1", "2", ... up to the first missing or
// empty one. Settings files may write the folders with '\'.
std::vector<std::string> Roots() {
  std::vector<std::string> roots{programFolder};
  for (int n = 1; roots.size() < static_cast<size_t>(kMaxRoots); ++n) {
    std::string value = ReadProfileText("PATH", std::to_string(n), settingsPath, 262);  // 259 characters
    if (value.empty()) break;
    std::string resolved = ResolvePath(IsFullPath(value) ? std::string() : programFolder, value);
    if (resolved.empty()) {
      std::replace(value.begin(), value.end(), '\\', '/');
      resolved = value;
    }
    if (resolved.back() != '/') resolved += '/';
    roots.push_back(resolved);
  }
  return roots;
}

}  // namespace

bool ScanLibrary() {
  groupList.clear();
  groupCount = 0;
  std::vector<std::string> candidates;
  const std::vector<std::string> roots = Roots();
  SetLibraryRoots(roots);  // the folders charts' files may come from
  for (const std::string &root : roots) {
    if (candidates.size() >= static_cast<size_t>(kMaxCandidates)) break;
    candidates.push_back(root);
    for (const DirEntry &e : ListDirectory(root, "*.*")) {
      if (candidates.size() >= static_cast<size_t>(kMaxCandidates)) break;
      if (!e.isDirectory) continue;
      std::string sub = root + e.name + "/";
      if (HasSubFolder(sub)) candidates.push_back(sub);
    }
  }
  for (const std::string &c : candidates) {
    if (groupList.size() >= static_cast<size_t>(kMaxGroups)) break;
    if (IsJukebox(c)) groupList.push_back(c);
  }
  if (groupList.empty()) {
    currentGroup.clear();
    currentGroupIndex = 0;
    return false;
  }
  currentGroup = groupList.front();
  std::stable_sort(groupList.begin(), groupList.end(), LessNoCase);
  currentGroupIndex = 0;
  for (size_t i = 0; i < groupList.size(); ++i) {
    if (EqualNoCase(groupList[i], currentGroup)) {
      currentGroupIndex = static_cast<int>(i);
      break;
    }
  }
  groupList.emplace_back(kAllJukebox);
  groupCount = static_cast<int>(groupList.size());
  return true;
}

int FolderDisplayName(std::string_view path, std::string &name) {
  if (!path.empty()) path.remove_suffix(1);  // the trailing separator
  size_t cut = path.find_last_of("/\\");
  if (cut == std::string_view::npos) {
    name = std::string(path);
    return 0;
  }
  int removed = 0;
  for (size_t i = 0; i <= cut; ++i)
    if (path[i] == '/' || path[i] == '\\') ++removed;
  name = std::string(path.substr(cut + 1));
  return removed;
}
