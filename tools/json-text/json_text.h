// A text as a JSON string for the tools' output.
#pragma once
#include <string>
#include <string_view>

// `utf8` quoted as a JSON string: bytes that are not UTF-8 become U+FFFD, and
// every control character (C0, DEL and C1) is written as a \u escape, so the
// output shown in a terminal can never move the cursor or retitle it.
std::string JsonString(std::string_view utf8);
