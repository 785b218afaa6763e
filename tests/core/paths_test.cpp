#include "paths.hpp"

#include <gtest/gtest.h>

namespace {

struct JoinCase {
  const char* localAppData;
  const char* expected;
};

TEST(DataFolder, WindowsJoinAndClean) {
  const JoinCase cases[] = {
      {"C:\\Users\\ann\\AppData\\Local", "C:\\Users\\ann\\AppData\\Local\\Kestrune"},
      {"", "Kestrune"},                                     // empty: skipped by the join
      {"C:\\Users\\ann\\AppData\\Local\\\\", "C:\\Users\\ann\\AppData\\Local\\Kestrune"},
      {"C:/Users/ann/AppData/Local/", "C:\\Users\\ann\\AppData\\Local\\Kestrune"},
      {"C:\\Users\\.\\ann\\.\\Local", "C:\\Users\\ann\\Local\\Kestrune"},
      {"C:\\Users\\ann\\Temp\\..\\Local", "C:\\Users\\ann\\Local\\Kestrune"},
      {"C:\\..\\x", "C:\\x\\Kestrune"},                     // ".." never climbs above the root
      {"C:\\", "C:\\Kestrune"},
      {"C:", "C:Kestrune"},                                 // drive-relative stays so
      {"\\\\server\\share\\\\home", "\\\\server\\share\\home\\Kestrune"},
      {"relative\\..\\..\\up", "..\\up\\Kestrune"},
      {"a\\b\\..\\..", "Kestrune"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(krn::windowsDataFolder(c.localAppData), c.expected) << "LOCALAPPDATA=" << c.localAppData;
  }
}

}  // namespace
