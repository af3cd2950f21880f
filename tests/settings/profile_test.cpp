// Profile files read like the system's own: sections and keys without letter
// case, the first match counts, values trimmed and unquoted, texts cut to
// size - 3, numbers read as decimals; writes change only their own line.
#include "platform/profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "platform/files.h"

namespace {

class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kvo_profile_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = std::string(tmpl) + "/";
    path = dir + "p.ini";
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
  void Put(const std::string &text) { std::ofstream(path, std::ios::binary) << text; }
  std::string Get() {
    std::string s;
    ReadWholeFile(path, s);
    return s;
  }
  std::string dir, path;
};

}  // namespace

TEST_F(ProfileTest, ReadsTextValues) {
  Put("\xEF\xBB\xBF"
      "orphan=1\r\n"
      "[Main]\r\n"
      "  Key  =  spaced value  \r\n"
      "key=second\r\n"
      "Quoted=\"q v\"\r\n"
      "Single='s'\r\n"
      "Half=\"open\r\n"
      "bare\r\n"
      "Empty=\r\n"
      "Long=abcdefghij\r\n"
      "[ other ]\r\n"
      "key=other\r\n"
      "[MAIN]\r\n"
      "key=late\r\n"
      "Extra=found\r\n");
  struct Case {
    const char *section, *key;
    size_t size;
    const char *expected;
  } cases[] = {
      {"main", "KEY", 256, "spaced value"},  // first key of the first section
      {"MAIN", "quoted", 256, "q v"},
      {"Main", "single", 256, "s"},
      {"Main", "half", 256, "\"open"},
      {"Main", "bare", 256, ""},
      {"Main", "empty", 256, ""},
      {"Main", "long", 8, "abcde"},  // size - 3 characters
      {"Main", "long", 3, ""},
      {"Main", "extra", 256, ""},  // only the first [MAIN] is searched
      {"OTHER", "key", 256, "other"},
      {"Main", "orphan", 256, ""},
      {"Missing", "key", 256, ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ReadProfileText(c.section, c.key, path, c.size), c.expected) << c.section << "/" << c.key;
  EXPECT_EQ(ReadProfileText("Main", "key", dir + "none.ini", 256), "");
}

TEST_F(ProfileTest, ReadsIntegers) {
  Put("[n]\na=12abc\nb= -7\nc=abc\nd=99999999999\ne=-99999999999\nf=000000000000000000000000000000012\n"
      "g=+5\nh=0000000000000000000000000000001\n");
  struct Case {
    const char *key;
    int32_t expected;
  } cases[] = {{"a", 12},        {"b", -7},        {"c", 0},
               {"d", INT32_MAX}, {"e", INT32_MIN}, {"f", 0},  // the 12 lies beyond the 31 characters read
               {"g", 5},         {"h", 1},         {"missing", 0}};
  for (const Case &c : cases) EXPECT_EQ(ReadProfileInt("n", c.key, path), c.expected) << c.key;
}

TEST_F(ProfileTest, WritesKeepEveryOtherLine) {
  Put("; comment\n[A]\nx=1\nY = 2\n\n[B]\nz=3\n");
  ASSERT_TRUE(WriteProfileInt("a", "y", 20, path));                // replaced in place
  ASSERT_TRUE(WriteProfileText("A", "new", "v", path));            // after the last key of A
  ASSERT_TRUE(WriteProfileText("C", "k", "w", path));              // a new section at the end
  ASSERT_TRUE(WriteProfileText("b", "z", "line\r\nbreak", path));  // cannot add lines
  EXPECT_EQ(Get(), "; comment\n[A]\nx=1\ny=20\nnew=v\n\n[B]\nz=linebreak\n\n[C]\nk=w\n");
  ASSERT_TRUE(DeleteProfileKey("A", "X", path));
  ASSERT_TRUE(DeleteProfileKey("A", "missing", path));
  ASSERT_TRUE(DeleteProfileKey("none", "x", dir + "none.ini"));
  EXPECT_FALSE(FileExists(dir + "none.ini"));
  EXPECT_EQ(Get(), "; comment\n[A]\ny=20\nnew=v\n\n[B]\nz=linebreak\n\n[C]\nk=w\n");
  EXPECT_EQ(ReadProfileInt("A", "Y", path), 20);
}

TEST_F(ProfileTest, NamesThatCouldBreakTheFileAreCleaned) {
  ASSERT_TRUE(WriteProfileText("S]x", "[k=1", "v", path));
  EXPECT_EQ(Get(), "[Sx]\nk1=v\n");
  EXPECT_EQ(ReadProfileText("Sx", "k1", path, 256), "v");
}

TEST_F(ProfileTest, KeepsLineEndingsAndCreatesFiles) {
  ASSERT_TRUE(WriteProfileText("S", "k", "v", path));
  EXPECT_EQ(Get(), "[S]\nk=v\n");
  Put("[S]\r\nk=v\r\n");
  ASSERT_TRUE(WriteProfileText("S", "j", "w", path));
  EXPECT_EQ(Get(), "[S]\r\nk=v\r\nj=w\r\n");
  EXPECT_FALSE(WriteProfileText("S", "k", "v", dir + "missing/p.ini"));
}

TEST_F(ProfileTest, SeesEveryChangeOfTheFile) {
  // Same size, same second: a reader that trusted the time stamp would miss it.
  for (int i = 0; i < 20; ++i) {
    Put("[S]\nk=" + std::to_string(i % 10) + "\n");
    ASSERT_EQ(ReadProfileInt("S", "k", path), i % 10);
  }
}

TEST(ProfileDocument, WritesOutTheSameWayTwice) {
  // The last one came from the fuzzer: a line ending in two CRs.
  const char *texts[] = {"",         "[a]\nb=c\n", "no newline at end",
                         "\r\n\r\n", "x\ny\r\n",   "orphan[=0\nED1=1.0\r\r\n1=33\r\n"};
  for (const char *t : texts) {
    std::string once = SerializeProfile(ParseProfile(t));
    EXPECT_EQ(SerializeProfile(ParseProfile(once)), once) << t;
  }
  EXPECT_EQ(SerializeProfile(ParseProfile("[a]\nb=c\n")), "[a]\nb=c\n");
  EXPECT_EQ(SerializeProfile(ParseProfile("\xEF\xBB\xBF[a]\r\n")), "\xEF\xBB\xBF[a]\r\n");
  std::string v;
  EXPECT_TRUE(ProfileGet(ParseProfile("[a]\r\nb=c\r\r\n"), "A", "B", v));
  EXPECT_EQ(v, "c");
}
