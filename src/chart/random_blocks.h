// Random and switch blocks: which lines of a chart are read. The parser and
// the header scan both walk the lines through one of these, so they take the
// same branches for the same draws.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "chart/chart.h"

namespace chart_blocks {

enum class Command : uint8_t {
  None,
  Random,     // #RANDOM n: draw 1 .. n
  SetRandom,  // #SETRANDOM n: take n
  If,
  ElseIf,
  Else,
  EndIf,
  EndRandom,
  Switch,     // #SWITCH n: draw 1 .. n
  SetSwitch,  // #SETSWITCH n
  Case,       // taken when it matches, and falls through to the next #CASE
  Skip,       // leaves the switch
  Def,        // taken when no case was
  EndSwitch,  // #ENDSW
};

// The block command of a line that starts with '#' (None for any other
// line), with its argument after the blanks that follow the command.
Command CommandOf(std::string_view line, std::string_view &argument);

// What applying a command noticed, for the parser's warnings.
enum class Notice : uint8_t { None, IfWithoutRandom, Unmatched, TooDeep };

// Blocks nest this deep; a chart that opens more reads nothing inside them.
constexpr size_t kMaxDepth = 64;

class Blocks {
 public:
  // `random` draws #RANDOM and #SWITCH values; each drawn value is
  // draw % n + 1. Blocks inside a branch not taken draw nothing.
  explicit Blocks(ChartRandom random) : random_(random) {}
  Notice Apply(Command command, std::string_view argument);
  // The line in hand is read: every block around it takes it.
  bool Reading() const { return reading_; }

 private:
  enum class Kind : uint8_t { Random, If, Switch };
  struct Frame {
    Kind kind;
    bool outer;  // the lines around the block are read
    bool own;    // this block takes the lines in hand
    bool taken;  // If: a branch was taken; Switch: a case matched (or #DEF)
    bool done;   // Switch: a #SKIP left it
    int32_t value;
  };
  int32_t Draw(std::string_view argument, bool set, int32_t kept);
  // Pops the frames above the innermost one of `kind`; false when there is none.
  bool PopTo(Kind kind);
  bool Push(const Frame &frame);
  void Refresh() {
    reading_ = excess_ == 0 && (stack_.empty() || (stack_.back().outer && stack_.back().own));
  }

  ChartRandom random_;
  std::vector<Frame> stack_;
  size_t excess_ = 0;  // blocks opened past kMaxDepth and not yet closed
  bool reading_ = true;
};

}  // namespace chart_blocks
