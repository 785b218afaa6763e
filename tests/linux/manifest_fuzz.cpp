// libFuzzer entry for the manifest reader: any bytes, no crash, no leak, no
// read outside the input (AddressSanitizer watches).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto info = krn::readManifest(std::string_view(reinterpret_cast<const char*>(data), size));
  // Touch the result so that nothing is optimised away.
  if (info && info->Version.size() + info->URL.size() + info->About.size() == 1) return 0;
  return 0;
}
