#pragma once
// Our own declarations of the web view runtime's COM interfaces, written from
// their published slot orders; only what the host calls is declared. Every
// interface derives directly from IUnknown, so its own methods start at slot
// 3, and none has a virtual destructor (that would add slots). Strings are
// UTF-16; BOOL is a 4-byte int.
#include <windows.h>

#include <unknwn.h>

#include <atomic>
#include <functional>
#include <utility>

#include "handles.hpp"

namespace krn::win32 {

struct ICoreWebView2Environment;
struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler;
struct ICoreWebView2WebResourceResponse;

// An event subscription, to cancel it with.
struct EventRegistrationToken {
  INT64 value;
};

struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : IUnknown {
  static constexpr IID kIid = {0x4E8A3389, 0xC9D8, 0x4BD2, {0xB6, 0xB5, 0x12, 0x4F, 0xEE, 0x6C, 0xC1, 0x4D}};
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT result, ICoreWebView2Environment* environment) = 0;
};

struct ICoreWebView2Environment : IUnknown {
  static constexpr IID kIid = {0xB96D755E, 0x0319, 0x4E92, {0xA2, 0x96, 0x23, 0x43, 0x6F, 0x46, 0xA1, 0xFC}};
  virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) = 0;     // 3
  virtual HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int statusCode,
                                                              LPCWSTR reasonPhrase, LPCWSTR headers,
                                                              ICoreWebView2WebResourceResponse** response) = 0;  // 4
  virtual HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) = 0;         // 5
  // 6: its handler type is never used here, so any interface pointer stands for it.
  virtual HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(IUnknown* handler,
                                                                   EventRegistrationToken* token) = 0;  // 6
  virtual HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken token) = 0;  // 7
};

// A handler of ours: IUnknown plus Invoke, which calls `fn`. `Args` are
// Invoke's parameters exactly as the interface declares them:
//   auto done = makeCallback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
//                            HRESULT, ICoreWebView2Environment*>([](HRESULT, ICoreWebView2Environment*) {...});
// The runtime may release it from any thread, hence the atomic count. An
// exception thrown by `fn` stops here: it must never unwind into the runtime.
template <class Interface, class... Args>
class Callback final : public Interface {
 public:
  explicit Callback(std::function<HRESULT(Args...)> f) : fn(std::move(f)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, Interface::kIid)) {
      *out = static_cast<Interface*>(this);
      this->AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
    try {
      return fn(args...);
    } catch (...) {
      return E_FAIL;
    }
  }

 private:
  std::atomic<ULONG> refs{1};
  std::function<HRESULT(Args...)> fn;
};

template <class Interface, class... Args, class F>
ComPtr<Interface> makeCallback(F&& f) {
  return ComPtr<Interface>::adopt(new Callback<Interface, Args...>(std::function<HRESULT(Args...)>(std::forward<F>(f))));
}

}  // namespace krn::win32
