// Base64 of login tokens and of stored passwords: decoding never fails and
// gives back what was encoded.
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "query/base64.h"

using namespace tolvanix::query;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // Whatever a settings file holds.
    const std::string decoded = Base64Decode(bytes);
    // Every four characters decode to at most three bytes; 5 input characters allow at most 6
    // bytes.
    FUZZ_CHECK(decoded.size() <= (size + 3) / 4 * 3);

    const std::string encoded = Base64Encode(bytes);
    FUZZ_CHECK(encoded.size() == (size + 2) / 3 * 4);
    // Size 4 leaves one byte over and takes two '=', size 5 takes one.
    const std::size_t padding = size % 3 ? 3 - size % 3 : 0;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        const bool padPlace = i >= encoded.size() - padding;
        FUZZ_CHECK(padPlace ? encoded[i] == '=' : Base64Value(encoded.substr(i, 1)) >= 0);
    }
    FUZZ_CHECK(Base64Decode(encoded) == bytes);

    for (std::size_t i = 0; i < size && i < 64; ++i) {
        const short value = Base64Value(bytes.substr(i, 1));
        FUZZ_CHECK(value >= -1 && value <= 63);
        // Shifting by two puts the 6-bit value in the byte's top bits, so the first symbol encodes
        // it: value 1 gives byte 0x04, whose top six bits are 000001.
        if (value >= 0) FUZZ_CHECK(Base64Encode(std::string(1, char(value << 2)))[0] == bytes[i]);
    }
    return 0;
}
