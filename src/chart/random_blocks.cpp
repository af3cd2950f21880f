// Random and switch blocks, nested to any depth up to kMaxDepth, read the
// way chart authors write them: #ENDRANDOM may be left out (a #RANDOM right
// after another one replaces its value, and an #ENDIF closes a random
// opened inside its branch), and a #CASE falls through to the next one until
// a #SKIP.
#include "chart/random_blocks.h"

#include "chart/chart_text.h"

using namespace chart_text;

namespace chart_blocks {

namespace {

struct Name {
  std::string_view text;
  Command command;
};
constexpr Name kNames[] = {
    {"RANDOM", Command::Random},       {"SETRANDOM", Command::SetRandom}, {"IF", Command::If},
    {"ELSEIF", Command::ElseIf},       {"ELSE", Command::Else},           {"ENDIF", Command::EndIf},
    {"ENDRANDOM", Command::EndRandom}, {"SWITCH", Command::Switch},       {"SETSWITCH", Command::SetSwitch},
    {"CASE", Command::Case},           {"SKIP", Command::Skip},           {"DEF", Command::Def},
    {"ENDSW", Command::EndSwitch},
};

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

Command CommandOf(std::string_view line, std::string_view &argument) {
  if (line.size() < 3 || line[0] != '#') return Command::None;
  switch (Upper(line[1])) {
    case 'C':
    case 'D':
    case 'E':
    case 'I':
    case 'R':
    case 'S':
      break;
    default:
      return Command::None;
  }
  size_t end = 1;
  while (end < line.size() && IsLetter(line[end])) ++end;
  // The command is a whole word: "#IFX 1" or "#CASE1" is none.
  if (end < line.size() && !IsBlank(line[end])) return Command::None;
  const std::string_view word = line.substr(1, end - 1);
  for (const Name &n : kNames) {
    if (!EqualsNoCase(word, n.text)) continue;
    size_t at = end;
    while (at < line.size() && IsBlank(line[at])) ++at;
    argument = line.substr(at);
    return n.command;
  }
  return Command::None;
}

int32_t Blocks::Draw(std::string_view argument, bool set, int32_t kept) {
  const int32_t n = ParseInt(argument);
  if (set) return n;
  // #RANDOM 0 (or no number) draws nothing: the value before it stays.
  if (n == 0) return kept;
  const uint32_t range = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
  return static_cast<int32_t>(random_.Next() % range + 1u);
}

bool Blocks::PopTo(Kind kind) {
  size_t k = stack_.size();
  while (k > 0 && stack_[k - 1].kind != kind) --k;
  if (k == 0) return false;
  stack_.resize(k);
  return true;
}

bool Blocks::Push(const Frame &frame) {
  if (excess_ > 0 || stack_.size() >= kMaxDepth) {
    ++excess_;
    return false;
  }
  stack_.push_back(frame);
  return true;
}

Notice Blocks::Apply(Command command, std::string_view argument) {
  Notice notice = Notice::None;
  // Past the depth bound only the opening and closing of #IF and #SWITCH
  // blocks count, so the blocks around them end where they should.
  if (excess_ > 0) {
    switch (command) {
      case Command::If:
      case Command::Switch:
      case Command::SetSwitch:
        ++excess_;
        break;
      case Command::EndIf:
      case Command::EndSwitch:
        --excess_;
        break;
      default:
        break;
    }
    Refresh();
    return Notice::None;
  }
  const bool reading = reading_;
  switch (command) {
    case Command::None:
      break;
    case Command::Random:
    case Command::SetRandom: {
      const bool set = command == Command::SetRandom;
      if (!stack_.empty() && stack_.back().kind == Kind::Random) {
        Frame &f = stack_.back();  // the next random of the same level
        if (f.outer) f.value = Draw(argument, set, f.value);
      } else if (!Push({Kind::Random, reading, true, false, false, reading ? Draw(argument, set, 0) : 0})) {
        notice = Notice::TooDeep;
      }
      break;
    }
    case Command::If: {
      int32_t value = 0;
      bool found = false;
      for (size_t k = stack_.size(); k-- > 0 && !found;)
        if (stack_[k].kind == Kind::Random) value = stack_[k].value, found = true;
      if (!found) notice = Notice::IfWithoutRandom;
      const bool own = found && value == ParseInt(argument);
      if (!Push({Kind::If, reading, own, own, false, value})) notice = Notice::TooDeep;
      break;
    }
    case Command::ElseIf:
    case Command::Else: {
      if (!PopTo(Kind::If)) {
        notice = Notice::Unmatched;
        break;
      }
      Frame &f = stack_.back();
      f.own = !f.taken && (command == Command::Else || f.value == ParseInt(argument));
      f.taken = f.taken || f.own;
      break;
    }
    case Command::EndIf:
      if (PopTo(Kind::If))
        stack_.pop_back();
      else
        notice = Notice::Unmatched;
      break;
    case Command::EndRandom:
      if (PopTo(Kind::Random))
        stack_.pop_back();
      else
        notice = Notice::Unmatched;
      break;
    case Command::Switch:
    case Command::SetSwitch: {
      const int32_t value = reading ? Draw(argument, command == Command::SetSwitch, 0) : 0;
      // Nothing before the first #CASE is read.
      if (!Push({Kind::Switch, reading, false, false, false, value})) notice = Notice::TooDeep;
      break;
    }
    case Command::Case:
    case Command::Skip:
    case Command::Def: {
      if (!PopTo(Kind::Switch)) {
        notice = Notice::Unmatched;
        break;
      }
      Frame &f = stack_.back();
      if (f.done) break;
      if (command == Command::Case) {
        // A case being read goes on into the next one.
        if (!f.own && f.value == ParseInt(argument)) f.own = f.taken = true;
      } else if (command == Command::Def) {
        f.own = f.taken = true;
      } else if (f.own) {
        f.own = false;
        f.done = true;
      }
      break;
    }
    case Command::EndSwitch:
      if (PopTo(Kind::Switch))
        stack_.pop_back();
      else
        notice = Notice::Unmatched;
      break;
  }
  Refresh();
  return notice;
}

}  // namespace chart_blocks
