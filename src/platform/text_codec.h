// Chart texts are bytes as the file has them (mostly Shift-JIS, some EUC-KR or
// UTF-8). They are converted only to be shown or to find files.
#pragma once
#include <string>
#include <string_view>

bool IsValidUtf8(std::string_view bytes);
// UTF-8 for display: the bytes as they are when valid UTF-8, else converted
// from CP932, else from EUC-KR, else with invalid bytes replaced by '?'.
std::string DisplayUtf8(std::string_view bytes);
// Text for people (standard error, logs, tool listings): DisplayUtf8 of the
// bytes with every control character (C0, DEL and C1, so no terminal escape
// sequence survives) shown as '?' and a tab as a space.
std::string PrintableText(std::string_view bytes);
// Appends `text` as a JSON string: quotes and backslashes escaped, and every
// control character (C0, DEL and the C1 range U+0080 to U+009F) written as
// \u00XX, so a listing printed to a terminal cannot drive it.
void AppendJsonString(std::string &out, std::string_view text);
// Conversion from CP932 alone; empty when the bytes are not valid CP932.
std::string Cp932ToUtf8(std::string_view bytes);
std::string EucKrToUtf8(std::string_view bytes);
