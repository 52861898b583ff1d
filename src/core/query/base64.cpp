/*
 * Converts bytes to standard Base64 with '=' padding and back, both through one 64-character
 * alphabet in which a character's position is its 6-bit value.
 */
#include "query/base64.h"

namespace tolvanix::query {
namespace {
constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

std::string Base64Encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Each 3 bytes give four 6-bit indexes: 0xFF 0x00 0x00 gives 63, 48, 0, 0, that is "/wAA".
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned x = (unsigned char)bytes[i], y = (unsigned char)bytes[i + 1],
                       z = (unsigned char)bytes[i + 2];
        out += kAlphabet[x >> 2];
        out += kAlphabet[((x & 3) << 4) | (y >> 4)];
        out += kAlphabet[((y & 15) << 2) | (z >> 6)];
        out += kAlphabet[z & 63];
    }
    // One leftover byte gives two characters and "=="; two give three and "=". A lone 0xFF gives
    // "/w==".
    const std::size_t left = bytes.size() - i;
    if (left == 2) {
        const unsigned x = (unsigned char)bytes[i], y = (unsigned char)bytes[i + 1];
        out += kAlphabet[x >> 2];
        out += kAlphabet[((x & 3) << 4) | (y >> 4)];
        out += kAlphabet[(y & 15) << 2];
        out += '=';
    } else if (left == 1) {
        const unsigned x = (unsigned char)bytes[i];
        out += kAlphabet[x >> 2];
        out += kAlphabet[(x & 3) << 4];
        out += "==";
    }
    return out;
}

// Only a single alphabet character gets a value, from 0 to 63; '=' and anything else give -1.
short Base64Value(std::string_view character) {
    if (character.size() != 1) return -1;
    const auto pos = kAlphabet.find(character[0]);
    return pos == std::string_view::npos ? -1 : short(pos);
}

std::string Base64Decode(std::string_view text) {
    std::string out;
    auto valueAt = [&](std::size_t pos) -> int {
        return pos < text.size() ? Base64Value(text.substr(pos, 1)) : -1;
    };
    // Each group of four characters yields a byte for each valid character after its first, so
    // padding ends the output: "/w==" gives 0xFF alone, and "/wAA" gives 0xFF 0x00 0x00.
    for (std::size_t p = 0; p < text.size(); p += 4) {
        const int a = valueAt(p), b = valueAt(p + 1), c = valueAt(p + 2), d = valueAt(p + 3);
        // The sums are formed with -1 as it is; only the low 8 bits remain.
        if (b >= 0) out += char((a * 4 + b / 16) & 255);
        if (c >= 0) out += char((b * 16 + c / 4) & 255);
        if (d >= 0) out += char((c * 64 + d) & 255);
    }
    return out;
}

}  // namespace tolvanix::query
