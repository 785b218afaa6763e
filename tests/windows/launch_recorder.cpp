// A stand-in interpreter: writes the command line it was given, exactly as the
// system handed it over (GetCommandLineW), as UTF-8 to the file named by
// KRN_RECORD, then exits. It runs nothing.
#include <windows.h>

#include <string>

int main() {
  wchar_t target[MAX_PATH * 4];
  const DWORD n = GetEnvironmentVariableW(L"KRN_RECORD", target, MAX_PATH * 4);
  if (n == 0 || n >= MAX_PATH * 4) return 2;
  const std::wstring line = GetCommandLineW();
  const int size = WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), text.data(), size, nullptr, nullptr);

  // Written whole under another name, then renamed: a reader never sees half.
  const std::wstring partial = std::wstring(target) + L".part";
  HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 3;
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
  return MoveFileExW(partial.c_str(), target, MOVEFILE_REPLACE_EXISTING) ? 0 : 4;
}
