/*
 * Checks that the table's flag word equals kFilterFlag.
 */
#include <gtest/gtest.h>

#include "devhost/dev_host.h"

TEST(FilterTable, Placeholder) {
  EXPECT_EQ(GetFilterTable()->flag, kFilterFlag);
}
