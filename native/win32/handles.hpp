#pragma once
// Owners for the handle kinds the host keeps: COM interfaces, kernel handles
// and registry keys. Each releases what it holds exactly once.
#include <windows.h>

#include <unknwn.h>

#include <utility>

namespace krn::win32 {

// A COM interface pointer that holds one reference.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  // Takes a new reference of its own (the caller keeps theirs).
  explicit ComPtr(T* p) : ptr(p) {
    if (ptr) ptr->AddRef();
  }
  ComPtr(const ComPtr& other) : ComPtr(other.ptr) {}
  ComPtr(ComPtr&& other) noexcept : ptr(std::exchange(other.ptr, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(ptr, other.ptr);
    return *this;
  }
  ~ComPtr() { reset(); }

  // Adopts a reference the caller owns (a new object, an out parameter).
  static ComPtr adopt(T* p) {
    ComPtr c;
    c.ptr = p;
    return c;
  }

  T* get() const { return ptr; }
  T* operator->() const { return ptr; }
  explicit operator bool() const { return ptr != nullptr; }
  // For out parameters: drops what is held and hands out the slot.
  T** put() {
    reset();
    return &ptr;
  }
  void reset() {
    if (ptr) std::exchange(ptr, nullptr)->Release();
  }

 private:
  T* ptr = nullptr;
};

// A kernel handle; both null and INVALID_HANDLE_VALUE mean none.
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE h) : handle(h) {}
  UniqueHandle(UniqueHandle&& other) noexcept : handle(std::exchange(other.handle, nullptr)) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    std::swap(handle, other.handle);
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() {
    if (valid()) CloseHandle(handle);
  }
  HANDLE get() const { return handle; }
  bool valid() const { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle = nullptr;
};

// An open registry key.
class UniqueKey {
 public:
  UniqueKey() = default;
  UniqueKey(const UniqueKey&) = delete;
  UniqueKey& operator=(const UniqueKey&) = delete;
  ~UniqueKey() {
    if (key) RegCloseKey(key);
  }
  HKEY get() const { return key; }
  HKEY* put() { return &key; }

 private:
  HKEY key = nullptr;
};

}  // namespace krn::win32
