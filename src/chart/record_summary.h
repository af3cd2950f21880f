// The few keys of a score record that the header scan and the song list
// read without building the record's profile.
#pragma once
#include <cstdint>
#include <string_view>

// The few keys of a record that a song list shows.
struct RecordSummary {
  int32_t playCount = 0;        // INFO/PLAYCOUNT, 0 when missing
  int32_t clearCount = 0;       // INFO/CLEARCOUNT, 0 when missing
  bool hasClearCount = false;   // the record has an INFO/CLEARCOUNT key
  bool hasScore = false;        // SCORE/1 is present and not empty
};
// Reads only those keys, in one pass over the file's lines without building
// the profile (about a microsecond for a usual record; no allocation once the
// calling thread's buffer has grown). Keys and sections follow the profile
// reader's rules (first matching section and key, letter case ignored, one
// pair of quotes dropped). Returns false, with a zero summary, when the file
// cannot be read (no record yet). Safe to call from several threads.
bool ReadRecordSummary(std::string_view recordPath, RecordSummary &summary);
// The same on a record's bytes already in memory.
RecordSummary ParseRecordSummary(std::string_view bytes);
