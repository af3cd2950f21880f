// Conversion of chart texts to UTF-8 through the C library's iconv.
#include "platform/text_codec.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace {

// Converts the whole of `bytes` from `charset`; empty when any byte sequence
// is not valid in it (or the charset is unknown).
enum Charset { kCp932, kKorean, kCharsets };

std::string Convert(Charset charset, std::string_view bytes) {
  if (bytes.empty()) return {};
  // Korean texts are read as CP949, the superset of EUC-KR that Korean
  // Windows writes; EUC-KR bytes read the same in it.
  static const char *const kNames[kCharsets] = {"CP932", "CP949"};
  // One descriptor per charset and thread, reset before each use, closed
  // when the thread ends.
  struct Descriptors {
    iconv_t cd[kCharsets] = {reinterpret_cast<iconv_t>(-1), reinterpret_cast<iconv_t>(-1)};
    ~Descriptors() {
      for (iconv_t d : cd)
        if (d != reinterpret_cast<iconv_t>(-1)) iconv_close(d);
    }
  };
  thread_local Descriptors descriptors;
  iconv_t &cd = descriptors.cd[charset];
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    cd = iconv_open("UTF-8", kNames[charset]);
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  }
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string out(bytes.size() * 4 + 16, '\0');
  char *in = const_cast<char *>(bytes.data());
  size_t inLeft = bytes.size();
  char *dst = out.data();
  size_t outLeft = out.size();
  while (inLeft > 0) {
    if (iconv(cd, &in, &inLeft, &dst, &outLeft) == static_cast<size_t>(-1)) {
      if (errno == E2BIG) {
        size_t used = static_cast<size_t>(dst - out.data());
        out.resize(out.size() * 2);
        dst = out.data() + used;
        outLeft = out.size() - used;
        continue;
      }
      return {};  // EILSEQ or EINVAL: not text of this charset
    }
  }
  out.resize(static_cast<size_t>(dst - out.data()));
  return out;
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
  size_t i = 0, n = bytes.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    size_t len;
    uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      unsigned char cc = static_cast<unsigned char>(bytes[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values beyond U+10FFFF are not UTF-8.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

std::string Cp932ToUtf8(std::string_view bytes) { return Convert(kCp932, bytes); }

std::string EucKrToUtf8(std::string_view bytes) { return Convert(kKorean, bytes); }

std::string DisplayUtf8(std::string_view bytes) {
  if (IsValidUtf8(bytes)) return std::string(bytes);
  std::string s = Cp932ToUtf8(bytes);
  if (!s.empty()) return s;
  s = EucKrToUtf8(bytes);
  if (!s.empty()) return s;
  // Keep the valid UTF-8 runs, one '?' for each byte that is not.
  std::string out;
  size_t i = 0;
  while (i < bytes.size()) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    if (i + len <= bytes.size() && IsValidUtf8(bytes.substr(i, len))) {
      out.append(bytes.substr(i, len));
      i += len;
    } else {
      out += '?';
      ++i;
    }
  }
  return out;
}

namespace {
// True when text[i] starts a C1 control in UTF-8 (0xC2 0x80 to 0xC2 0x9F).
bool C1At(std::string_view text, size_t i) {
  if (static_cast<unsigned char>(text[i]) != 0xC2 || i + 1 >= text.size()) return false;
  const unsigned char next = static_cast<unsigned char>(text[i + 1]);
  return next >= 0x80 && next < 0xA0;
}
}  // namespace

std::string PrintableText(std::string_view bytes) {
  const std::string utf8 = DisplayUtf8(bytes);
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c == '\t') {
      out += ' ';
    } else if (c < 0x20 || c == 0x7F) {
      out += '?';
    } else if (C1At(utf8, i)) {
      out += '?';  // U+0080 to U+009F, the C1 controls (0x9B starts a CSI)
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

void AppendJsonString(std::string &out, std::string_view text) {
  out += '"';
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    unsigned escaped = 0x100;  // none
    if (C1At(text, i))
      escaped = static_cast<unsigned char>(text[++i]);
    else if (c < 0x20 || c == 0x7F)
      escaped = c;
    if (escaped != 0x100) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", escaped);
      out += buf;
    } else {
      if (c == '"' || c == '\\') out += '\\';
      out += static_cast<char>(c);
    }
  }
  out += '"';
}
