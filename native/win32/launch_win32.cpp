#include "launch_win32.hpp"

#include <windows.h>

#include <string>

#include "launcher.hpp"

namespace krn::win32 {

namespace {

// UTF-8 → UTF-16. Invalid bytes become U+FFFD (the bridge only hands over
// valid UTF-8 anyway).
std::wstring widen(const std::string& text) {
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

std::string narrow(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size, nullptr, nullptr);
  return text;
}

// The system's description of an error code, without its line end:
// "The system cannot find the file specified."
std::string systemMessage(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring message(buffer ? buffer : L"", buffer ? length : 0);
  if (buffer) LocalFree(buffer);
  while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' ')) {
    message.pop_back();
  }
  if (message.empty()) return "process creation failed (error " + std::to_string(code) + ")";
  return narrow(message);
}

}  // namespace

std::string startCommand(const LaunchRequest& request) {
  // A quote can be no part of a file name: a ComSpec with quotes in it names
  // no file, and every launch fails while it stays so. CreateProcessW refuses
  // such a program path itself ("Invalid name."); saying so here keeps that
  // true whatever the system's path rules do with quotes.
  if (request.interpreter.find('"') != std::string::npos) return systemMessage(ERROR_INVALID_NAME);
  // A NUL would cut either string short without a word.
  if (request.interpreter.find('\0') != std::string::npos || request.command.find('\0') != std::string::npos) {
    return std::string(kInvalidArgument);
  }

  const std::wstring program = widen(request.interpreter);
  // CreateProcessW may write into the command line, so it gets a buffer of
  // its own, passed verbatim: the core built it, nothing is re-quoted.
  std::wstring commandLine = widen(buildCommandLine(request.interpreter, request.command, request.console));

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = request.console ? SW_SHOWNORMAL : SW_HIDE;
  PROCESS_INFORMATION process{};
  // The host has no console: the interpreter gets a new one, and no handle of
  // ours. The host's environment and current directory (both null). The
  // program is used as given, never searched for along PATH.
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr,
                      nullptr, &startup, &process)) {
    return systemMessage(GetLastError());
  }
  // Not waited for and not kept: the interpreter outlives the panel.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return "";
}

}  // namespace krn::win32
