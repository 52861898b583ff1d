#include "desktop/web_address.h"

#include "query/url.h"
#include "text/ascii.h"

namespace tolvanix::desktop {

std::optional<std::string> WebAddressForShell(const std::string& textIn) {
    const std::string_view text = text::Trim(textIn, " \t\r\n");
    if (!text::StartsWithIgnoreCase(text, "http://") &&
        !text::StartsWithIgnoreCase(text, "https://"))
        return std::nullopt;
    const auto url = query::ParseHttpUrl(text);
    if (!url) return std::nullopt;
    return url->ToString();
}

}  // namespace tolvanix::desktop
