#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/save_file_chooser.h"

namespace common {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(SplitFileFilter, GivesThePairsInOrderWithTheirPatternsAsWritten) {
  struct Case {
    const char* filter;
    Pairs pairs;
  };
  const Case cases[] = {
      {"Orvanta2地図ﾃﾞｰﾀ(*.mbp)|*.mbp|GarmapCE地図ﾃﾞｰﾀ(*.dat)|*.dat|"
       "ﾌﾟﾛｱﾄﾗｽﾗｽﾀｰ地図ﾃﾞｰﾀ(*.tab)|*.tab|全てのﾌｧｲﾙ(*.*)|*.*|",
       {{"Orvanta2地図ﾃﾞｰﾀ(*.mbp)", "*.mbp"},
        {"GarmapCE地図ﾃﾞｰﾀ(*.dat)", "*.dat"},
        {"ﾌﾟﾛｱﾄﾗｽﾗｽﾀｰ地図ﾃﾞｰﾀ(*.tab)", "*.tab"},
        {"全てのﾌｧｲﾙ(*.*)", "*.*"}}},
      {"ﾄﾗｯｸﾛｸﾞﾃﾞｰﾀ(*.pdb)|*.pdb|", {{"ﾄﾗｯｸﾛｸﾞﾃﾞｰﾀ(*.pdb)", "*.pdb"}}},
      // Several patterns of one filter stay together, ';' and all.
      {"画像|*.bmp;*.jpg;*.png|全て|*.*|", {{"画像", "*.bmp;*.jpg;*.png"}, {"全て", "*.*"}}},
      // Without the closing bar the last pattern still counts.
      {"Maps|*.mbp", {{"Maps", "*.mbp"}}},
      // A description without its pattern is dropped; "||" ends the list.
      {"Maps|*.mbp|Lost", {{"Maps", "*.mbp"}}},
      {"Maps|*.mbp||All|*|", {{"Maps", "*.mbp"}}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    EXPECT_EQ(SplitFileFilter(c.filter), c.pairs);
  }
}

}  // namespace
}  // namespace common
