// The song list: the song folders of the current jukebox folder (or of all of
// them) with the header record of every chart, built from the jukebox folder's
// cache file "bmsCache.rst" when it is valid and from a disk scan otherwise.
// Play and clear counts come from the charts' score records on every build.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "chart/chart.h"

constexpr int kMaxChartsPerFolder = 512;  // per song folder, scanned or cached
inline constexpr std::string_view kSongCacheName = "bmsCache.rst";
// Largest cache read: room for 100,000 charts with every text at its full
// width (1,048 bytes each); a larger file is refused and the folder scanned.
inline constexpr size_t kMaxSongCacheBytes = size_t{128} << 20;
// First nine bytes of a cache; the tenth (0x1A when written) is not checked.
inline constexpr std::string_view kSongCacheMagic = "kvo_muzix";
// Chart paths starting with these mark the special entries and charts that
// failed to load; neither is ever written to a cache.
inline constexpr char kSpecialChartMark = '*';
inline constexpr char kFailedChartMark = '?';
inline constexpr std::string_view kRescanChart = "*SCN";
inline constexpr std::string_view kRandomChart = "*RND";

struct SongFolder {
  uint8_t isNew = 0;     // appeared in a rescan and was not in the list before it
  std::string path;      // ending with '/'; empty for the special folder
  std::vector<SongHeader> charts;
  uint8_t chartCursor = 0;  // chart shown for this folder; 0 after every build
  int32_t chartCount = 0;   // valid entries of charts
};

// The list and its size; the last entry is always the special folder (the
// rescan entry "*SCN" and the random entry "*RND"; "ALL JUKEBOX " counts only
// the random one). listValid is set by a build and cleared by FreeSongList.
extern std::vector<SongFolder> songList;
extern int songCount;
extern bool listValid;

// Builds the list for `group`, a jukebox folder of groupList (ending with '/')
// or kAllJukebox, and returns songCount. `rescan` skips the cache. Reads the
// ISORT, MSORT, LISTTYPE, CLEARCHECK and SCOREFOLDER options.
int BuildSongList(bool rescan, std::string_view group);
// Replaces group + "bmsCache.rst" with the folders of `list` (charts whose path
// starts with '*' or '?' left out). Nothing for kAllJukebox; a cache that
// cannot be written is silently not written.
void WriteSongCache(std::string_view group, const std::vector<SongFolder> &list);
// Frees the list: songCount 0, listValid false.
void FreeSongList();

// Threads of the disk scan: 0 (the default) lets the scan choose by the
// machine's cores; 1 scans on the calling thread. The list is the same either way.
extern int songScanThreads;

// ---- the cache file, for the list, the tools and the fuzz target ----

struct SongCacheFile {
  std::string jukebox;              // the folder the cache was made in
  std::vector<SongFolder> folders;  // charts hold only the cached fields
  bool cut = false;  // reading stopped at a folder of more than 512 charts (the rest is ignored)
};
// Reads a cache's bytes without trusting any length or count. Returns false
// (and, when given, what is wrong and at which byte in `error`) when the cache
// is invalid: wrong magic, a string longer than its field, a count larger than
// the bytes that follow, an unknown background kind or early end.
bool ParseSongCache(std::string_view bytes, SongCacheFile &out, std::string *error);
// The cache file of `list` made in `group`, byte for byte as WriteSongCache writes it.
std::string SerializeSongCache(std::string_view group, const std::vector<SongFolder> &list);
