#include "query/file_name.h"

#include "text/display_text.h"

namespace tolvanix::query {

std::string FileNameOf(std::string_view url) {
    if (url.size() < 2) return std::string(url);
    const auto slash = url.substr(0, url.size() - 1).rfind('/');
    return std::string(slash == std::string_view::npos ? url : url.substr(slash + 1));
}

}  // namespace tolvanix::query

namespace tolvanix::query {
namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string ReadableFileName(std::string_view url) {
    // The fragment names a place inside the file, not the file.
    const std::string name = FileNameOf(url.substr(0, url.find('#')));
    std::string decoded;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '%' && i + 2 < name.size() && HexValue(name[i + 1]) >= 0 &&
            HexValue(name[i + 2]) >= 0) {
            decoded += char(HexValue(name[i + 1]) * 16 + HexValue(name[i + 2]));
            i += 2;
        } else {
            decoded += name[i];
        }
    }
    // Escapes that decode to control characters stay escaped.
    if (text::IsDisplayable(decoded)) return decoded;
    // An address as typed may still hold C1 controls or broken UTF-8.
    return text::Displayable(name);
}

}  // namespace tolvanix::query
