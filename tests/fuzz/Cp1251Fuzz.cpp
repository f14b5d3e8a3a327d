// Windows-1251 decoding takes every byte string and gives it back unchanged on
// encoding; encoding takes any text without failing in any other way than
// refusing it.
#include <cstdlib>
#include <string>

#include "platform/text/Cp1251.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::string back;
    if (!platform::Cp1251FromUtf8(platform::Utf8FromCp1251(bytes), back) || back != bytes) std::abort();
    std::string encoded;
    if (platform::Cp1251FromUtf8(bytes, encoded) && platform::Utf8FromCp1251(encoded) != bytes) std::abort();
    return 0;
}
