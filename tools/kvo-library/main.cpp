// kvo-library: the song list of a jukebox folder exactly as the game builds
// it (its cache read and written as the game would), or the fields of one
// song cache file, as JSON. For players who want to see why a chart is
// missing, and for checks.
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_state.h"
#include "library/library.h"
#include "library/song_list.h"
#include "platform/files.h"
#include "platform/text_codec.h"
#include "settings/option_block.h"
#include "settings/settings.h"
#include "json_text.h"

namespace {

const char kHelp[] =
    "Usage: kvo-library --list FOLDER [options]\n"
    "       kvo-library --cache FILE\n"
    "\n"
    "--list FOLDER builds the song list of the jukebox folder FOLDER (a folder whose\n"
    "sub-folders hold charts) as the game does: from FOLDER/bmsCache.rst when it is\n"
    "valid, else by reading every chart, which writes the cache as the game would.\n"
    "FOLDER is taken as its full path without links, as the game finds it.\n"
    "  --rescan        read the charts even when the cache is valid (and rewrite it)\n"
    "  --isort N       order of the charts in a song folder (ISORT): 0 none, 1 title,\n"
    "                  2 genre, 3 artist, 4 tempo, 5 level (0 last); 6-11 the same\n"
    "                  keys descending\n"
    "  --msort N       order of the song folders by their first chart (MSORT), as --isort\n"
    "  --listtype N    0 song folders (default), 1 one entry for every chart\n"
    "  --clearcheck N  1 shows no play and clear counts for charts read from the cache\n"
    "  --settings FILE take the options above and SCOREFOLDER from a kvo.ini first;\n"
    "                  its folder is the program folder (for SCORE_FILES/)\n"
    "Output: {\"jukebox\": FOLDER, \"songCount\": entries with the special one,\n"
    "  \"folders\": [{\"path\", \"new\", \"charts\": [{\"path\", \"title\", \"artist\", \"genre\",\n"
    "    \"level\", \"rank\", \"bpm\", \"player\", \"sevenKey\", \"backgroundKind\",\n"
    "    \"playCount\", \"clearCount\", \"hasScore\"}, ...]}, ...],\n"
    "  \"special\": [chart paths of the special entry: \"*SCN\", \"*RND\"]}\n"
    "  The special folder is the last list entry and not among \"folders\". rank is\n"
    "  #RANK + 1; backgroundKind 0 none, 1 picture channels, 2 layer channel.\n"
    "\n"
    "--cache FILE reads a bmsCache.rst file and prints\n"
    "  {\"valid\": true, \"tenthByte\", \"jukebox\", \"cut\", \"folders\": [{\"path\", \"charts\":\n"
    "    [{\"path\", \"title\", \"artist\", \"genre\", \"level\", \"rank\", \"bpm\", \"player\",\n"
    "    \"sevenKey\", \"backgroundKind\"}, ...]}, ...]}\n"
    "  (cut: reading stopped at a folder of more than 512 charts, as the game does),\n"
    "  or {\"valid\": false, \"error\": what is wrong and at which byte}.\n"
    "\n"
    "Texts are UTF-8: chart bytes that are not valid UTF-8 are converted from CP932,\n"
    "else from EUC-KR (the files keep the chart's own bytes).\n"
    "Exit status: 0 done, 1 the folder or cache cannot be read or the cache is\n"
    "invalid, 2 bad arguments.\n";

void Json(std::string &out, std::string_view bytes) {
  out += JsonString(DisplayUtf8(bytes));
}

template <size_t N>
void JsonText(std::string &out, const std::array<char, N> &field) {
  Json(out, std::string_view(field.data(), strnlen(field.data(), N)));
}

void Bpm(std::string &out, float v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
  out += buf;
}

void Chart(std::string &out, const SongHeader &h, bool counts) {
  out += "{\"path\": ";
  JsonText(out, h.filePath);
  out += ", \"title\": ";
  JsonText(out, h.title);
  out += ", \"artist\": ";
  JsonText(out, h.artist);
  out += ", \"genre\": ";
  JsonText(out, h.genre);
  out += ", \"level\": " + std::to_string(h.playLevel);
  out += ", \"rank\": " + std::to_string(h.rank);
  out += ", \"bpm\": ";
  Bpm(out, h.bpm);
  out += ", \"player\": " + std::to_string(h.player);
  out += ", \"sevenKey\": " + std::to_string(h.sevenKey);
  out += ", \"backgroundKind\": " + std::to_string(h.pictureLayers);
  if (counts) {
    out += ", \"playCount\": " + std::to_string(h.playCount);
    out += ", \"clearCount\": " + std::to_string(h.clearCount);
    out += ", \"hasScore\": " + std::to_string(h.hasScore);
  }
  out += '}';
}

void Folder(std::string &out, const SongFolder &f, bool counts) {
  out += "    {\"path\": ";
  Json(out, f.path);
  if (counts) out += ", \"new\": " + std::to_string(f.isNew);
  out += ", \"charts\": [";
  for (int32_t i = 0; i < f.chartCount && static_cast<size_t>(i) < f.charts.size(); ++i) {
    out += i ? ",\n      " : "\n      ";
    Chart(out, f.charts[static_cast<size_t>(i)], counts);
  }
  out += "]}";
}

bool Number(const char *text, int &value) {
  char *end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < -128 || v > 127) return false;
  value = static_cast<int>(v);
  return true;
}

int Usage(const char *message) {
  std::fprintf(stderr, "kvo-library: %s (see --help)\n", message);
  return 2;
}

int ShowCache(const std::string &path) {
  std::string bytes;
  std::string out;
  std::string why;
  if (!ReadWholeFile(path, bytes, kMaxSongCacheBytes, &why)) {
    std::fprintf(stderr, "kvo-library: cannot read %s (%s)\n", PrintableText(path).c_str(),
                 why == "too large" ? "larger than a song cache can be" : why.c_str());
    return 1;
  }
  SongCacheFile cache;
  std::string error;
  if (!ParseSongCache(bytes, cache, &error)) {
    out = "{\"valid\": false, \"error\": ";
    Json(out, error);
    out += "}\n";
    std::fputs(out.c_str(), stdout);
    return 1;
  }
  out = "{\"valid\": true, \"tenthByte\": " + std::to_string(static_cast<uint8_t>(bytes[9])) + ", \"jukebox\": ";
  Json(out, cache.jukebox);
  out += std::string(", \"cut\": ") + (cache.cut ? "true" : "false") + ",\n  \"folders\": [";
  for (size_t i = 0; i < cache.folders.size(); ++i) {
    out += i ? ",\n" : "\n";
    Folder(out, cache.folders[i], false);
  }
  out += "]}\n";
  std::fputs(out.c_str(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  std::string listFolder, cacheFile, settings;
  bool rescan = false;
  int isort = INT_MIN, msort = INT_MIN, listtype = INT_MIN, clearcheck = INT_MIN;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    auto value = [&](const char *&v) {
      if (i + 1 >= argc) return false;
      v = argv[++i];
      return true;
    };
    const char *v = nullptr;
    if (a == "--help" || a == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    } else if (a == "--rescan") {
      rescan = true;
    } else if (a == "--list" || a == "--cache" || a == "--settings") {
      if (!value(v)) return Usage("missing value");
      (a == "--list" ? listFolder : a == "--cache" ? cacheFile : settings) = v;
    } else if (a == "--isort" || a == "--msort" || a == "--listtype" || a == "--clearcheck") {
      int n;
      if (!value(v) || !Number(v, n)) return Usage("expected a number from -128 to 127");
      (a == "--isort" ? isort : a == "--msort" ? msort : a == "--listtype" ? listtype : clearcheck) = n;
    } else {
      return Usage("unknown argument");
    }
  }
  if (listFolder.empty() == cacheFile.empty()) return Usage("give one of --list FOLDER and --cache FILE");
  if (!cacheFile.empty()) return ShowCache(cacheFile);

  char *real = realpath(listFolder.c_str(), nullptr);
  if (!real || !DirectoryExists(real)) {
    std::free(real);
    std::fprintf(stderr, "kvo-library: %s is no folder\n", listFolder.c_str());
    return 1;
  }
  std::string jukebox = real;
  std::free(real);
  if (jukebox.back() != '/') jukebox += '/';

  if (settings.empty()) ReadSettings("");  // the defaults
  if (!settings.empty()) {
    std::string full = settings;
    if (char *r = realpath(settings.c_str(), nullptr)) {
      full = r;
      std::free(r);
    }
    programFolder = full.substr(0, full.rfind('/') + 1);
    settingsPath = full;
    if (!ReadSettings(full)) {
      std::fprintf(stderr, "kvo-library: cannot read %s\n", settings.c_str());
      return 1;
    }
  } else {
    programFolder = CurrentDirectory();
  }
  scoreFolder = programFolder + "SCORE_FILES/";
  if (isort != INT_MIN) options.groupSort = static_cast<int8_t>(isort);
  if (msort != INT_MIN) options.musicSort = static_cast<int8_t>(msort);
  if (listtype != INT_MIN) options.listType = static_cast<int8_t>(listtype);
  if (clearcheck != INT_MIN) options.clearCheck = static_cast<int8_t>(clearcheck);

  groupList = {jukebox, std::string(kAllJukebox)};
  groupCount = 2;
  BuildSongList(rescan, jukebox);
  std::string out = "{\"jukebox\": ";
  Json(out, jukebox);
  out += ", \"songCount\": " + std::to_string(songCount) + ",\n  \"folders\": [";
  for (int i = 0; i + 1 < songCount; ++i) {
    out += i ? ",\n" : "\n";
    Folder(out, songList[static_cast<size_t>(i)], true);
  }
  out += "],\n  \"special\": [";
  const SongFolder &special = songList.back();
  for (int32_t i = 0; i < special.chartCount; ++i) {
    if (i) out += ", ";
    JsonText(out, special.charts[static_cast<size_t>(i)].filePath);
  }
  out += "]}\n";
  std::fputs(out.c_str(), stdout);
  FreeSongList();
  return 0;
}
