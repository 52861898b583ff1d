#include "query/size_text.h"

namespace tolvanix::query {

std::string FormatGrouped(std::int64_t value, const NumberFormat& format) {
    const bool negative = value < 0;
    std::uint64_t magnitude = negative ? 0 - std::uint64_t(value) : std::uint64_t(value);
    const std::string digits = std::to_string(magnitude);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += format.groupSeparator;
        out += digits[i];
    }
    return negative ? "-" + out : out;
}

std::string SizeText(std::int64_t bytes, const NumberFormat& format) {
    if (bytes <= 1024) return FormatGrouped(bytes, format) + " bytes";

    // Kilobytes rounded to the nearest whole number, a half to the even one.
    const std::int64_t remainder = bytes % 1024;
    std::int64_t kb = bytes / 1024;
    if (remainder > 512 || (remainder == 512 && kb % 2 == 1)) ++kb;
    if (kb <= 1024) return FormatGrouped(kb, format) + " KB";

    // Megabytes from the rounded kilobytes, to at most two decimals, the
    // decimal separator always written: "2. MB", "1.5 MB", "1.25 MB".
    // kb * 100 / 1024 == kb * 25 / 256, which cannot overflow here.
    std::int64_t hundredths = (kb / 256) * 25;
    const std::int64_t rest = (kb % 256) * 25;
    hundredths += rest / 256;
    if ((rest % 256) * 2 >= 256) ++hundredths;
    std::string decimals;
    if (const std::int64_t fraction = hundredths % 100) {
        decimals = std::to_string(fraction / 10) + std::to_string(fraction % 10);
        if (decimals.back() == '0') decimals.pop_back();
    }
    return FormatGrouped(hundredths / 100, format) + format.decimalSeparator + decimals + " MB";
}

}  // namespace tolvanix::query
