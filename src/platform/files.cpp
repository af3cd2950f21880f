// Files service on POSIX: the program path, directories, listing with
// wildcard patterns, and the resolution of names that charts and settings
// files write with '\' and any letter case.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <unordered_map>

#include "platform/program.h"
#include "platform/text_codec.h"

namespace {

std::string Str(std::string_view s) { return std::string(s); }

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool PathExists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

bool IsDir(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string LowerString(std::string_view s) {
  std::string out(s);
  for (char &c : out) c = Lower(c);
  return out;
}

// The names of one folder by their lower-case form; of several names with the
// same lower-case form the byte-wise smallest is kept, so the choice does not
// depend on listing order. The last folder listed is kept for the next look-up
// while it is unchanged: its modification time must be the same and lie well
// before the listing, since time stamps are coarse and a change made in the
// same tick as the listing would not show in them.
struct FolderListing {
  std::string folder;
  dev_t dev = 0;
  ino_t ino = 0;
  timespec mtime{};
  std::unordered_map<std::string, std::string> byLower;
};

// Everything the files service keeps between calls. Each part has its own
// mutex, since loader threads list folders and write files alongside the game.
struct FileService {
  std::mutex listingMutex;
  FolderListing lastListing;
  bool lastListingValid = false;

  std::mutex libraryMutex;
  std::vector<std::string> libraryRoots;    // normal paths ending with '/'
  std::vector<std::string> allowedFolders;  // of the active scope
  // The same folders with symbolic links resolved: what a name reaches
  // through a link is checked against these.
  std::vector<std::string> allowedRealFolders;
  bool scopeActive = false;

  // Temporary files this process is writing now.
  std::mutex writingMutex;
  std::vector<std::string> writing;

  std::mutex failureMutex;
  std::string lastWriteFailure;
};

FileService fileService;

bool SameStamp(const FolderListing &l, const struct stat &st) {
  return l.dev == st.st_dev && l.ino == st.st_ino && l.mtime.tv_sec == st.st_mtim.tv_sec &&
         l.mtime.tv_nsec == st.st_mtim.tv_nsec;
}

// Case-insensitive match of one path component inside `folder` (which ends
// with '/' or is empty for the current directory).
bool FindNoCase(const std::string &folder, std::string_view component, std::string &found) {
  const char *dirPath = folder.empty() ? "." : folder.c_str();
  struct stat st;
  if (stat(dirPath, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  std::string key = LowerString(component);
  std::lock_guard<std::mutex> lock(fileService.listingMutex);
  if (!fileService.lastListingValid || fileService.lastListing.folder != folder ||
      !SameStamp(fileService.lastListing, st)) {
    DIR *dir = opendir(dirPath);
    if (!dir) return false;
    fileService.lastListingValid = false;
    fileService.lastListing.byLower.clear();
    while (dirent *entry = readdir(dir)) {
      std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      auto [it, added] = fileService.lastListing.byLower.try_emplace(LowerString(name), name);
      if (!added && name < it->second) it->second = std::string(name);
    }
    closedir(dir);
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    fileService.lastListing.folder = folder;
    fileService.lastListing.dev = st.st_dev;
    fileService.lastListing.ino = st.st_ino;
    fileService.lastListing.mtime = st.st_mtim;
    fileService.lastListingValid = now.tv_sec - st.st_mtim.tv_sec >= 3;
    auto it = fileService.lastListing.byLower.find(key);
    if (it == fileService.lastListing.byLower.end()) return false;
    found = it->second;
    return true;
  }
  auto it = fileService.lastListing.byLower.find(key);
  if (it == fileService.lastListing.byLower.end()) return false;
  found = it->second;
  return true;
}

// Resolves one component below `folder`; the result is appended to `folder`.
bool ResolveComponent(std::string &folder, std::string_view component) {
  std::string exact = folder + Str(component);
  if (PathExists(exact)) {
    folder = exact;
    return true;
  }
  std::string found;
  if (FindNoCase(folder, component, found)) {
    folder += found;
    return true;
  }
  if (!IsValidUtf8(component)) {
    std::string converted = Cp932ToUtf8(component);
    if (!converted.empty()) {
      exact = folder + converted;
      if (PathExists(exact)) {
        folder = exact;
        return true;
      }
      if (FindNoCase(folder, converted, found)) {
        folder += found;
        return true;
      }
    }
  }
  return false;
}

}  // namespace

std::string ProgramPath() {
  std::string buf(PATH_MAX, '\0');
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
  if (n <= 0) return {};
  buf.resize(static_cast<size_t>(n));
  return buf;
}

std::string ProgramFolderOf(std::string_view programPath) {
  size_t slash = programPath.rfind('/');
  if (slash == std::string_view::npos) return "./";
  return Str(programPath.substr(0, slash + 1));
}

std::string CurrentDirectory() {
  std::string buf(PATH_MAX, '\0');
  if (!getcwd(buf.data(), buf.size())) return {};
  buf.resize(strlen(buf.c_str()));
  if (buf.empty() || buf.back() != '/') buf += '/';
  return buf;
}

bool SetCurrentDirectory(std::string_view path) { return chdir(Str(path).c_str()) == 0; }

bool CreateDirectory(std::string_view path) {
  std::string p = Str(path);
  if (mkdir(p.c_str(), 0755) == 0) return true;
  return errno == EEXIST && IsDir(p);
}

bool DirectoryExists(std::string_view path) { return IsDir(Str(path)); }

bool FileExists(std::string_view path) {
  struct stat st;
  return stat(Str(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool MoveFile(std::string_view from, std::string_view to) {
  std::string src = Str(from), dst = Str(to);
  // Never replaces an existing file or folder, as the moves of chart folders
  // between jukeboxes must not destroy what is already there.
  if (renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  struct stat st;
  if (lstat(dst.c_str(), &st) == 0) {
    errno = EEXIST;  // the caller names the failure from errno
    return false;
  }
  return rename(src.c_str(), dst.c_str()) == 0;
}

bool DeleteFile(std::string_view path) {
  std::string p = Str(path);
  struct stat st;
  if (lstat(p.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return unlink(p.c_str()) == 0;
}

bool MatchPattern(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*") return true;  // every name, with or without a dot
  // Greedy matching with one backtrack point for the last '*'.
  size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || Lower(pattern[p]) == Lower(name[n]))) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::vector<DirEntry> ListDirectory(std::string_view folder, std::string_view pattern) {
  std::vector<DirEntry> out;
  std::string base = Str(folder);
  if (!base.empty() && base.back() != '/') base += '/';
  DIR *dir = opendir(base.empty() ? "." : base.c_str());
  if (!dir) return out;
  while (dirent *entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (!MatchPattern(pattern, name)) continue;
    bool isDir;
    if (entry->d_type == DT_DIR) {
      isDir = true;
    } else if (entry->d_type == DT_REG) {
      isDir = false;
    } else {
      isDir = IsDir(base + Str(name));  // links and file systems without d_type
    }
    out.push_back({Str(name), isDir});
  }
  closedir(dir);
  return out;
}

bool IsFullPath(std::string_view name) {
  return (!name.empty() && name.front() == '/') || name.find(':') != std::string_view::npos;
}

std::string ResolvePath(std::string_view base, std::string_view name) {
  std::string folder = Str(base);
  if (!folder.empty() && folder.back() != '/') folder += '/';
  if (name.empty()) return {};
  // A name that exists exactly as written is used as it is.
  std::string raw = IsFullPath(name) ? Str(name) : folder + Str(name);
  if (PathExists(raw)) return raw;

  std::string rest = Str(name);
  std::replace(rest.begin(), rest.end(), '\\', '/');
  std::string_view view = rest;
  size_t colon = view.find(':');
  if (colon != std::string_view::npos) {
    // Drive-letter names ("E:\BMS\x.wav") are looked for from the root.
    view.remove_prefix(colon + 1);
    folder.assign(1, '/');
  } else if (!view.empty() && view.front() == '/') {
    folder.assign(1, '/');
  }
  bool trailingSlash = !view.empty() && view.back() == '/';

  std::string path = folder;
  size_t pos = 0;
  bool any = false;
  while (pos <= view.size()) {
    size_t next = view.find('/', pos);
    if (next == std::string_view::npos) next = view.size();
    std::string_view component = view.substr(pos, next - pos);
    pos = next + 1;
    if (component.empty() || component == ".") continue;
    if (any && !IsDir(path)) return {};
    if (!path.empty() && path.back() != '/') path += '/';
    if (component == "..") {
      path += "..";
    } else if (!ResolveComponent(path, component)) {
      return {};
    }
    any = true;
  }
  if (!any) return PathExists(path.empty() ? "." : path) ? path : std::string();
  if (trailingSlash) {
    if (!IsDir(path)) return {};
    path += '/';
  }
  return path;
}

namespace {

// `path` with every symbolic link resolved; empty when it does not exist.
std::string RealPath(const std::string &path) {
  std::string out;
  if (char *real = realpath(path.c_str(), nullptr)) {
    out = real;
    free(real);
  }
  return out;
}

// What descriptor `fd` has open, links resolved; empty when unknown.
std::string OpenedPath(int fd) {
  char buf[PATH_MAX + 1];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = readlink(link.c_str(), buf, PATH_MAX);
  if (n <= 0 || buf[0] != '/') return {};
  return std::string(buf, static_cast<size_t>(n));
}

std::string WithSlash(std::string s) {
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

bool Below(const std::string &path, const std::string &folder) {
  return folder.size() <= path.size() && path.compare(0, folder.size(), folder) == 0;
}

}  // namespace

std::string NormalPath(std::string_view path) {
  std::string full = !path.empty() && path.front() == '/' ? std::string(path) : CurrentDirectory() + Str(path);
  std::vector<std::string_view> parts;
  std::string_view rest = full;
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string out;
  for (std::string_view part : parts) {
    out += '/';
    out += part;
  }
  if (out.empty()) out = "/";
  if (!full.empty() && full.back() == '/' && out.back() != '/') out += '/';
  return out;
}

void SetLibraryRoots(std::vector<std::string> roots) {
  for (std::string &r : roots) r = WithSlash(NormalPath(r));
  std::lock_guard<std::mutex> lock(fileService.libraryMutex);
  fileService.libraryRoots = std::move(roots);
}

std::vector<std::string> ChartReadableFolders(std::string_view chartFolder, std::string_view materialsFolder) {
  const std::string chart = WithSlash(NormalPath(chartFolder));
  std::vector<std::string> out;
  {
    std::lock_guard<std::mutex> lock(fileService.libraryMutex);
    // The longest root holding the chart is its library root.
    std::string best;
    for (const std::string &root : fileService.libraryRoots)
      if (Below(chart, root) && root.size() > best.size()) best = root;
    if (!best.empty()) out.push_back(best);
    if (!fileService.libraryRoots.empty())
      out.push_back(fileService.libraryRoots.front());  // the program folder
  }
  if (out.empty() || !Below(chart, out.front())) {
    // Below no root: the folder that holds the song folder.
    std::string up = NormalPath(chart + "..");
    out.insert(out.begin(), WithSlash(up));
  }
  const std::string program = ProgramFolderOf(ProgramPath());
  if (!program.empty()) out.push_back(WithSlash(NormalPath(program)));
  if (!materialsFolder.empty()) out.push_back(WithSlash(NormalPath(materialsFolder)));
  return out;
}

ChartFileScope::ChartFileScope(std::string_view chartFolder, std::string_view materialsFolder) {
  std::vector<std::string> folders = ChartReadableFolders(chartFolder, materialsFolder);
  std::vector<std::string> real;
  for (const std::string &f : folders) {
    const std::string r = RealPath(f);
    real.push_back(r.empty() ? f : WithSlash(r));
  }
  std::lock_guard<std::mutex> lock(fileService.libraryMutex);
  saved_ = std::move(fileService.allowedFolders);
  savedReal_ = std::move(fileService.allowedRealFolders);
  wasActive_ = fileService.scopeActive;
  fileService.allowedFolders = std::move(folders);
  fileService.allowedRealFolders = std::move(real);
  fileService.scopeActive = true;
}

ChartFileScope::~ChartFileScope() {
  std::lock_guard<std::mutex> lock(fileService.libraryMutex);
  fileService.allowedFolders = std::move(saved_);
  fileService.allowedRealFolders = std::move(savedReal_);
  fileService.scopeActive = wasActive_;
}

namespace {

// True when the resolved path `real` lies below a resolved allowed folder
// (the caller holds libraryMutex).
bool RealAllowed(const std::string &real) {
  for (const std::string &folder : fileService.allowedRealFolders)
    if (Below(real, folder)) return true;
  return false;
}

}  // namespace

bool OpenAllowed(std::string_view path) {
  std::lock_guard<std::mutex> lock(fileService.libraryMutex);
  if (!fileService.scopeActive) return true;
  const std::string normal = NormalPath(path);
  bool below = false;
  for (const std::string &folder : fileService.allowedFolders)
    if (Below(normal, folder)) below = true;
  if (!below) return false;
  // A symbolic link on the way may lead anywhere: where the name really
  // reaches must be inside as well.
  const std::string real = RealPath(Str(path));
  return real.empty() || RealAllowed(real);
}

bool InsideLibrary(std::string_view path) {
  std::vector<std::string> folders;
  {
    std::lock_guard<std::mutex> lock(fileService.libraryMutex);
    if (fileService.libraryRoots.empty()) return true;
    folders = fileService.libraryRoots;
  }
  folders.push_back(WithSlash(NormalPath(ProgramFolderOf(ProgramPath()))));
  if (path.empty() || path.front() != '/') return false;  // relative and drive-letter names
  const std::string normal = NormalPath(path);
  bool below = false;
  for (const std::string &f : folders) below = below || Below(normal, f);
  if (!below) return false;
  const std::string real = RealPath(Str(path));
  if (real.empty()) return false;
  for (const std::string &f : folders) {
    const std::string r = RealPath(f);
    if (!r.empty() && Below(real, WithSlash(r))) return true;
  }
  return false;
}

int OpenRegularFile(std::string_view path, std::string *why) {
  auto refuse = [why](const char *text) {
    if (why) *why = text;
    return -1;
  };
  if (!OpenAllowed(path)) return refuse("outside the library");
  // O_NONBLOCK: opening a FIFO with no writer would otherwise wait for one.
  int fd = open(Str(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return refuse(errno == ENOENT ? "not found" : "cannot open");
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return refuse("not a regular file");
  }
  // What was opened, not what the name meant a moment before: a link
  // changed between the check and the open is caught here.
  {
    std::lock_guard<std::mutex> lock(fileService.libraryMutex);
    if (fileService.scopeActive) {
      std::string real = OpenedPath(fd);
      if (real.empty()) real = RealPath(Str(path));
      if (real.empty() || !RealAllowed(real)) {
        close(fd);
        return refuse("outside the library");
      }
    }
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

std::FILE *OpenRegularFileStream(std::string_view path, std::string *why) {
  int fd = OpenRegularFile(path, why);
  if (fd < 0) return nullptr;
  std::FILE *fp = fdopen(fd, "rb");
  if (!fp) {
    close(fd);
    if (why) *why = "cannot open";
  }
  return fp;
}

int64_t OpenFileSize(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

bool ReadWholeFile(std::string_view path, std::string &out, size_t limit, std::string *why) {
  out.clear();
  int fd = OpenRegularFile(path, why);
  if (fd < 0) return false;
  const int64_t size = OpenFileSize(fd);
  if (size > 0 && static_cast<uint64_t>(size) > limit) {
    close(fd);
    if (why) *why = "too large";
    return false;
  }
  // The size a file claims is not trusted with memory: a sparse giant
  // without a limit fails here or while it grows, never by aborting.
  try {
    if (size > 0) out.reserve(static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(size), size_t{64} << 20)));
  } catch (const std::bad_alloc &) {
  }
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      close(fd);
      out.clear();
      if (why) *why = "read error";
      return false;
    }
    if (n == 0) break;
    // A file that grows while it is read stops at the limit as well.
    if (out.size() + static_cast<size_t>(n) > limit) {
      close(fd);
      out.clear();
      if (why) *why = "too large";
      return false;
    }
    try {
      out.append(buf, static_cast<size_t>(n));
    } catch (const std::bad_alloc &) {
      close(fd);
      std::string().swap(out);
      if (why) *why = "out of memory";
      return false;
    }
  }
  close(fd);
  return true;
}

namespace {

// "<pid>.<start>-XXXXXX", or "<pid>-XXXXXX" as writers before the start time
// wrote it.
bool ParseWriterPart(std::string_view rest, long *writer, uint64_t *started) {
  const size_t dash = rest.find('-');
  if (dash == 0 || dash == std::string_view::npos || rest.size() - dash - 1 != 6) return false;
  std::string_view id = rest.substr(0, dash), start;
  if (const size_t dot = id.find('.'); dot != std::string_view::npos) {
    start = id.substr(dot + 1);
    id = id.substr(0, dot);
    if (start.empty() || start.size() > 19) return false;
  }
  if (id.empty() || id.size() > 10) return false;
  auto digits = [](std::string_view text, uint64_t &out) {
    out = 0;
    for (char c : text) {
      if (c < '0' || c > '9') return false;
      out = out * 10 + static_cast<uint64_t>(c - '0');
    }
    return true;
  };
  uint64_t pid = 0, when = 0;
  if (!digits(id, pid) || !digits(start, when)) return false;
  if (writer) *writer = static_cast<long>(pid);
  if (started) *started = when;
  return true;
}

}  // namespace

bool IsTempName(std::string_view name, long *writer, uint64_t *started) {
  const size_t prefix = std::char_traits<char>::length(kTempPrefix);
  if (name.size() < prefix + 8 || name.substr(0, prefix) != kTempPrefix) return false;
  return ParseWriterPart(name.substr(prefix), writer, started);
}

bool IsTempNameOf(std::string_view name, std::string_view target, long *writer, uint64_t *started) {
  const size_t marker = std::char_traits<char>::length(kTempMarker);
  if (name.size() < target.size() + marker + 8) return false;
  if (name.substr(0, target.size()) != target || name.substr(target.size(), marker) != kTempMarker) return false;
  return ParseWriterPart(name.substr(target.size() + marker), writer, started);
}

uint64_t StartTimeOfStat(std::string_view stat) {
  // "pid (name) state ...": the name may hold anything, so count from its
  // last ')'; the start time is the 20th field after it (field 22).
  const size_t close = stat.rfind(')');
  if (close == std::string_view::npos) return 0;
  size_t at = close + 1;
  auto skipBlanks = [&] {
    while (at < stat.size() && stat[at] == ' ') ++at;
  };
  for (int field = 0; field < 19; ++field) {
    skipBlanks();
    while (at < stat.size() && stat[at] != ' ') ++at;
    if (at >= stat.size()) return 0;
  }
  skipBlanks();
  uint64_t start = 0;
  size_t digits = 0;
  for (; at < stat.size() && stat[at] >= '0' && stat[at] <= '9' && digits < 19; ++at, ++digits)
    start = start * 10 + static_cast<uint64_t>(stat[at] - '0');
  return digits > 0 ? start : 0;
}

uint64_t ProcessStartTime(long pid) {
  if (pid <= 0) return 0;
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buf[1024];
  ssize_t n;
  do {
    n = read(fd, buf, sizeof buf);
  } while (n < 0 && errno == EINTR);
  close(fd);
  if (n <= 0) return 0;
  return StartTimeOfStat(std::string_view(buf, static_cast<size_t>(n)));
}

namespace {

// This process's part of its temporary names: "<pid>.<start time>" (read
// each time: a forked child has a pid and start time of its own).
std::string WriterTag() {
  const long pid = static_cast<long>(getpid());
  return std::to_string(pid) + "." + std::to_string(ProcessStartTime(pid));
}

// True when the writer named by a temporary file may still be at work: its
// pid is in use by the process that started at `started` (when the name
// says; the start tells a reused pid apart).
bool WriterMayLive(long writer, uint64_t started) {
  if (kill(static_cast<pid_t>(writer), 0) != 0 && errno == ESRCH) return false;
  if (started == 0) return true;
  const uint64_t now = ProcessStartTime(writer);
  return now == 0 || now == started;
}

}  // namespace

void RemoveStaleTempFiles(std::string_view targetPath) {
  const std::string target = Str(targetPath);
  size_t slash = target.rfind('/');
  std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  DIR *dir = opendir(folder.c_str());
  if (!dir) return;
  const long self = static_cast<long>(getpid());
  const uint64_t selfStart = ProcessStartTime(self);
  while (dirent *entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    // Also the names of writers before kTempMarker: base + ".tmp" + six
    // letters or digits (what mkstemp made).
    const bool legacy = name.size() == base.size() + 10 && name.substr(0, base.size()) == base &&
                        name.substr(base.size(), 4) == ".tmp" &&
                        std::all_of(name.begin() + static_cast<std::ptrdiff_t>(base.size()) + 4, name.end(),
                                    [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
    long writer = 0;
    uint64_t started = 0;
    // Today's short names do not say their target: any of them whose writer
    // is gone is stale, whatever file it was to replace.
    if (!legacy && !IsTempName(name, &writer, &started) && !IsTempNameOf(name, base, &writer, &started)) continue;
    const bool mine = writer == self && (started == 0 || started == selfStart);
    if (!legacy && !mine && WriterMayLive(writer, started)) continue;
    if (!legacy && mine) {
      std::lock_guard<std::mutex> lock(fileService.writingMutex);
      if (std::find(fileService.writing.begin(), fileService.writing.end(),
                    (folder == "." ? std::string("./") : folder) + std::string(name)) !=
          fileService.writing.end())
        continue;
    }
    struct stat st;
    if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    unlinkat(dirfd(dir), entry->d_name, 0);
  }
  closedir(dir);
}

namespace {

bool WriteFailed(const std::string &target, const std::string &reason, std::string *why) {
  ReportWriteFailure(target, reason);
  if (why) *why = reason;
  return false;
}

// True when the folder open as `dirFd` lies, links resolved, below a library
// root, the program folder or the score folder; always while no library
// roots are set (tools, and a chart played from the command line).
bool WriteAllowed(int dirFd) {
  std::vector<std::string> folders;
  {
    std::lock_guard<std::mutex> lock(fileService.libraryMutex);
    if (fileService.libraryRoots.empty()) return true;
    folders = fileService.libraryRoots;
  }
  folders.push_back(ProgramFolderOf(ProgramPath()));
  folders.push_back(programFolder);
  folders.push_back(scoreFolder);
  const std::string real = OpenedPath(dirFd);
  if (real.empty()) return false;
  const std::string here = WithSlash(real);
  for (const std::string &f : folders) {
    if (f.empty()) continue;
    const std::string r = RealPath(f);
    if (!r.empty() && Below(here, WithSlash(r))) return true;
  }
  return false;
}

// A file being made to replace a name: created under a short temporary name
// in the name's folder (held open, so a folder swapped for a link on the way
// changes nothing), then renamed over the name itself.
struct Replacement {
  std::string target, base, temp, writingKey;
  int dirFd = -1, fd = -1;
  bool keepExisting = false;  // fail rather than replace what has the name
  ~Replacement() {
    if (fd >= 0) close(fd);
    if (!temp.empty() && dirFd >= 0) unlinkat(dirFd, temp.c_str(), 0);
    if (dirFd >= 0) close(dirFd);
    if (!writingKey.empty()) {
      std::lock_guard<std::mutex> lock(fileService.writingMutex);
      auto it = std::find(fileService.writing.begin(), fileService.writing.end(), writingKey);
      if (it != fileService.writing.end()) fileService.writing.erase(it);
    }
  }
};

std::string RandomLetters() {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::atomic<uint64_t> counter{0};
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  uint64_t x = (static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 30)) +
               0x9E3779B97F4A7C15ull * ++counter;
  std::string out(6, 'A');
  for (char &c : out) {
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    c = kLetters[x % (sizeof kLetters - 1)];
  }
  return out;
}

bool BeginReplacement(std::string_view path, Replacement &r, std::string &reason) {
  r.target = Str(path);
  const size_t slash = r.target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : r.target.substr(0, slash + 1);
  r.base = slash == std::string::npos ? r.target : r.target.substr(slash + 1);
  if (r.base.empty() || r.base == "." || r.base == "..") {
    reason = "not a file name";
    return false;
  }
  r.dirFd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (r.dirFd < 0) {
    reason = errno == ENOENT ? "no such folder" : std::strerror(errno);
    return false;
  }
  if (!WriteAllowed(r.dirFd)) {
    reason = "outside the library";
    return false;
  }
  RemoveStaleTempFiles(r.target);
  const std::string tag = WriterTag();
  for (int attempt = 0; attempt < 100 && r.fd < 0; ++attempt) {
    const std::string name = std::string(kTempPrefix) + tag + "-" + RandomLetters();
    {
      std::lock_guard<std::mutex> lock(fileService.writingMutex);
      r.writingKey = (folder.empty() ? std::string("./") : folder) + name;
      fileService.writing.push_back(r.writingKey);
    }
    r.fd = openat(r.dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (r.fd >= 0) {
      r.temp = name;
      break;
    }
    const int err = errno;
    {
      std::lock_guard<std::mutex> lock(fileService.writingMutex);
      auto it = std::find(fileService.writing.begin(), fileService.writing.end(), r.writingKey);
      if (it != fileService.writing.end()) fileService.writing.erase(it);
      r.writingKey.clear();
    }
    if (err != EEXIST) {
      reason = std::strerror(err);
      return false;
    }
  }
  if (r.fd < 0) {
    reason = "no free temporary name";
    return false;
  }
  // A regular file keeps its mode; anything else at the name (a link) is
  // replaced by a file of the usual mode, its target never touched.
  struct stat old;
  const bool regular = fstatat(r.dirFd, r.base.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode);
  fchmod(r.fd, regular ? (old.st_mode & 07777) : 0644);
  return true;
}

bool FinishReplacement(Replacement &r, std::string &reason) {
  if (fsync(r.fd) != 0) {
    reason = std::strerror(errno);
    return false;
  }
  const int moved = r.keepExisting
                        ? renameat2(r.dirFd, r.temp.c_str(), r.dirFd, r.base.c_str(), RENAME_NOREPLACE)
                        : renameat(r.dirFd, r.temp.c_str(), r.dirFd, r.base.c_str());
  if (moved != 0) {
    reason = errno == EEXIST ? "the name is taken" : std::strerror(errno);
    return false;
  }
  r.temp.clear();
  fsync(r.dirFd);  // makes the rename itself durable
  return true;
}

}  // namespace

namespace {

bool WriteWhole(std::string_view path, std::string_view data, bool keepExisting, std::string *why) {
  Replacement r;
  r.keepExisting = keepExisting;
  std::string reason;
  if (!BeginReplacement(path, r, reason)) return WriteFailed(r.target, reason, why);
  const char *p = data.data();
  size_t left = data.size();
  while (left > 0) {
    ssize_t n = write(r.fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return WriteFailed(r.target, std::strerror(errno), why);
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (!FinishReplacement(r, reason)) return WriteFailed(r.target, reason, why);
  const int fd = r.fd;
  r.fd = -1;
  if (close(fd) != 0) return WriteFailed(r.target, std::strerror(errno), why);
  return true;
}

}  // namespace

bool WriteFileAtomic(std::string_view path, std::string_view data, std::string *why) {
  return WriteWhole(path, data, false, why);
}

bool WriteNewFileAtomic(std::string_view path, std::string_view data, std::string *why) {
  return WriteWhole(path, data, true, why);
}

int CreateFileReplacing(std::string_view path, std::string *why) {
  Replacement r;
  std::string reason;
  if (!BeginReplacement(path, r, reason) || !FinishReplacement(r, reason)) {
    WriteFailed(r.target, reason, why);
    return -1;
  }
  const int fd = r.fd;
  r.fd = -1;
  return fd;
}

void ReportWriteFailure(std::string_view path, std::string_view reason) {
  const std::string target = Str(path), text = Str(reason);
  std::fprintf(stderr, "kvo: cannot write %s: %s\n", target.c_str(), text.c_str());
  std::lock_guard<std::mutex> lock(fileService.failureMutex);
  const size_t slash = target.rfind('/');
  fileService.lastWriteFailure =
      "CANNOT WRITE " + target.substr(slash == std::string::npos ? 0 : slash + 1) + ": " + text;
}

std::string TakeWriteFailure() {
  std::lock_guard<std::mutex> lock(fileService.failureMutex);
  std::string out;
  out.swap(fileService.lastWriteFailure);
  return out;
}
