// Another program on the desktop, for tests: it posts forged messages to
// Kestrune's main window, as any program may. WM_APP + 1 is the message the
// window wakes its dispatch queue with; it and the next few application
// messages go with junk in wParam and lParam (values that would be pointers
// nowhere in the window's process). It waits up to 60 s for the window, then
// posts a batch every 20 ms until the window is gone or the time is up, and
// prints how many messages it posted.
//   message_poster <seconds>
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  const DWORD seconds = argc > 1 ? static_cast<DWORD>(std::wcstoul(argv[1], nullptr, 10)) : 30;
  HWND window = nullptr;
  for (int i = 0; i < 600 && !window; ++i) {
    window = FindWindowW(L"KestruneMainWindow", L"Kestrune 8.0");
    if (!window) Sleep(100);
  }
  if (!window) {
    std::printf("no window\n");
    return 1;
  }
  static int local = 0;
  const LPARAM junk[] = {0, 1, -1, static_cast<LPARAM>(0xDEADBEEF), static_cast<LPARAM>(0x00007FF612345678LL),
                         reinterpret_cast<LPARAM>(&local)};
  const ULONGLONG end = GetTickCount64() + seconds * 1000ULL;
  long posted = 0;
  while (GetTickCount64() < end && IsWindow(window)) {
    for (LPARAM lParam : junk) {
      for (UINT message = WM_APP; message <= WM_APP + 4; ++message) {
        if (PostMessageW(window, message, static_cast<WPARAM>(lParam), lParam)) ++posted;
      }
    }
    Sleep(20);
  }
  std::printf("posted %ld\n", posted);
  return 0;
}
