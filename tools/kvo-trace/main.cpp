// kvo-trace: plays charts on the headless backend with the manual clock and
// prints what happened: every judgement, every key or background sound
// started, every change of the application state and the final counts. The
// plain-text trace is stable, so traces kept in the source tree pin the
// game's behaviour; --help documents it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "app/app_state.h"
#include "app/state_machine.h"
#include "audio/audio.h"
#include "chart/chart.h"
#include "course/course.h"
#include "input/input.h"
#include "platform/headless/headless.h"
#include "platform/headless/input_headless.h"
#include "platform/random.h"
#include "platform/text_codec.h"
#include "play/play.h"
#include "settings/option_block.h"
#include "settings/settings.h"
#include "json_text.h"

namespace {

// Runs the game's state machine frame by frame on a hand-moved clock and records what happens.
// main parses the options, lays them over the default settings, binds the lane keys, hooks
// callbacks into playObserver and then steps the state until the play ends. Each callback stamps
// its event with Now and gives Emit a text and a JSON form; both are stored in the shared run, and
// one of the two lists is printed at the end. Event and press times count from run.base, so
// baseKnown has to be cleared between the stages of a course.
const char kHelp[] =
    "Usage: kvo-trace [options] CHART [CHART ...]\n"
    "Plays CHART as the game does, on the headless backend with a manual clock,\n"
    "and prints a plain-text trace of the play. With --course the charts are the\n"
    "stages of one course; otherwise only the first chart is played.\n"
    "\n"
    "Options:\n"
    "  --autoplay        the game's demo play presses and releases every note\n"
    "  --presses FILE    press list, one entry a line: LANE MS press|release\n"
    "                    (MS counted from the stage's first frame; LANE \"cancel\"\n"
    "                    is the cancel key that abandons the play; a line\n"
    "                    \"stage N\" makes the lines after it belong to stage N;\n"
    "                    '#' starts a comment). Without --autoplay or --presses\n"
    "                    nothing is pressed.\n"
    "  --course          play the charts as a course\n"
    "  --play-mode N     0 from the chart (default), 1 single, 2 couple, 3 double,\n"
    "                    4 battle\n"
    "  --game-style N    0 five keys, 1 seven keys (default), 2 from the chart\n"
    "  --gauge-level N   GAUGELEVEL 0-4 (default 1)\n"
    "  --survival        the play ends when the gauge is empty\n"
    "  --modifier N=V    set byte N (0-21) of the play modifiers to V (0-255)\n"
    "  --seed N          seed of the game's random generator (default 1)\n"
    "  --note N          NOTE lane arrangement 0-4 (default 0)\n"
    "  --record-replay   record mode: the play's replay (slot 0, beside the chart)\n"
    "                    is written when the play has ended\n"
    "  --play-replay     replay mode: the chart's replay in slot 0 drives the play\n"
    "  --scroll-mode N   SCROLLMODE 0-4: 0 the speed ladder (default), 1-3 the speed\n"
    "                    from the start, main or highest tempo, 4 constant\n"
    "  --scroll-time MS  SCROLLTIME 100-5000, ms a note is visible (default 1000)\n"
    "  --lane-cover N    LANECOVER 0-900, top cover in thousandths (default 0)\n"
    "  --lane-lift N     LANELIFT 0-900, bottom cover in thousandths (default 0)\n"
    "  --frame-ms N      clock step between frames, 1-100 ms (default 1)\n"
    "  --limit-ms N      stop a stage after N ms (default 900000)\n"
    "  --judge-offset MS JUDGEOFFSET -99 to 99 (default 0): presses are judged MS\n"
    "                    earlier (a replay played back keeps its recorded one)\n"
    "  --display-offset MS DISPLAYOFFSET -99 to 99 (default 0)\n"
    "  --json            the same events as one JSON object\n"
    "  --help            this text\n"
    "\n"
    "Trace (one line each; T is ms from the stage's first frame, POS the chart\n"
    "position in 1024 units per 4/4 measure):\n"
    "  chart FILE                     each chart, by file name\n"
    "  state T POS FROM -> TO         a change of the application state\n"
    "  sound T POS SLOT key|bg        a key sound (lane note) or background sound\n"
    "  judge T POS LANE NAME side S combo C gauge G raw R\n"
    "  mine T POS LANE damage D side S gauge G   a landmine went off (G before\n"
    "                                 the gauge's limits of the tick's end)\n"
    "  end STAGE yell N yell2 N so N fail N faiL N miss N maxcombo N score N\n"
    "      gauge N saved N            per side, when a stage leaves the play\n"
    "Judgement names: YELL YELL2 SO FAIL FaiL MISS and LN-YELL LN-YELL2 LN-FAIL\n"
    "LN-FaiL LN-MISS for long notes. State names: play, play-end, course-play,\n"
    "course-next, course-end, course-fail, ... (numbers for the rest).\n"
    "Exit status: 0 played, 1 a chart could not be read, 2 bad arguments.\n";

// Lanes 0 to 15 take the codes 0x10 to 0x1F, clear of kAnyKey and kCancelKey. A further key has to
// stay outside that range, or pressing it would also play a lane.
constexpr int kLaneKeyBase = 0x10;  // lane n is scan code 0x10 + n
constexpr int kAnyKey = 0x39;     // held while a stage loads: ends a load-error wait
constexpr int kCancelKey = 0x01;
// Below the 0 to 15 that ParsePresses accepts as numbers, so it cannot be mistaken for a real
// lane.
constexpr int kCancelLane = -1;   // a press list's "cancel"

// One entry of the press list. stage counts from 1, lane is 0 to 15 or kCancelLane, and ms counts
// from that stage's run.base, not from the zero of the clock.
struct Press {
  int stage;
  int lane;
  uint32_t ms;
  bool down;
};

// State shared by the callbacks and the frame loop. lines and jsonEvents grow together through
// Emit, so the same index is the same event in both. base has no meaning while baseKnown is false.
struct Run {
  bool json = false;
  std::vector<std::string> lines;       // text trace
  std::vector<std::string> jsonEvents;  // one object each
  uint32_t base = 0;
  bool baseKnown = false;
} run;

// Returns null for a state without a name; StateText then prints the plain number, so such a state
// still shows in the trace.
const char *StateName(int state) {
  switch (state) {
    case kStateBoot: return "boot";
    case kStateTitle: return "title";
    case kStateSongSelect: return "song-select";
    case kStatePlay: return "play";
    case kStatePlayEnd: return "play-end";
    case kStateResult: return "result";
    case kStateEndlessNext: return "endless-next";
    case kStateEndlessPlay: return "endless-play";
    case kStateEndlessEnd: return "endless-end";
    case kStateCourseSelect: return "course-select";
    case kStateCourseStart: return "course-start";
    case kStateCoursePlay: return "course-play";
    case kStateCourseNext: return "course-next";
    case kStateCourseEnd: return "course-end";
    case kStateCourseFail: return "course-fail";
    default: return nullptr;
  }
}

std::string StateText(int state) {
  const char *name = StateName(state);
  return name ? name : std::to_string(state);
}

const char *JudgementName(int j) {
  switch (j) {
    case kYell: return "YELL";
    case kYell2: return "YELL2";
    case kSo: return "SO";
    case kFail: return "FAIL";
    case kFaiL: return "FaiL";
    case kMiss: return "MISS";
    case kLnYell: return "LN-YELL";
    case kLnYell2: return "LN-YELL2";
    case kLnFail: return "LN-FAIL";
    case kLnFaiL: return "LN-FaiL";
    case kLnMiss: return "LN-MISS";
    default: return "?";
  }
}

// The frame loop in main runs as long as this holds; leaving these three states ends the stage.
bool Playing() { return appState == kStatePlay || appState == kStateCoursePlay || appState == kStateEndlessPlay; }

// Times count from the play's first frame, known once the play runs.
void NoteBase() {
  // The base is taken once per stage and then stays fixed until main clears baseKnown.
  // checkTickStart is read only in phase 2, so anything traced earlier has no base yet.
  if (!run.baseKnown && runningPlay.phase == 2) {
    run.base = runningPlay.checkTickStart;
    run.baseKnown = true;
  }
}

uint32_t Now() {
  NoteBase();
  // Events before the base is known are stamped 0. Afterwards a clock of 100250 with a base of
  // 100200 gives 50.
  return run.baseKnown ? HeadlessClockNow() - run.base : 0;
}

std::string Quote(std::string_view s) {
  return JsonString(s);
}

void Emit(const std::string &text, const std::string &json) {
  run.lines.push_back(text);
  run.jsonEvents.push_back(json);
}

// Installed as playObserver.judgement. The values of the two sides lie in neighbouring slots, so
// side, 0 or 1, is added to the slot of the first side.
void OnJudgement(int side, int lane, int judgement, const PlayStats &stats) {
  const uint32_t t = Now();
  const uint32_t pos = runningPlay.playPosition;
  const int32_t combo = stats[kStatCombo + side], gauge = stats[kStatGauge + side], raw = stats[kStatRaw + side];
  char line[200];
  std::snprintf(line, sizeof line, "judge %u %u %d %s side %d combo %d gauge %d raw %d", t, pos, lane,
                JudgementName(judgement), side, combo, gauge, raw);
  char json[300];
  std::snprintf(json, sizeof json,
                "{\"event\": \"judge\", \"t\": %u, \"pos\": %u, \"lane\": %d, \"judgement\": %d, \"name\": \"%s\", "
                "\"side\": %d, \"combo\": %d, \"gauge\": %d, \"raw\": %d}",
                t, pos, lane, judgement, JudgementName(judgement), side, combo, gauge, raw);
  Emit(line, json);
}

void OnSound(int slot, int isKey) {
  const uint32_t t = Now();
  const uint32_t pos = runningPlay.playPosition;
  char line[100];
  std::snprintf(line, sizeof line, "sound %u %u %d %s", t, pos, slot, isKey ? "key" : "bg");
  char json[160];
  std::snprintf(json, sizeof json, "{\"event\": \"sound\", \"t\": %u, \"pos\": %u, \"slot\": %d, \"key\": %s}", t, pos,
                slot, isKey ? "true" : "false");
  Emit(line, json);
}

void OnMine(int side, int lane, int32_t damage, const PlayStats &stats) {
  const uint32_t t = Now();
  const uint32_t pos = runningPlay.playPosition;
  const int32_t gauge = stats[kStatGauge + side];
  char line[160];
  std::snprintf(line, sizeof line, "mine %u %u %d damage %d side %d gauge %d", t, pos, lane, damage, side, gauge);
  char json[240];
  std::snprintf(json, sizeof json,
                "{\"event\": \"mine\", \"t\": %u, \"pos\": %u, \"lane\": %d, \"damage\": %d, \"side\": %d, "
                "\"gauge\": %d}",
                t, pos, lane, damage, side, gauge);
  Emit(line, json);
}

// Called by StepState and not through playObserver. The text form carries names but the JSON form
// the raw state numbers, so a change in StateName alters only the text trace.
void OnState(int from, int to) {
  const uint32_t t = Now();
  const uint32_t pos = runningPlay.playPosition;
  char line[120];
  std::snprintf(line, sizeof line, "state %u %u %s -> %s", t, pos, StateText(from).c_str(), StateText(to).c_str());
  char json[200];
  std::snprintf(json, sizeof json, "{\"event\": \"state\", \"t\": %u, \"pos\": %u, \"from\": %d, \"to\": %d}", t, pos,
                from, to);
  Emit(line, json);
}

void OnChart(const std::string &path) {
  // Without a slash find_last_of returns npos, and npos + 1 wraps to 0, so the whole path is taken
  // as the name. Dropping the directories keeps the trace the same wherever the charts lie.
  const std::string name = path.substr(path.find_last_of('/') + 1);
  Emit("chart " + PrintableText(name), "{\"event\": \"chart\", \"file\": " + Quote(name) + "}");
}

void OnStageEnd(int stage) {
  for (int side = 0; side < 2; ++side) {
    // The odd modes, 1 single and 3 double, have one side and get one line; the even modes get a
    // line for each of the two sides.
    if (side == 1 && options.playMode % 2 == 1) break;
    // The counts, combo, score and gauge are picked by side, but kStatSaveAllowed is a single
    // slot, so both lines of a stage show the same saved value.
    const PlayStats &s = playStats;
    auto count = [&](int j) { return s[StatCountSlot(j, side)]; };
    char line[300];
    std::snprintf(line, sizeof line,
                  "end %d side %d yell %d yell2 %d so %d fail %d faiL %d miss %d maxcombo %d score %d gauge %d "
                  "saved %d",
                  stage, side, count(kYell), count(kYell2), count(kSo), count(kFail), count(kFaiL), count(kMiss),
                  s[kStatMaxCombo + side], PlayScore(s, side), s[kStatGauge + side], s[kStatSaveAllowed]);
    char json[400];
    std::snprintf(json, sizeof json,
                  "{\"event\": \"end\", \"stage\": %d, \"side\": %d, \"counts\": [%d, %d, %d, %d, %d, %d], "
                  "\"maxCombo\": %d, \"score\": %d, \"gauge\": %d, \"saved\": %d}",
                  stage, side, count(kYell), count(kYell2), count(kSo), count(kFail), count(kFaiL), count(kMiss),
                  s[kStatMaxCombo + side], PlayScore(s, side), s[kStatGauge + side], s[kStatSaveAllowed]);
    Emit(line, json);
  }
}

// The wall clock follows the manual clock, as on a machine whose timer is
// honest (the play's clock check compares the two).
void SyncWallClock() {
  // Splits the manual clock into a time of day counted from 12:00: the starting value 100000 gives
  // 12:01:40.000. The hour runs from 12 to 23 and then returns to 12, so the date never has to
  // change.
  const uint32_t ms = HeadlessClockNow();
  LocalTime t{2026, 1, 1, 4, 12, 0, 0, 0};
  t.milliseconds = static_cast<int>(ms % 1000);
  t.second = static_cast<int>(ms / 1000 % 60);
  t.minute = static_cast<int>(ms / 60000 % 60);
  t.hour = 12 + static_cast<int>(ms / 3600000 % 12);
  HeadlessSetLocalTime(t);
}

// One application frame: the state's action, with the load-error wait ended
// by a key held while a stage starts.
void StepState(bool starting) {
  // Only the states before and after the action are compared, so a state that is entered and left
  // within one action leaves no line.
  const int8_t before = appState;
  if (starting) HeadlessKeyDown(kAnyKey);
  RunStateAction(appState);
  if (starting) HeadlessKeyUp(kAnyKey);
  if (appState != before) OnState(before, appState);
}

// Under stage 1, the line "3 250 press" becomes lane 3, 250 ms, down. The first malformed line
// makes the result false, and out may by then hold the entries before it.
bool ParsePresses(const std::string &path, std::vector<Press> &out) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  int stage = 1;
  while (std::getline(in, line)) {
    const size_t hash = line.find('#');
    // The comment is cut off before the words are read, so a line with nothing else has no first
    // word and is skipped like an empty one.
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string first;
    if (!(words >> first)) continue;
    if (first == "stage") {
      if (!(words >> stage) || stage < 1) return false;
      continue;
    }
    Press p{stage, 0, 0, true};
    std::string what;
    char *end = nullptr;
    // strtol stops at the first character that is not part of the number, and the check on end
    // then refuses text such as "3x". It would refuse "cancel" too, which is why that word is
    // tested first.
    long lane = std::strtol(first.c_str(), &end, 10);
    if (first == "cancel") lane = kCancelLane;
    else if (*end != '\0' || lane < 0 || lane > 15) return false;
    // Held in 64 bits so that the range test comes before the narrowing to uint32_t; a negative or
    // too large time is refused instead of wrapping round.
    long long ms = -1;
    if ( !(words >> ms) || ms < 0 || ms > 0xFFFFFFFFLL || !(words >> what))
      return false;
    if (what != "press" && what != "release") return false;
    p.lane = static_cast<int>(lane);
    p.ms = static_cast<uint32_t>(ms);
    p.down = what == "press";
    out.push_back(p);
  }
  // main walks the list with one index that only moves forward, so the order has to be stage
  // first, then time. The sort is stable to keep the file's order at equal times: a release
  // written before a press of the same millisecond stays before it.
  std::stable_sort(out.begin(), out.end(),
                   [](const Press &a, const Press &b) { return a.stage != b.stage ? a.stage < b.stage : a.ms < b.ms; });
  return true;
}

bool ParseInt(const char *text, long lo, long hi, int &out) {
  char *end = nullptr;
  const long v = std::strtol(text, &end, 10);
  // Empty text leaves end at the terminator just as a complete number does, so it needs a test of
  // its own. On failure out keeps its old value, which lets callers preset a default.
  if (!text[0] || *end != '\0' || v < lo || v > hi) return false;
  out = static_cast<int>(v);
  return true;
}

int Usage(const char *message) {
  std::fprintf(stderr, "kvo-trace: %s (see --help)\n", message);
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<std::string> charts;
  std::vector<std::pair<int, int>> modifiers;
  std::string pressFile;
  bool autoplay = false, course = false, survival = false, recordReplay = false, playReplay = false;
  int note = 0;
  int playMode = 0, gameStyle = 1, gaugeLevel = 1, seed = 1, frameMs = 1, limitMs = 900000;
  int scrollModeArg = kScrollLadder, scrollTimeArg = kScrollTimeDefaultMs, coverArg = 0, liftArg = 0;
  int judgeOffset = 0, displayOffset = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the next argument and moves i past it, so the loop does not see the value again as an
    // option or a chart. A missing, malformed or out-of-range value gives false, and the caller
    // then prints the allowed range.
    auto value = [&](int lo, int hi, int &out) {
      if (i + 1 >= argc || !ParseInt(argv[++i], lo, hi, out)) return false;
      return true;
    };
    if (a == "--help") {
      std::fputs(kHelp, stdout);
      return 0;
    } else if (a == "--autoplay") {
      autoplay = true;
    } else if (a == "--presses") {
      if (i + 1 >= argc) return Usage("--presses needs a file");
      pressFile = argv[++i];
    } else if (a == "--course") {
      course = true;
    } else if (a == "--record-replay") {
      recordReplay = true;
    } else if (a == "--play-replay") {
      playReplay = true;
    } else if (a == "--note") {
      if (!value(0, 4, note)) return Usage("--note takes 0 to 4");
    } else if (a == "--survival") {
      survival = true;
    } else if (a == "--json") {
      run.json = true;
    } else if (a == "--play-mode") {
      if (!value(0, 4, playMode)) return Usage("--play-mode takes 0 to 4");
    } else if (a == "--game-style") {
      if (!value(0, 2, gameStyle)) return Usage("--game-style takes 0 to 2");
    } else if (a == "--gauge-level") {
      if (!value(0, 4, gaugeLevel)) return Usage("--gauge-level takes 0 to 4");
    } else if (a == "--modifier") {
      // A missing argument becomes an empty string, which has no '=' and so fails the same test as
      // a malformed one. "3=12" splits into byte 3 and value 12.
      const std::string assignment = i + 1 < argc ? argv[++i] : "";
      const size_t eq = assignment.find('=');
      int byte = 0, v = 0;
      if (eq == std::string::npos || !ParseInt(assignment.substr(0, eq).c_str(), 0, 21, byte) ||
          !ParseInt(assignment.substr(eq + 1).c_str(), 0, 255, v))
        return Usage("--modifier takes N=V with N 0-21 and V 0-255");
      modifiers.emplace_back(byte, v);
    } else if (a == "--seed") {
      if (!value(0, 0x7FFFFFFF, seed)) return Usage("--seed takes a number");
    } else if (a == "--scroll-mode") {
      if (!value(0, kScrollModeHighest, scrollModeArg)) return Usage("--scroll-mode takes 0 to 4");
    } else if (a == "--scroll-time") {
      if (!value(kScrollTimeMinMs, kScrollTimeMaxMs, scrollTimeArg)) return Usage("--scroll-time takes 100 to 5000");
    } else if (a == "--lane-cover") {
      if (!value(0, kLaneCoverMax, coverArg)) return Usage("--lane-cover takes 0 to 900");
    } else if (a == "--lane-lift") {
      if (!value(0, kLaneCoverMax, liftArg)) return Usage("--lane-lift takes 0 to 900");
    } else if (a == "--frame-ms") {
      if (!value(1, 100, frameMs)) return Usage("--frame-ms takes 1 to 100");
    } else if (a == "--limit-ms") {
      if (!value(1, 0x7FFFFFFF, limitMs)) return Usage("--limit-ms takes a positive number");
    } else if (a == "--judge-offset") {
      if (!value(-99, 99, judgeOffset)) return Usage("--judge-offset takes -99 to 99");
    } else if (a == "--display-offset") {
      if (!value(-99, 99, displayOffset)) return Usage("--display-offset takes -99 to 99");
    } else if (!a.empty() && a[0] == '-') {
      return Usage(("unknown option " + a).c_str());
    } else {
      charts.push_back(a);
    }
  }
  if (charts.empty()) return Usage("no chart given");
  if (autoplay && !pressFile.empty()) return Usage("--autoplay and --presses exclude each other");
  // All three set the same replay mode byte further down, so at most one may be given. The bools
  // add up as 0 or 1 each.
  if (recordReplay + playReplay + autoplay > 1) return Usage("--autoplay, --record-replay and --play-replay exclude each other");
  if ((recordReplay || playReplay) && course) return Usage("replays are traced for single charts only");
  // The charts after the first are dropped before any file is scanned, so outside a course an
  // unreadable one among them does no harm.
  if (!course) charts.resize(1);
  std::vector<Press> presses;
  if (!pressFile.empty() && !ParsePresses(pressFile, presses)) {
    std::fprintf(stderr, "kvo-trace: cannot read the press list %s\n", pressFile.c_str());
    return 2;
  }

  // The game's defaults (no settings file), then what the options ask for.
  ReadSettings("");
  options.gameStyle = static_cast<int8_t>(gameStyle);
  options.keyStyle = options.gameStyle;
  options.playMode = static_cast<int8_t>(playMode);
  options.gaugeLevel = static_cast<int8_t>(gaugeLevel);
  options.survival = survival ? 1 : 0;
  options.autoScratch = 0;
  options.bgaStyle = 0;
  options.movie = 0;
  // Applied in command-line order, so the last --modifier for a byte wins. The replay mode options
  // are stored after this loop and therefore override a --modifier for kReplayModeByte.
  for (const auto &[byte, v] : modifiers) playModifiers.bytes[byte] = static_cast<uint8_t>(v);
  if (autoplay) playModifiers.bytes[kReplayModeByte] = kReplayDemo;
  if (recordReplay) playModifiers.bytes[kReplayModeByte] = kReplayRecord;
  if (playReplay) playModifiers.bytes[kReplayModeByte] = kReplayPlayBack;
  options.note = static_cast<int8_t>(note);
  scrollMode = scrollModeArg;
  scrollTimeMs = scrollTimeArg;
  laneCoverTop = coverArg;
  // The two covers share one limit, and the top cover takes its part first: with the 900 named in
  // the help, a cover of 700 and a lift of 400 leave 200 for the bottom.
  laneCoverBottom = std::min(liftArg, kLaneCoverMax - coverArg);
  judgeOffsetMs = judgeOffset;
  displayOffsetMs = displayOffset;
  appActive = true;
  HeadlessSetClockReadStep(0);
  // Start of the time line. The wall clock is set from it at once, so the two agree before
  // anything in the game can compare them.
  HeadlessSetClock(100000);
  SyncWallClock();
  SeedGameRandom(static_cast<uint32_t>(seed));
  HeadlessResetInput();
  ResetInputState();
  if (!OpenInput()) {
    std::fprintf(stderr, "kvo-trace: the headless input did not open\n");
    return 1;
  }
  // Every binding is cleared first, so that no default binding also answers to a key pressed here.
  // The loop relies on the sixteen lane actions following P1Scratch in lane order: lane 5 gets
  // code 0x15.
  for (ActionBindings &b : actionBindings) b = ActionBindings{};
  for (int lane = 0; lane < 16; ++lane) actionBindings[P1Scratch + lane].codes[0] = kLaneKeyBase + lane;
  actionBindings[CursorCancel].codes[0] = kCancelKey;
  if (OpenSoundDevice(44100, 16, 2) != 1) {
    std::fprintf(stderr, "kvo-trace: the headless sound output did not open\n");
    return 1;
  }
  keySoundVolume = backgroundSoundVolume = 0;
  // The callbacks are in place before the first StepState, so events from the start of the stage
  // are traced as well.
  playObserver.judgement = OnJudgement;
  playObserver.sound = OnSound;
  playObserver.mine = OnMine;

  for (const std::string &path : charts) {
    SongHeader header{};
    ScanHeader(path, header, nullptr);
    // An unreadable file shows only in the title that ScanHeader fills in; 10 is the length of the
    // compared text. Every chart is scanned before the play starts, so a bad later stage of a
    // course ends the run with status 1 before anything is played.
    if (std::strncmp(header.title.data(), "LOAD FAIL:", 10) == 0) {
      std::fprintf(stderr, "kvo-trace: cannot read %s\n", path.c_str());
      return 1;
    }
    OnChart(path);
    // Added in command-line order, which gives the order of the stages.
    if (course) currentCourse.charts.push_back(header);
  }

  // The way into the play: a direct play as from the command line, or the
  // course start after the course select.
  if (course) {
    currentCourse.fileName.clear();
    appState = kStateCourseStart;
  } else {
    chartPath = charts[0];
    directPlay = true;
    appState = kStateSongSelect;
  }
  StepState(true);
  // This one step has to lead from the start state into a playing one; it is not repeated.
  if (!Playing()) {
    std::fprintf(stderr, "kvo-trace: the play did not start\n");
    return 1;
  }

  size_t next = 0;  // first press not yet applied
  int stage = 1;
  // --limit-ms counts from here, before the first frame, and not from run.base, which becomes
  // known only once the play runs.
  uint32_t stageStart = HeadlessClockNow();
  for (;;) {
    while (Playing()) {
      // The clock moves before the state's action, so each frame runs at its new time, and the
      // wall clock has to follow before the action can read both.
      HeadlessAdvanceClock(static_cast<uint32_t>(frameMs));
      SyncWallClock();
      // Presses wait for the base, not for the first trace line: a chart
      // whose first event is a note has none before it.
      NoteBase();
      if (run.baseKnown) {
        // The list is sorted, so the loop can stop at the first entry that lies ahead or belongs
        // to another stage. If frames fall at 16 and 32 ms, a press at 20 is handed over in the
        // second one but keeps the time base + 20.
        const uint32_t t = HeadlessClockNow() - run.base;
        // Each press happens at its own moment, whatever the frame length:
        // the headless keyboard applies it with that timestamp at its read.
        for (; next < presses.size() && presses[next].stage == stage && presses[next].ms <= t; ++next) {
          const int key = presses[next].lane == kCancelLane ? kCancelKey : kLaneKeyBase + presses[next].lane;
          HeadlessScheduleKey(run.base + static_cast<uint32_t>(presses[next].ms), key, presses[next].down);
        }
      }
      StepState(false);
      // This break leaves appState in a playing state. The counts are still traced below, and the
      // test for kStateCourseNext then ends the run instead of starting another stage.
      if (HeadlessClockNow() - stageStart > static_cast<uint32_t>(limitMs)) break;
    }
    // Has to come before the next stage is started, while playStats still holds the stage just
    // finished.
    OnStageEnd(stage);
    if (appState != kStateCourseNext) break;
    // The next stage starts from the course-next state, with every lane up.
    for (int lane = 0; lane < 16; ++lane) HeadlessKeyUp(kLaneKeyBase + lane);
    while (next < presses.size() && presses[next].stage <= stage) ++next;
    // By now next has passed the entries the finished stage never reached. Left in place, one of
    // them would block all later presses, since the frame loop stops at an entry of another stage.
    ++stage;
    // Makes NoteBase take the first frame of the new stage, so that trace times and press times
    // both start from 0 again.
    run.baseKnown = false;
    stageStart = HeadlessClockNow();
    StepState(true);
    if (!Playing()) break;
  }

  // Record mode: the play's end writes the replay (without a trace line, so
  // the recorded trace and the replayed one compare line for line).
  if (recordReplay && appState == kStatePlayEnd) RunStateAction(appState);

  if (run.json) {
    std::string out = "{\"events\": [";
    for (size_t i = 0; i < run.jsonEvents.size(); ++i) {
      if (i) out += ", ";
      out += run.jsonEvents[i];
    }
    out += "]}\n";
    std::fputs(out.c_str(), stdout);
  } else {
    for (const std::string &line : run.lines) std::printf("%s\n", line.c_str());
  }
  // The callbacks are removed before the teardown, so nothing that happens while closing and
  // freeing can still reach the trace, which is already printed.
  playObserver = PlayObserver{};
  CloseSoundDevice();
  CloseInput();
  FreeCurrentChart();
  FreeCourseCharts();
  return 0;
}
