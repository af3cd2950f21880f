#include "json_text.h"

#include <cstdio>

#include <nlohmann/json.hpp>

std::string JsonString(std::string_view utf8) {
  // The library escapes C0 only; its output is valid UTF-8, so DEL is the
  // byte 0x7F and a C1 control is 0xC2 followed by 0x80-0x9F (0xC2 is always
  // a lead byte there, never a continuation).
  const std::string dumped =
      nlohmann::json(std::string(utf8)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string out;
  out.reserve(dumped.size());
  char escape[8];
  for (size_t i = 0; i < dumped.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(dumped[i]);
    unsigned code = 0x100;  // none
    if (c == 0x7F) {
      code = c;
    } else if (c == 0xC2 && i + 1 < dumped.size()) {
      const unsigned char next = static_cast<unsigned char>(dumped[i + 1]);
      if (next >= 0x80 && next <= 0x9F) {
        code = next;
        ++i;
      }
    }
    if (code == 0x100) {
      out += static_cast<char>(c);
      continue;
    }
    std::snprintf(escape, sizeof escape, "\\u%04x", code);
    out += escape;
  }
  return out;
}
