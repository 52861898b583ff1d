// What a server says about its file, read from its own words: the name in a
// Content-Disposition value and the whole length in a Content-Range value.
// A name is shown, put in balloons and may become a file on disk; a length
// is shown as a size.
//
// Input: one byte that chooses a beginning to put before the rest (none, or
// one of the forms below, so the mutator starts inside a parameter), then
// the value's bytes. Both readers get the same value.
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "query/download_name.h"

using tolvanix::query::CompleteLength;
using tolvanix::query::DispositionFileName;

namespace {

constexpr std::string_view kBeginnings[] = {
    "",
    "attachment; filename=",
    "attachment; filename*=UTF-8''",
    "attachment; filename*=ISO-8859-1''",
    "attachment; filename=\"",
    "bytes ",
    "bytes 0-0/",
    "bytes */",
};

// Well-formed UTF-8, checked here rather than with the core's own helper:
// no stray continuation byte, no overlong form, no surrogate, nothing past
// U+10FFFF, and no control character (C0, DEL, C1).
bool IsCleanUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char lead = static_cast<unsigned char>(s[i]);
        std::uint32_t code = 0;
        std::size_t length = 0;
        if (lead < 0x80) {
            code = lead;
            length = 1;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            code = lead & 0x1F;
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            code = lead & 0x0F;
            length = 3;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            code = lead & 0x07;
            length = 4;
        } else {
            return false;
        }
        if (i + length > s.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(s[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = code << 6 | (next & 0x3F);
        }
        const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            return false;
        if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) return false;
        i += length;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view beginning = kBeginnings[data[0] % std::size(kBeginnings)];
    const std::string value =
        std::string(beginning) + std::string(reinterpret_cast<const char*>(data + 1), size - 1);

    // A name is one file's name: something to show, never a path.
    if (const auto name = DispositionFileName(value)) {
        FUZZ_CHECK(!name->empty());
        FUZZ_CHECK(name->find('/') == std::string::npos);
        FUZZ_CHECK(name->find('\\') == std::string::npos);
        FUZZ_CHECK(*name != "." && *name != "..");
        FUZZ_CHECK(IsCleanUtf8(*name));
    }

    // A length is one the server wrote.
    if (const auto length = CompleteLength(value)) {
        FUZZ_CHECK(*length >= 0);
        FUZZ_CHECK(value.find(std::to_string(*length)) != std::string::npos);
    }
    return 0;
}
