// A test-side Win32 program run in the same Wine session as Kestrune.exe: it
// starts the executable with a chosen LOCALAPPDATA (Wine sets its own for a
// process started from Linux), and reads what the executable shows, which
// xdotool cannot: the main window's place and icon, and the notice's text.
//
//   window_probe start <LOCALAPPDATA> <exe>   runs exe, answers its exit status
//   window_probe window                       checks the main window; prints "ok" or the faults
//   window_probe notice                       prints the notice box's text
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

namespace {

constexpr wchar_t kTitle[] = L"Kestrune 8.0";
constexpr wchar_t kNoticeCaption[] = L"Kestrune";
constexpr int kWidth = 1120;
constexpr int kHeight = 760;

void print(const std::wstring& text) {
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), length, nullptr,
                      nullptr);
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
}

// Waits up to 20 s for a top-level window.
HWND waitForWindow(const wchar_t* className, const wchar_t* title) {
  for (int i = 0; i < 200; ++i) {
    if (HWND hwnd = FindWindowW(className, title)) return hwnd;
    Sleep(100);
  }
  return nullptr;
}

int floorHalf(int value) { return value >= 0 ? value / 2 : -((-value + 1) / 2); }

int start(const wchar_t* localAppData, const wchar_t* exe) {
  SetEnvironmentVariableW(L"LOCALAPPDATA", localAppData);
  std::wstring commandLine = L"\"" + std::wstring(exe) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(exe, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    std::fprintf(stderr, "cannot start the executable: error %lu\n", GetLastError());
    return 99;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 98;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
}

int window() {
  HWND hwnd = waitForWindow(nullptr, kTitle);
  if (!hwnd) {
    print(L"no window titled Kestrune 8.0\n");
    return 1;
  }
  std::wstring faults;
  if (!IsWindowVisible(hwnd)) faults += L"not visible\n";
  const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
  if ((style & WS_OVERLAPPEDWINDOW) != WS_OVERLAPPEDWINDOW) faults += L"not an overlapped window\n";
  RECT rect{};
  GetWindowRect(hwnd, &rect);
  const int x = floorHalf(GetSystemMetrics(SM_CXSCREEN) - kWidth);
  const int y = floorHalf(GetSystemMetrics(SM_CYSCREEN) - kHeight);
  if (rect.left != x || rect.top != y || rect.right - rect.left != kWidth || rect.bottom - rect.top != kHeight) {
    faults += L"window at " + std::to_wstring(rect.left) + L"," + std::to_wstring(rect.top) + L" size " +
              std::to_wstring(rect.right - rect.left) + L"x" + std::to_wstring(rect.bottom - rect.top) +
              L", expected " + std::to_wstring(x) + L"," + std::to_wstring(y) + L" size 1120x760\n";
  }
  if (GetClassLongPtrW(hwnd, GCLP_HICON) != 0) faults += L"the window class has an icon\n";
  // Without a web view the start-up ends before the icon is applied.
  if (SendMessageW(hwnd, WM_GETICON, ICON_BIG, 0) != 0) faults += L"the window has a big icon\n";
  print(faults.empty() ? L"ok\n" : faults);
  return faults.empty() ? 0 : 1;
}

BOOL CALLBACK longestStatic(HWND child, LPARAM found) {
  wchar_t className[32] = {};
  GetClassNameW(child, className, 32);
  if (lstrcmpiW(className, L"Static") != 0) return TRUE;
  if ((GetWindowLongPtrW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) return TRUE;
  const int length = GetWindowTextLengthW(child);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(child, text.data(), length + 1)));
  auto* longest = reinterpret_cast<std::wstring*>(found);
  if (text.size() > longest->size()) *longest = text;
  return TRUE;
}

int notice() {
  HWND box = waitForWindow(L"#32770", kNoticeCaption);
  if (!box) {
    print(L"no box captioned Kestrune\n");
    return 1;
  }
  std::wstring text;
  EnumChildWindows(box, longestStatic, reinterpret_cast<LPARAM>(&text));
  print(text);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  _setmode(_fileno(stdout), _O_BINARY);  // the text exactly, line feeds unchanged
  const std::wstring mode = argc > 1 ? argv[1] : L"";
  if (mode == L"start" && argc == 4) return start(argv[2], argv[3]);
  if (mode == L"window") return window();
  if (mode == L"notice") return notice();
  std::fprintf(stderr, "usage: window_probe start <LOCALAPPDATA> <exe> | window | notice\n");
  return 2;
}
