#pragma once
// The limits of the update check's one HTTP exchange, a parameter of each
// host's HTTP layer.
#include <chrono>
#include <cstddef>
#include <string>

namespace krn {

struct HttpSettings {
  // One limit over the whole exchange: connecting, TLS, every redirect, the
  // headers and the body.
  std::chrono::milliseconds timeout{12000};
  // The most body bytes read (after decompression); the rest is never read.
  std::size_t maxBody = 1048576;
  // One extra trusted CA file (PEM), for tests against a test CA only; empty in
  // every release build.
  std::string extraCaFile;
};

}  // namespace krn
