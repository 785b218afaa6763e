#include "host_gtk.hpp"

#include <cstdlib>

#include "fonts_gtk.hpp"

#include <gtest/gtest.h>

TEST(LinuxDataFolder, FollowsLocalAppDataThenXdgThenHome) {
  using krn::gtk::linuxDataFolder;
  EXPECT_EQ(linuxDataFolder("/tmp/lad", "/x", "/home/a"), "/tmp/lad/Kestrune");
  EXPECT_EQ(linuxDataFolder("", "/x", "/home/a"), "/x/Kestrune");
  EXPECT_EQ(linuxDataFolder(nullptr, "/x", "/home/a"), "/x/Kestrune");
  EXPECT_EQ(linuxDataFolder(nullptr, "", "/home/a"), "/home/a/.local/share/Kestrune");
  EXPECT_EQ(linuxDataFolder(nullptr, nullptr, nullptr), "./.local/share/Kestrune");
}

TEST(EnvironmentScope, SetsForItsLifeThenRestoresAndLeavesTheUsersChoice) {
  setenv("KRN_TEST_HAD", "theirs", 1);
  unsetenv("KRN_TEST_NEW");
  setenv("KRN_TEST_KEEP", "user", 1);
  {
    krn::gtk::EnvironmentScope scope;
    scope.set("KRN_TEST_HAD", "ours");
    scope.set("KRN_TEST_NEW", "ours");
    scope.set("KRN_TEST_KEEP", "ours", true);
    scope.set("KRN_TEST_EMPTY", "");
    EXPECT_STREQ(std::getenv("KRN_TEST_HAD"), "ours");
    EXPECT_STREQ(std::getenv("KRN_TEST_NEW"), "ours");
    EXPECT_STREQ(std::getenv("KRN_TEST_KEEP"), "user");
    EXPECT_EQ(std::getenv("KRN_TEST_EMPTY"), nullptr);
  }
  EXPECT_STREQ(std::getenv("KRN_TEST_HAD"), "theirs");
  EXPECT_EQ(std::getenv("KRN_TEST_NEW"), nullptr);
  EXPECT_STREQ(std::getenv("KRN_TEST_KEEP"), "user");
}
