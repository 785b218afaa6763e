// The Windows executable's entry: a windowed program without a console that
// ignores its command line.
#include <windows.h>

#include <objbase.h>

#include "app.hpp"
#include "host_win32.hpp"
#include "page.hpp"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // Before anything can load a library: libraries come from System32 only,
  // never from our own folder or the working one, where anyone may have put
  // a DLL of a system name (WinHTTP is loaded later, by full system path; the
  // web view runtime's library names its own folder).
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  // One thread, a single-threaded apartment: it owns the window, the web view
  // and the message loop.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  // The host outlives every window and the update check's worker: it is never
  // destroyed, so a check still waiting when the window closes never meets a
  // host that is gone.
  auto* host = new krn::win32::Win32Host;
  const int status = krn::runMain(*host, krn::pageHtml());
  if (SUCCEEDED(com)) CoUninitialize();
  return status;
}
