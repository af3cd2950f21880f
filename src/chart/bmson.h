// The bmson charts inside the chart module: the header scan and the loader
// that the format-neutral entry points (ScanHeaderBytes, LoadChartBytes)
// call for a .bmson path.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "chart/chart.h"

// Fills the format's own header fields (texts, tempo, level, rank, lanes,
// measure count, long notes) and `extra`; the caller adds the path and score
// record fields. A file that cannot be played gets a "LOAD FAIL" title when
// it cannot be read, and its reason in extra->refused either way.
void ScanBmsonHeader(std::string_view bytes, SongHeader &header, ChartExtra *extra);

// The header scan's defaults, and its last step for every format: the path
// fields, the score record's path, play count and has-score flag. Defined
// with the BMS header scan.
void HeaderDefaults(SongHeader &header, ChartExtra *extra);
void FinishHeaderFields(std::string_view path, SongHeader &header, std::string_view scoreFolder,
                        int32_t *clearCount);

// The whole chart; null with `why` set for a file that cannot be read or a
// mode kvo has no lanes for. The header's path fields are filled by the
// caller's header scan first.
std::unique_ptr<Chart> LoadBmsonChart(std::string_view path, std::string_view bytes, bool full,
                                      const ChartOptions &opts, ChartRandom random, std::string &why);
