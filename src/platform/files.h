// Files service: the program's own path, directories, listing, moving and
// deleting, and the resolution of names written in charts and settings files
// (which may use '\' and any letter case) to files that exist on disk.
#pragma once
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

// Reads a whole file into memory; false when it cannot be opened.
bool ReadWholeFile(std::string_view path, std::string &out);
// Writes a file through a temporary file in the same folder renamed over the
// old one, so a crash never leaves it torn. Returns 1 on success.
bool WriteFileAtomic(std::string_view path, std::string_view data);
