// Song library: the jukebox folders found at boot (library scan). The song
// list, its cache and the song-select screen join this header later.
#pragma once
#include <string>
#include <string_view>
#include <vector>

constexpr int kMaxRoots = 1024;              // program folder + PATH keys
constexpr int kMaxCandidates = 1024;         // folders tested for being jukeboxes
constexpr int kMaxGroups = 1024;             // jukebox folders kept
constexpr int kMaxSongFoldersTested = 1023;  // sub-folders examined per candidate

// The entry after the jukebox folders that stands for all of them.
inline constexpr std::string_view kAllJukebox = "ALL JUKEBOX ";

// Jukebox folders (each ending with '/'), sorted without letter case, then
// kAllJukebox as the last entry. groupCount counts that last entry too.
extern std::vector<std::string> groupList;
extern int groupCount;
// The jukebox folder the song list is built for (or kAllJukebox) and its
// index in groupList. Changed by song select and the jukebox screens.
extern std::string currentGroup;
extern int currentGroupIndex;

// Finds the jukebox folders below programFolder and the settings file's PATH
// folders (settingsPath). Returns 1 when at least one was found. Called once
// by the boot state.
bool ScanLibrary();

// Shows a folder path by its last name: "/a/b/Songs/" gives "Songs". Returns
// the number of separators cut off in front of the name (0 for "E:\").
int FolderDisplayName(std::string_view path, std::string &name);
