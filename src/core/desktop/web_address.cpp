#include "desktop/web_address.h"

#include "query/url.h"
#include "text/ascii.h"

namespace tolvanix::desktop {

std::optional<std::string> WebAddressForShell(const std::string& textIn) {
    const std::string_view text = text::Trim(textIn, " \t\r\n");
    for (const char* scheme : {"http://", "https://"}) {
        if (!text::StartsWithIgnoreCase(text, scheme)) continue;
        const std::string_view rest = text.substr(std::string_view(scheme).size());
        // The http reader checks and encodes the rest alike for both schemes.
        const auto url = query::ParseHttpUrl("http://" + std::string(rest));
        if (!url) return std::nullopt;
        return std::string(scheme) + url->Authority() + url->target;
    }
    return std::nullopt;
}

}  // namespace tolvanix::desktop
