// Builds the song list of a jukebox folder: from its cache when valid, else by
// scanning its song folders (on a pool of threads for large folders), then the
// score counts, the sort orders, the flat list type and the special folder.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <new>
#include <set>
#include <thread>

#include "chart/chart_text.h"
#include "library/library.h"
#include "library/song_list.h"
#include "platform/files.h"
#include "platform/text_codec.h"
#include "platform/window.h"
#include "records/records.h"
#include "settings/option_block.h"

std::vector<SongFolder> songList;
int songCount = 0;
bool listValid = false;
int songScanThreads = 0;

namespace {

using chart_text::CopyText;

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

bool IsChartName(std::string_view name) { return IsChartFileName(name); }

// ---- score records (the three keys the list shows) ----

struct ListRecord {
  int32_t playCount = 0;
  int32_t clearCount = 0;
  bool hasScore = false;  // a clear, or a first ranking entry
};

ListRecord ReadListRecord(const std::string &recordPath) {
  RecordSummary summary;
  ReadRecordSummary(recordPath, summary);
  return ListRecord{summary.playCount, summary.clearCount, summary.clearCount > 0 || summary.hasScore};
}

// A chart read from the cache: the record path and the counts made again.
void DeriveScoreFields(SongHeader &h) {
  std::string record = ChartRecordPath(std::string_view(h.filePath.data()));
  // Cut to its field it would name another file: no record then.
  if (record.size() >= h.scorePath.size()) record.clear();
  CopyText(h.scorePath, record);
  if (options.clearCheck) {
    h.playCount = 0;
    h.clearCount = 0;
    h.hasScore = 0;
    return;
  }
  ListRecord r = ReadListRecord(record);
  h.playCount = r.playCount;
  h.clearCount = r.clearCount;
  h.hasScore = r.hasScore ? 1 : 0;
}

// ---- sort orders ----

template <size_t N>
int CompareText(const std::array<char, N> &a, const std::array<char, N> &b) {
  for (size_t i = 0; i < N; ++i) {
    auto x = static_cast<unsigned char>(Lower(a[i]));
    auto y = static_cast<unsigned char>(Lower(b[i]));
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
  return 0;
}

// Tempo truncated to an integer; values no integer holds count as 0.
uint32_t TempoKey(float bpm) {
  if (!(bpm > -2147483648.0f && bpm < 2147483648.0f)) return 0;
  return static_cast<uint32_t>(static_cast<int32_t>(bpm));
}

uint32_t LevelKey(int8_t level) { return level == 0 ? 999999u : static_cast<uint32_t>(static_cast<int32_t>(level)); }

// -1, 0, 1 for the key of sort option s (s mod 6: 1 title, 2 genre, 3 artist,
// 4 tempo, 5 level, 0 none).
int CompareHeaders(const SongHeader &a, const SongHeader &b, int key) {
  switch (key) {
    case 1:
      return CompareText(a.title, b.title);
    case 2:
      return CompareText(a.genre, b.genre);
    case 3:
      return CompareText(a.artist, b.artist);
    case 4: {
      uint32_t x = TempoKey(a.bpm), y = TempoKey(b.bpm);
      return x < y ? -1 : (x > y ? 1 : 0);
    }
    case 5: {
      uint32_t x = LevelKey(a.playLevel), y = LevelKey(b.playLevel);
      return x < y ? -1 : (x > y ? 1 : 0);
    }
    default:
      return 0;
  }
}

// Keys by s mod 6; ascending below 6, descending from 6. Equal keys keep their order.
void SortCharts(SongFolder &folder, int s) {
  if (s == 0) return;
  int key = ((s % 6) + 6) % 6;
  if (key == 0) return;
  bool descending = s >= 6;
  auto end = folder.charts.begin() + std::min<ptrdiff_t>(folder.chartCount, static_cast<ptrdiff_t>(folder.charts.size()));
  std::stable_sort(folder.charts.begin(), end, [&](const SongHeader &a, const SongHeader &b) {
    int c = CompareHeaders(a, b, key);
    return descending ? c > 0 : c < 0;
  });
}

void SortFolders(std::vector<SongFolder> &list, int s) {
  if (s == 0) return;
  int key = ((s % 6) + 6) % 6;
  if (key == 0) return;
  bool descending = s >= 6;
  std::stable_sort(list.begin(), list.end(), [&](const SongFolder &a, const SongFolder &b) {
    if (a.chartCount <= 0 || b.chartCount <= 0) return false;
    int c = CompareHeaders(a.charts[0], b.charts[0], key);
    return descending ? c > 0 : c < 0;
  });
}

// ---- reading a jukebox folder ----

std::string Folder(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

// Appends the folders of J's cache when it is valid and made in `jukebox`.
bool ReadCache(const std::string &folder, std::string_view jukebox, std::vector<SongFolder> &list) {
  std::string bytes, why;
  const std::string path = folder + std::string(kSongCacheName);
  if (!ReadWholeFile(path, bytes, kMaxSongCacheBytes, &why)) {
    if (why == "too large")
      std::fprintf(stderr, "kvo: the song cache %s is larger than %zu MB; the folder is scanned\n",
                   PrintableText(path).c_str(), kMaxSongCacheBytes >> 20);
    return false;
  }
  SongCacheFile cache;
  if (!ParseSongCache(bytes, cache, nullptr)) return false;
  if (!EqualNoCase(cache.jukebox, jukebox)) return false;
  // An edited cache could name any folder of the machine (which a move would
  // then move): every folder lies below the jukebox and every chart in its
  // folder, or the cache is not used and the jukebox is scanned again.
  const std::string box = Folder(NormalPath(folder));
  for (const SongFolder &f : cache.folders) {
    const std::string path = Folder(NormalPath(f.path));
    if (path.size() <= box.size() || path.compare(0, box.size(), box) != 0) return false;
    for (int32_t i = 0; i < f.chartCount; ++i) {
      const std::string chart = NormalPath(f.charts[static_cast<size_t>(i)].filePath.data());
      if (chart.size() <= path.size() || chart.compare(0, path.size(), path) != 0) return false;
    }
  }
  for (SongFolder &f : cache.folders) {
    for (int32_t i = 0; i < f.chartCount; ++i) DeriveScoreFields(f.charts[static_cast<size_t>(i)]);
    SortCharts(f, options.groupSort);
    list.push_back(std::move(f));
  }
  return true;
}

// False for a chart kvo cannot play (a bmson mode without lanes): it is
// left out of the list, with one line on standard error.
bool ScanOne(const std::string &path, SongHeader &h) {
  int32_t clears = 0;
  ChartExtra extra;
  ScanHeader(path, h, &extra, &clears);
  if (!extra.refused.empty()) {
    std::fprintf(stderr, "kvo: %s is left out of the song list: %s\n", path.c_str(), extra.refused.c_str());
    return false;
  }
  // A chart that cannot be read keeps its path beside its "LOAD FAIL" title,
  // so the list (and its cache) can still name it.
  if (h.filePath[0] == '\0') {
    CopyText(h.filePath, path);
    CopyText(h.scorePath, ChartRecordPath(path));
  }
  // The clear count is the list's own; a clear also counts as a score, as for
  // a cached chart.
  h.clearCount = clears;
  if (clears > 0) h.hasScore = 1;
  return true;
}

// One song folder: its first 512 charts in listing order, each scanned and
// then sorted by ISORT. Leaves chartCount 0 for a folder without charts.
void ScanFolder(SongFolder &f) {
  std::vector<std::string> charts;
  for (const DirEntry &e : ListDirectory(f.path, "*.BM*")) {
    if (e.isDirectory || !IsChartName(e.name)) continue;
    charts.push_back(f.path + e.name);
    if (charts.size() == static_cast<size_t>(kMaxChartsPerFolder)) break;
  }
  f.charts.resize(charts.size());
  size_t kept = 0;
  for (size_t c = 0; c < charts.size(); ++c)
    if (ScanOne(charts[c], f.charts[kept])) ++kept;
  f.charts.resize(kept);
  f.chartCount = static_cast<int32_t>(kept);
  SortCharts(f, options.groupSort);
}

// Scans every folder; with more than one thread each takes the next folder in
// turn, and since each writes only its own folder the list's order is the same
// whatever the threads do.
void ScanFolders(std::vector<SongFolder> &folders) {
  unsigned threads = songScanThreads > 0 ? static_cast<unsigned>(songScanThreads)
                                         : std::min(8u, std::max(1u, std::thread::hardware_concurrency()));
  if (folders.size() < 16) threads = 1;
  if (threads <= 1) {
    for (SongFolder &f : folders) ScanFolder(f);
    return;
  }
  std::atomic<size_t> next{0};
  std::atomic<bool> outOfMemory{false};
  auto work = [&] {
    try {
      for (size_t i; (i = next.fetch_add(1)) < folders.size();) ScanFolder(folders[i]);
    } catch (const std::bad_alloc &) {
      outOfMemory = true;
      next = folders.size();
    }
  };
  std::vector<std::thread> pool;
  for (unsigned i = 1; i < threads; ++i) pool.emplace_back(work);
  work();
  for (std::thread &t : pool) t.join();
  if (outOfMemory) throw std::bad_alloc();
}

// The real folder a path names, so that links to one folder (and links back
// up the tree) list it once.
std::string RealFolder(const std::string &path) {
  std::error_code ec;
  std::filesystem::path real = std::filesystem::canonical(path, ec);
  return ec ? path : real.string();
}

// Appends J's song folders: J itself and each sub-folder of J, in listing
// order; folders without charts are left out, and a folder reached twice
// (through links) counts once, where it is listed first.
void ScanJukebox(const std::string &jukebox, std::vector<SongFolder> &list) {
  std::vector<SongFolder> folders(1);
  folders[0].path = jukebox;
  std::string realJukebox = RealFolder(jukebox);
  if (realJukebox.back() != '/') realJukebox += '/';
  std::set<std::string> seen{realJukebox};
  for (const DirEntry &e : ListDirectory(jukebox, "*.*")) {
    if (!e.isDirectory) continue;
    std::string path = jukebox + e.name + "/";
    std::error_code ec;
    // Only links need resolving; a plain folder's real path follows from J's.
    std::string real = std::filesystem::is_symlink(jukebox + e.name, ec) ? RealFolder(path) + "/" : realJukebox + e.name + "/";
    if (!seen.insert(real).second) continue;
    folders.emplace_back();
    folders.back().path = std::move(path);
  }
  ScanFolders(folders);
  for (SongFolder &f : folders)
    if (f.chartCount > 0) list.push_back(std::move(f));
}

SongFolder SpecialFolder(bool allJukebox) {
  SongFolder f;
  f.charts.resize(4);
  for (SongHeader &h : f.charts) {
    h = SongHeader{};
    h.player = 1;
  }
  SongHeader &rescan = f.charts[allJukebox ? 1 : 0];
  CopyText(rescan.filePath, kRescanChart);
  CopyText(rescan.title, "Refresh BMS/BME data");
  SongHeader &random = f.charts[allJukebox ? 0 : 1];
  CopyText(random.filePath, kRandomChart);
  CopyText(random.title, "Random Selection");
  f.chartCount = allJukebox ? 1 : 2;
  return f;
}

// Marks folders of `fresh` not found in `old` as new (each old entry matches
// once); none when the old list had no song folder.
void MarkNewFolders(std::vector<SongFolder> &fresh, const std::vector<SongFolder> &old) {
  std::vector<const SongFolder *> unmatched;
  for (const SongFolder &f : old)
    if (!f.path.empty()) unmatched.push_back(&f);
  bool oldEmpty = unmatched.empty();
  for (SongFolder &f : fresh) {
    f.isNew = 0;
    if (oldEmpty) continue;
    auto it = std::find_if(unmatched.begin(), unmatched.end(),
                           [&](const SongFolder *o) { return o && EqualNoCase(o->path, f.path); });
    if (it == unmatched.end()) {
      f.isNew = 1;
    } else {
      *it = nullptr;
    }
  }
}

std::vector<SongFolder> Flatten(std::vector<SongFolder> &list) {
  std::vector<SongFolder> flat;
  for (SongFolder &f : list) {
    for (int32_t i = 0; i < f.chartCount; ++i) {
      SongFolder one;
      one.isNew = f.isNew;
      one.path = f.path;
      one.charts.push_back(f.charts[static_cast<size_t>(i)]);
      one.chartCount = 1;
      flat.push_back(std::move(one));
    }
  }
  return flat;
}

int Build(bool rescan, std::string_view group) {
  bool all = group == kAllJukebox;
  std::vector<std::string> jukeboxes;
  if (all) {
    for (size_t i = 0; i + 1 < groupList.size(); ++i) jukeboxes.push_back(groupList[i]);
  } else {
    jukeboxes.emplace_back(group);
  }
  // A single folder built with rescan keeps its old list until the new one is
  // complete, for the new-folder marks.
  if (all || !rescan) FreeSongList();
  std::vector<SongFolder> list;
  for (const std::string &jukebox : jukeboxes) {
    bool cacheRead = !rescan && ReadCache(jukebox, all ? std::string_view(jukebox) : group, list);
    if (cacheRead && !list.empty()) continue;
    if (all) {
      ScanJukebox(jukebox, list);
    } else {
      list.clear();
      ScanJukebox(jukebox, list);
      WriteSongCache(group, list);
      MarkNewFolders(list, songList);
    }
  }
  if (options.listType == 1) list = Flatten(list);
  SortFolders(list, options.musicSort);
  list.push_back(SpecialFolder(all));
  songList = std::move(list);
  songCount = static_cast<int>(songList.size());
  listValid = true;
  return songCount;
}

}  // namespace

int BuildSongList(bool rescan, std::string_view group) {
  try {
    return Build(rescan, group);
  } catch (const std::bad_alloc &) {
    FreeSongList();
    RaiseFatal(0, "Memory Allocation Error");
    return 0;
  }
}

void FreeSongList() {
  std::vector<SongFolder>().swap(songList);
  songCount = 0;
  listValid = false;
}
