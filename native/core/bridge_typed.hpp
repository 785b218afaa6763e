#pragma once
// The typed binding of bridge.hpp: decodes each parameter with nlohmann-json and
// answers the decoder's message when one does not fit.
#include <nlohmann/json.hpp>
#include <tuple>
#include <utility>

namespace krn {

template <class T>
bool decodeParam(const nlohmann::ordered_json& params, std::size_t index, T& out, std::string& error) {
  try {
    out = params.at(index).get<T>();
    return true;
  } catch (const nlohmann::ordered_json::exception& e) {
    error = e.what();
    return false;
  }
}

template <class... Args, class F>
void Bridge::bindTyped(const std::string& name, F fn) {
  bind(name, sizeof...(Args), [fn = std::move(fn)](const nlohmann::ordered_json& params, Completion done) mutable {
    std::tuple<std::decay_t<Args>...> args;
    std::string error;
    bool ok = std::apply(
        [&](auto&... arg) {
          std::size_t i = 0;
          return (decodeParam(params, i++, arg, error) && ...);
        },
        args);
    if (!ok) {
      done.reject(error);
      return;
    }
    std::apply([&](auto&... arg) { fn(std::move(arg)..., std::move(done)); }, args);
  });
}

}  // namespace krn
