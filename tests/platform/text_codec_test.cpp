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
