// Files service: the program's own path, directories, listing, moving and
// deleting, and the resolution of names written in charts and settings files
// (which may use '\' and any letter case) to files that exist on disk.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// Full path of the running program file (from /proc/self/exe).
std::string ProgramPath();
// Folder of ProgramPath(), ending with '/'.
std::string ProgramFolderOf(std::string_view programPath);

std::string CurrentDirectory();             // ending with '/'
bool SetCurrentDirectory(std::string_view path);  // 1 on success
bool CreateDirectory(std::string_view path);      // 1 on success (also when it exists)
bool DirectoryExists(std::string_view path);
bool FileExists(std::string_view path);           // a regular file
// Renames a file or folder; never replaces an existing `to` (then 0).
bool MoveFile(std::string_view from, std::string_view to);
bool DeleteFile(std::string_view path);

struct DirEntry {
  std::string name;  // name inside the folder, as bytes on disk
  bool isDirectory;
};
// Entries of `folder` whose names match `pattern` ('*' any run, '?' any one
// byte, letters compared without case; "*.*" matches every name, also names
// without a dot). "." and ".." are never listed.
std::vector<DirEntry> ListDirectory(std::string_view folder, std::string_view pattern);
bool MatchPattern(std::string_view pattern, std::string_view name);

// Turns a name as a chart or settings file writes it into a path that exists:
// '\' becomes '/', every component is matched without letter case when the
// exact spelling is missing, and a component whose bytes are not UTF-8 is also
// tried converted from CP932. Relative names are taken from `base` (a folder).
// Returns the existing path, or an empty string when nothing matches.
std::string ResolvePath(std::string_view base, std::string_view name);

// True for a name that is already a full path: starting with '/' (or, as the
// files of other systems write it, containing a drive letter ':').
bool IsFullPath(std::string_view name);

// --- Files a chart names ---------------------------------------------------
// A chart's names ("../x.wav", "C:\\x.wav", "/etc/passwd") may point anywhere;
// while a ChartFileScope lives, OpenRegularFile (and so every reader) opens
// only files whose path, made absolute with "." and ".." taken out, lies
// below the chart's library root (the root its folder lies below or, below
// none, the folder holding its song folder), the program folder or the
// materials folder, and whose real path (symbolic links resolved, as opened)
// lies below one of those folders' real paths: a link in a song folder to a
// folder shared inside the library works, one leading out of it does not.
// Anything else is refused as "outside the library".

// The library roots (the program folder first); the library scan sets them.
void SetLibraryRoots(std::vector<std::string> roots);
// `path` made absolute (from the current directory) with "." and ".."
// components taken out and '/' runs made one.
std::string NormalPath(std::string_view path);
// The folders a chart in `chartFolder` may read from, as the scope uses them.
std::vector<std::string> ChartReadableFolders(std::string_view chartFolder, std::string_view materialsFolder);
class ChartFileScope {
 public:
  ChartFileScope(std::string_view chartFolder, std::string_view materialsFolder);
  ~ChartFileScope();
  ChartFileScope(const ChartFileScope &) = delete;
  ChartFileScope &operator=(const ChartFileScope &) = delete;

 private:
  std::vector<std::string> saved_, savedReal_;
  bool wasActive_;
};
// True when `path` may be opened now (always, outside a scope).
bool OpenAllowed(std::string_view path);
// True when `path`, a full path, lies below a library root or the program
// folder, both as written (with "." and ".." taken out) and with its links
// resolved; always while no library roots are set. For names that files
// other than charts hold (course entries).
bool InsideLibrary(std::string_view path);

// Opens a file for reading only when it is a regular file, without ever
// waiting: a FIFO, device, socket or folder is refused at once (the open does
// not block and fstat decides). Returns the descriptor (close-on-exec, back
// in blocking mode) or -1, with `why` saying what was refused when given.
int OpenRegularFile(std::string_view path, std::string *why = nullptr);
// The same as a stdio stream for reading; nullptr when refused.
std::FILE *OpenRegularFileStream(std::string_view path, std::string *why = nullptr);
// Size in bytes of an open file; -1 when unknown.
int64_t OpenFileSize(int fd);

constexpr size_t kNoSizeLimit = static_cast<size_t>(-1);
// Reads a whole regular file into memory; false when it cannot be opened, is
// not a regular file or holds more than `limit` bytes (`why` says which).
bool ReadWholeFile(std::string_view path, std::string &out, size_t limit = kNoSizeLimit,
                   std::string *why = nullptr);
// Writes a file through a temporary file in the same folder renamed over the
// name, so a crash never leaves it torn. The name itself is replaced: a
// symbolic link there becomes a regular file and what it pointed to is never
// touched. Once library roots are set, a file whose folder (links resolved)
// lies below none of them, the program folder or the score folder is refused
// ("outside the library"). The temporary file is named kTempPrefix +
// "<pid>.<start>-" + six random characters, whatever the length of `path`
// (so any legal name can be written), <start> being the writer's start time
// (ProcessStartTime), so a later process that got the same pid is told
// apart; such files in the folder whose writer is gone (a killed writer's)
// are removed before the write. Returns 1 on success; a failure says why in
// `why`, on standard error, and in TakeWriteFailure for the screens.
bool WriteFileAtomic(std::string_view path, std::string_view data, std::string *why = nullptr);
// The same, but a name that is already taken (by anything) is never
// replaced: 0 with "the name is taken".
bool WriteNewFileAtomic(std::string_view path, std::string_view data, std::string *why = nullptr);
// The same replacement of `path` by an empty file, left open for writing
// (for the one file written as it goes); the descriptor, or -1 on failure.
int CreateFileReplacing(std::string_view path, std::string *why = nullptr);
// The last failed write as a line for the screen ("CANNOT WRITE name: why"),
// cleared by the call; empty when every write since succeeded.
std::string TakeWriteFailure();
// Says that `path` could not be written and why, as a failed write does
// (for writers that refuse before writing).
void ReportWriteFailure(std::string_view path, std::string_view reason);
constexpr const char *kTempPrefix = ".kvo.tmp.";
// True when `name` is one of WriteFileAtomic's temporary names; `writer`
// and `started` as for IsTempNameOf.
bool IsTempName(std::string_view name, long *writer = nullptr, uint64_t *started = nullptr);
// The temporary names of earlier writers: `target` + kTempMarker + the same
// writer part.
constexpr const char *kTempMarker = ".tmp-kvo.";
// True when `name` is an earlier writer's temporary name for `target`.
// `writer` (when given) gets the writing process's id, `started` its start
// time (0 in the names of writers that did not record it).
bool IsTempNameOf(std::string_view name, std::string_view target, long *writer = nullptr,
                  uint64_t *started = nullptr);
// Start time of process `pid` in clock ticks after boot (field 22 of
// /proc/<pid>/stat); 0 when there is no such process.
uint64_t ProcessStartTime(long pid);
// The start time in the text of a /proc/<pid>/stat file; 0 when it has none.
uint64_t StartTimeOfStat(std::string_view stat);
// Removes the temporary files in the folder of `target` that a killed writer
// left: kvo's short names (of any target) and `target`'s earlier names whose
// writer is gone (no process with its pid, or one that started at another
// time) or is this process and not writing them now, and the
// "<target>.tmpXXXXXX" names of older writers. Other names stay.
void RemoveStaleTempFiles(std::string_view target);
