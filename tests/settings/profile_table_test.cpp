// The indexed profile reads and changes a file as the line-scanning profile
// document does: the same values for every key after the same changes, and
// the same lines in the same order (blank lines aside, which may sit on
// either side of a deleted line).
#include "platform/profile_table.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/profile.h"

namespace {

std::string WithoutBlankLines(const std::string &text) {
  std::string out, line;
  for (char c : text) {
    if (c != '\n') {
      line += c;
      continue;
    }
    if (line.find_first_not_of(" \t\r") != std::string::npos) out += line + "\n";
    line.clear();
  }
  return out + line;
}

const std::vector<std::string> kSections = {"INFO", "info ", "SCORE", "ERROR", "Other", "[x", "new]"};
const std::vector<std::string> kKeys = {"1", "2", " 2", "11", "PLAYCOUNT", "playcount", "a=b", "[k", "", "x y"};
const std::vector<std::string> kValues = {"", "v", " padded ", "\"quoted\"", "line\nbreak", "a=b", "'q'"};

void ExpectSameReads(const ProfileDocument &doc, const ProfileTable &table) {
  for (const std::string &s : kSections)
    for (const std::string &k : kKeys) {
      std::string a, b;
      const bool inDoc = ProfileGet(doc, s, k, a), inTable = table.Get(s, k, b);
      EXPECT_EQ(inDoc, inTable) << "[" << s << "] " << k;
      EXPECT_EQ(a, b) << "[" << s << "] " << k;
      EXPECT_EQ(table.Has(s, k), inDoc);
    }
}

}  // namespace

TEST(ProfileTable, ReadsAsTheProfileDoes) {
  const std::string texts[] = {
      "",
      "\xEF\xBB\xBF"
      "orphan=1\r\n[INFO]\r\nPLAYCOUNT = 4 \r\n\r\n[SCORE]\r\n1=a\r\n",
      "[INFO]\nPLAYCOUNT=1\nplaycount=2\n[ info ]\nPLAYCOUNT=3\n[SCORE]\n 2 = 'q' \n\n\n[ERROR]\n1=x",
      "no section\n[SCORE\n1=open bracket\n[]\n=empty key\n",
  };
  for (const std::string &text : texts) {
    SCOPED_TRACE(text);
    const ProfileDocument doc = ParseProfile(text);
    const ProfileTable table(text);
    ExpectSameReads(doc, table);
    EXPECT_EQ(table.Serialize(), SerializeProfile(doc));
  }
}

// Random runs of sets and deletes from several starting files, compared
// after every step.
TEST(ProfileTable, ChangesAsTheProfileDoes) {
  const std::string starts[] = {
      "",
      "[INFO]\nPLAYCOUNT=1\n\n[SCORE]\n1=a\n2=b\n2=dup\n\n",
      "x=1\r\n[ERROR]\r\n11=old\r\n[INFO]\r\nBEMUSICID=abc\r\n",
  };
  std::mt19937 random(7);
  for (const std::string &start : starts) {
    ProfileDocument doc = ParseProfile(start);
    ProfileTable table(start);
    for (int step = 0; step < 400; ++step) {
      const std::string &s = kSections[random() % kSections.size()];
      const std::string &k = kKeys[random() % kKeys.size()];
      if (random() % 3 == 0) {
        ProfileDelete(doc, s, k);
        table.Delete(s, k);
      } else {
        const std::string &v = kValues[random() % kValues.size()];
        ProfileSet(doc, s, k, v);
        table.Set(s, k, v);
      }
      SCOPED_TRACE("step " + std::to_string(step) + " [" + s + "] " + k);
      ExpectSameReads(doc, table);
      ASSERT_EQ(WithoutBlankLines(table.Serialize()), WithoutBlankLines(SerializeProfile(doc)));
    }
  }
}

TEST(ProfileTable, KeysInFileOrderOnce) {
  ProfileTable table("[ERROR]\n12=a\n3=b\n12=dup\n\n[SCORE]\n1=c\n");
  table.Set("error", "40", "d");
  table.Delete("ERROR", "3");
  EXPECT_EQ(table.Keys("ERROR"), (std::vector<std::string>{"12", "40"}));
  EXPECT_TRUE(table.Keys("missing").empty());
}
