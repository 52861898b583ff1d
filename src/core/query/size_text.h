// The short size text of a byte count: "1,024 bytes", "2 KB", "1.5 MB".
#pragma once

#include <cstdint>
#include <string>

#include "ports.h"

namespace tolvanix::query {

// Digits grouped by threes with the locale's separator; 0 gives "0".
std::string FormatGrouped(std::int64_t value, const NumberFormat& format);

std::string SizeText(std::int64_t bytes, const NumberFormat& format);

// What the result line says when an answer gives no usable Content-Length.
inline constexpr const char* kUnknownSizeText = "размер неизвестен";

}  // namespace tolvanix::query
