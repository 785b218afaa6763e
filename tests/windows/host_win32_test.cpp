// The Windows host's own parts, run under Wine: the data folder, the
// environment, the window's placement, dispatch onto the
// window's thread and the window icon. This executable carries the product's
// resources, so the icon it applies is the real one.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "host_win32.hpp"
#include "wide.hpp"
#include "window_win32.hpp"

namespace {

using krn::win32::Win32Host;

std::wstring tempFolder(const wchar_t* name) {
  wchar_t base[MAX_PATH];
  GetTempPathW(MAX_PATH, base);
  std::wstring folder = std::wstring(base) + name;
  std::filesystem::remove_all(folder);
  return folder;
}

TEST(Win32Host, MakeDirsCreatesMissingParentsAndAcceptsExisting) {
  Win32Host host;
  const std::wstring root = tempFolder(L"krn-makedirs");
  const std::string nested = krn::win32::toUtf8(root) + "\\a\\b\\Kestrune";
  EXPECT_TRUE(host.makeDirs(nested));
  EXPECT_TRUE(std::filesystem::is_directory(*krn::win32::toWide(nested)));
  EXPECT_TRUE(host.makeDirs(nested)) << "an existing folder is fine";
  EXPECT_TRUE(host.makeDirs(krn::win32::toUtf8(root) + "/c/d/")) << "forward slashes and a trailing one";

  // The relative "Kestrune" of an empty LOCALAPPDATA lands in the working folder.
  wchar_t previous[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, previous);
  SetCurrentDirectoryW(root.c_str());
  EXPECT_TRUE(host.makeDirs("Kestrune"));
  SetCurrentDirectoryW(previous);
  EXPECT_TRUE(std::filesystem::is_directory(root + L"\\Kestrune"));

  // A file in the way: the failure is reported, nothing more.
  const std::wstring file = root + L"\\file";
  CloseHandle(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  EXPECT_FALSE(host.makeDirs(krn::win32::toUtf8(file) + "\\x"));
  EXPECT_FALSE(host.makeDirs(""));
  std::filesystem::remove_all(root);
}

TEST(Win32Host, DataFolderAndEnvironment) {
  Win32Host host;
  SetEnvironmentVariableW(L"LOCALAPPDATA", L"C:\\Users\\\u00e5sa\\AppData\\Local\\");
  EXPECT_EQ(host.dataFolder(), "C:\\Users\\\xc3\xa5sa\\AppData\\Local\\Kestrune");
  SetEnvironmentVariableW(L"LOCALAPPDATA", L"");
  EXPECT_EQ(host.env("LOCALAPPDATA"), std::optional<std::string>("")) << "set but empty is not unset";
  EXPECT_EQ(host.dataFolder(), "Kestrune");
  SetEnvironmentVariableW(L"LOCALAPPDATA", nullptr);
  EXPECT_EQ(host.env("LOCALAPPDATA"), std::nullopt);
  EXPECT_EQ(host.dataFolder(), "Kestrune");

  // A value longer than the first buffer.
  const std::wstring longValue(1000, L'x');
  SetEnvironmentVariableW(L"KRN_LONG", longValue.c_str());
  EXPECT_EQ(host.env("KRN_LONG"), std::string(1000, 'x'));
  EXPECT_EQ(host.env(std::string("KRN\0X", 5)), std::nullopt) << "a name with a NUL";
}

TEST(MainWindow, CentredOriginRoundsDown) {
  struct Case {
    int screen, size, origin;
  } const cases[] = {{1920, 1120, 400}, {1921, 1120, 400}, {1120, 1120, 0}, {1024, 1120, -48}, {1023, 1120, -49}};
  for (const auto& c : cases) EXPECT_EQ(krn::win32::centredOrigin(c.screen, c.size), c.origin) << c.screen;
}

std::unique_ptr<krn::win32::MainWindow> testWindow() {
  krn::WindowOptions options;
  options.title = "Kestrune host test";
  auto window = krn::win32::MainWindow::create(options);
  EXPECT_TRUE(window);
  return window;
}

TEST(MainWindow, DispatchRunsOnTheWindowThreadInOrder) {
  auto window = testWindow();
  ASSERT_TRUE(window);
  const DWORD windowThread = GetCurrentThreadId();
  std::vector<int> ran;
  bool allOnWindowThread = true;
  std::thread worker([&] {
    for (int i = 0; i < 50; ++i) {
      window->dispatch([&, i] {
        ran.push_back(i);
        allOnWindowThread = allOnWindowThread && GetCurrentThreadId() == windowThread;
      });
    }
  });
  worker.join();
  // A function that throws must not take the window down.
  window->dispatch([] { throw 1; });
  window->dispatch([&] { window->close(); });
  window->run();
  EXPECT_FALSE(window->isOpen());
  ASSERT_EQ(ran.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(ran[i], i);
  EXPECT_TRUE(allOnWindowThread);
  window->dispatch([] { FAIL() << "ran after the window closed"; });
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

// Any program may post WM_APP + 1 to our window, with any lParam: it must
// never be taken for anything of ours. At most it runs what we queued, early,
// once each and in order.
TEST(MainWindow, ForgedDispatchMessagesRunNothingOfTheirOwn) {
  auto window = testWindow();
  ASSERT_TRUE(window);
  HWND hwnd = static_cast<HWND>(window->handle());
  const LPARAM junk[] = {0, 1, static_cast<LPARAM>(0xDEADBEEF), -1, reinterpret_cast<LPARAM>(&junk)};
  std::vector<int> ran;
  for (LPARAM lParam : junk) PostMessageW(hwnd, WM_APP + 1, 0x1234, lParam);
  for (int i = 0; i < 3; ++i) window->dispatch([&, i] { ran.push_back(i); });
  SendMessageW(hwnd, WM_APP + 1, 0, static_cast<LPARAM>(0xDEADBEEF));  // runs the queue at once
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
  for (int i = 3; i < 6; ++i) window->dispatch([&, i] { ran.push_back(i); });
  for (LPARAM lParam : junk) PostMessageW(hwnd, WM_APP + 1, 0, lParam);
  window->dispatch([&] { window->close(); });
  window->run();
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST(MainWindow, PumpUntilStopsWhenDoneOrClosed) {
  auto window = testWindow();
  ASSERT_TRUE(window);
  bool done = false;
  window->dispatch([&] { done = true; });
  EXPECT_TRUE(window->pumpUntil([&] { return done; }));
  EXPECT_TRUE(window->isOpen());

  window->dispatch([&] { window->close(); });
  EXPECT_FALSE(window->pumpUntil([] { return false; }));
  EXPECT_FALSE(window->isOpen());
  window->run();  // returns at once: the loop's end was already taken
}

TEST(Win32Host, SetWindowIconAppliesTheExecutablesIcons) {
  auto window = testWindow();
  ASSERT_TRUE(window);
  HWND hwnd = static_cast<HWND>(window->handle());
  EXPECT_EQ(SendMessageW(hwnd, WM_GETICON, ICON_BIG, 0), 0) << "the class brings no icon";
  Win32Host host;
  host.setWindowIcon(nullptr);  // nothing happens
  host.setWindowIcon(hwnd);
  auto big = reinterpret_cast<HICON>(SendMessageW(hwnd, WM_GETICON, ICON_BIG, 0));
  auto small = reinterpret_cast<HICON>(SendMessageW(hwnd, WM_GETICON, ICON_SMALL, 0));
  ASSERT_TRUE(big);
  ASSERT_TRUE(small);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(big, &info));
  BITMAP bitmap{};
  GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
  EXPECT_EQ(bitmap.bmWidth, GetSystemMetrics(SM_CXICON));
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
}

}  // namespace
