/*
 * Checks two Windows console rules by passing them plain numbers, so no real console or failing
 * handle is needed.
 */
#include "console/windows_rules.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowsRules, FailedReadCodes) {
  // A code with no mapping of its own keeps its low 16 bits: 1234 stays 1234, 0x12345 becomes
  // 0x2345.
  const std::pair<std::uint32_t, std::uint16_t> cases[] = {
      {109, 0},  // broken pipe: the end of input, no error
      {6, 6},    {5, 5},   {18, 18},     {19, 150},        {25, 156},
      {31, 162}, {32, 5},  {145, 5},     {183, 5},         {112, 101},
      {206, 3},  {33, 33}, {1234, 1234}, {0x12345, 0x2345}};
  for (auto [system_error, code] : cases) {
    EXPECT_EQ(read_error_code(system_error), code) << system_error;
  }
}

TEST(WindowsRules, ShortWriteIsCompleteOnlyOnUnicodeConsoles) {
  for (unsigned page : {1200u, 1201u, 12000u, 12001u, 65000u, 65001u}) {
    EXPECT_TRUE(short_write_is_complete(true, page)) << page;
    EXPECT_FALSE(short_write_is_complete(false, page)) << page;
  }
  // 65002 sits just past the accepted 65001, so a rule taking every page from 65000 up fails here.
  for (unsigned page : {0u, 437u, 850u, 1252u, 65002u}) {
    EXPECT_FALSE(short_write_is_complete(true, page)) << page;
  }
}

}  // namespace
