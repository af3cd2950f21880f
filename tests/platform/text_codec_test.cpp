// Chart texts are shown as UTF-8: valid UTF-8 as it is, else CP932, else
// EUC-KR, else with each invalid byte shown as '?'.
#include "platform/text_codec.h"

#include <gtest/gtest.h>

#include <thread>

TEST(TextCodec, RecognisesUtf8) {
  struct Case {
    const char *bytes;
    bool valid;
  } cases[] = {
      {"plain ascii", true},       {"\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88", true},  // テスト
      {"\xF0\x9F\x8E\xB5", true},                                                   // a four-byte character
      {"\xC0\x80", false},                                                          // overlong NUL
      {"\xE0\x80\xAF", false},                                                      // overlong slash
      {"\xED\xA0\x80", false},                                                      // a surrogate
      {"\xE3\x83", false},                                                          // cut short
      {"\xF5\x80\x80\x80", false},                                                  // beyond U+10FFFF
      {"\x83\x65\x83\x58", false},                                                  // Shift-JIS
  };
  for (const Case &c : cases) EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.bytes;
}

TEST(TextCodec, ConvertsCp932AndEucKr) {
  EXPECT_EQ(Cp932ToUtf8("\x83\x65\x83\x58\x83\x67"), "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88");
  // A Windows extension of Shift-JIS: the circled one.
  EXPECT_EQ(Cp932ToUtf8("\x87\x40"), "\xE2\x91\xA0");
  EXPECT_EQ(Cp932ToUtf8("a\x81"), "");                                     // a lead byte without its trail
  EXPECT_EQ(EucKrToUtf8("\xC7\xD1\xB1\xDB"), "\xED\x95\x9C\xEA\xB8\x80");  // 한글
  EXPECT_EQ(EucKrToUtf8("\xFF\xFF"), "");
  EXPECT_EQ(EucKrToUtf8("\x81\x41"), "\xEA\xB0\x82");  // 갂, beyond EUC-KR proper
}

TEST(TextCodec, DisplayTriesEachEncodingInTurn) {
  EXPECT_EQ(DisplayUtf8("\xE9\x9F\xB3 ok"), "\xE9\x9F\xB3 ok");
  EXPECT_EQ(DisplayUtf8("\x89\xB9"), "\xE9\x9F\xB3");  // 音 from CP932
  // Not CP932 (FE is no trail byte there) but EUC-KR.
  EXPECT_EQ(DisplayUtf8("\xC7\xD1\xB0\xFE"), "\xED\x95\x9C\xEA\xB4\x86");
  EXPECT_EQ(DisplayUtf8("a\xFF\xFF"
                        "b\xE9\x9F\xB3"),
            "a??b\xE9\x9F\xB3");
  EXPECT_EQ(DisplayUtf8(""), "");
}

TEST(TextCodec, ConvertsOnOtherThreads) {
  // Each thread has its own converters, released when it ends (the leak
  // checker of the sanitizer build sees any that are not).
  std::string a, b;
  std::thread t1([&] { a = Cp932ToUtf8("\x89\xB9"); });
  std::thread t2([&] { b = EucKrToUtf8("\xC7\xD1"); });
  t1.join();
  t2.join();
  EXPECT_EQ(a, "\xE9\x9F\xB3");
  EXPECT_EQ(b, "\xED\x95\x9C");
}

// Texts for people and for JSON listings: no control character of any range
// survives, in whatever encoding the chart wrote it, and the rest is kept.
TEST(TextCodec, ControlCharactersNeverReachATerminal) {
  struct Case {
    std::string bytes, printable, json;
  };
  const Case cases[] = {
      {"plain", "plain", "\"plain\""},
      // An OSC title change and a screen clear, as a #TITLE may hold them.
      {"\x1b]0;owned\x07\x1b[2J", "?]0;owned??[2J", "\"\\u001b]0;owned\\u0007\\u001b[2J\""},
      {"a\tb\r\nc\x7f", "a b??c?", "\"a\\u0009b\\u000d\\u000ac\\u007f\""},
      // C1 controls in UTF-8 (U+009B is a one-character CSI); U+00A0 is kept.
      {"x\xc2\x9b" "2J\xc2\x85\xc2\xa0", "x?2J?\xc2\xa0", "\"x\\u009b2J\\u0085\xc2\xa0\""},
      // Shift-JIS with an escape: converted, and the escape still replaced.
      {"\x89\xb9\x1b[m", "\xe9\x9f\xb3?[m", "\"\xe9\x9f\xb3\\u001b[m\""},
      {"q\"\\", "q\"\\", "\"q\\\"\\\\\""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(PrintableText(c.bytes), c.printable);
    EXPECT_TRUE(IsValidUtf8(PrintableText(c.bytes)));
    std::string json;
    AppendJsonString(json, DisplayUtf8(c.bytes));
    EXPECT_EQ(json, c.json);
  }
}
