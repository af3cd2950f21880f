// Every configuration item with a value names a key of the settings table,
// and what it shows agrees with what the table accepts: a switch has a text
// for each accepted value, a number's steps from its default reach both ends.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "config/config_local.h"
#include "settings/settings_keys.h"

namespace {

bool OpensAScreen(ItemKind kind) {
  return kind == ItemKind::DefineKeys || kind == ItemKind::JudgePosition || kind == ItemKind::Calibration;
}

TEST(ConfigItems, EveryItemsKeyIsInTheSettingsTable) {
  int keyed = 0;
  for (const ConfigPage &page : configPages) {
    for (int i = 0; i < page.count; ++i) {
      const ConfigItem &item = page.items[i];
      SCOPED_TRACE(std::string(page.name) + " / " + item.name);
      const SettingsKey *key = FindSettingsKey(item.key);
      if (OpensAScreen(item.kind)) {
        EXPECT_EQ(key, nullptr) << "a screen it opens holds no value of its own";
        continue;
      }
      ASSERT_NE(key, nullptr) << item.key << " is not a settings key";
      ++keyed;
      switch (item.kind) {
        case ItemKind::Values:
          if (item.bit || key->type == SettingsType::kFlag) {
            EXPECT_EQ(item.count, 2);
          } else {
            ASSERT_EQ(key->type, SettingsType::kNumber);
            if (key->lowest != INT32_MIN) {
              EXPECT_EQ(item.count, (key->highest - key->lowest) / key->step + 1) << "a text per accepted value";
            }
          }
          break;
        case ItemKind::Range:
          ASSERT_EQ(key->type, SettingsType::kNumber);
          ASSERT_GT(key->adjustStep, 0);
          EXPECT_LT(key->lowest, key->highest);
          EXPECT_EQ((key->fallback - key->lowest) % key->adjustStep, 0) << "the presses from the default reach the low end";
          EXPECT_EQ((key->highest - key->fallback) % key->adjustStep, 0) << "and the high end";
          break;
        case ItemKind::Skin:
          EXPECT_EQ(key->type, SettingsType::kText);
          break;
        default:
          EXPECT_EQ(key->type, SettingsType::kNumber);
          break;
      }
    }
  }
  EXPECT_GT(keyed, 0);
}

}  // namespace
