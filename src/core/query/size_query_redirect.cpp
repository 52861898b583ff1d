// Following a redirect to the next hop.
#include "query/size_query.h"
#include "text/ascii.h"

namespace tolvanix::query {

// status is kept so that a failure during the HEAD reports the redirect's own code, such as 301,
// as its number.
void SizeQuery::FollowRedirect(const Answer& answer) {
    const int status = answer.status;
    // A redirect the GET cannot follow leaves the HEAD's answer standing.
    const auto fail = [this, status](const std::string& logLine, const std::string& message) {
        if (rangedGet_) {
            Log(logLine);
            FallBackToHead();
        } else {
            FailWithLog(status, logLine, message);
        }
    };
    // This is checked before redirects_ grows, so kMaxRedirects hops are followed and the next
    // redirect fails.
    if (redirects_ >= kMaxRedirects) {
        fail("Слишком много переадресаций",
             "Too many redirects (more than " + std::to_string(kMaxRedirects) + ")");
        return;
    }
    const auto location = answer.Location();
    // A Location of only spaces or tabs counts as missing.
    if (!location || text::Trim(*location, " \t").empty()) {
        fail("Переадресация без адреса", "Redirect without a Location");
        return;
    }
    UrlError error = UrlError::None;
    const auto next = ResolveLocation(currentTarget_, *location, &error);
    if (!next) {
        // Only an unsupported scheme gets its own wording; every other resolution error reads as
        // an invalid address.
        const bool otherScheme = error == UrlError::UnsupportedScheme;
        fail(std::string(otherScheme ? "Переадресация не на адрес http:// или https://: "
                                     : "Неверный адрес переадресации: ") +
                 *location,
             std::string(otherScheme ? "Redirect to an unsupported address: "
                                     : "Invalid redirect address: ") +
                 *location);
        return;
    }
    // Count, target and shown address change together; FallBackToHead restores all three from the
    // HEAD's copies.
    ++redirects_;
    currentTarget_ = *next;
    currentUrl_ = next->ToString();
    listener_.QueryAddressChanged(currentUrl_);
    Log("Переадресация...");
    // StartConnection reuses a kept connection only when the new target has the same origin and
    // the GET is not running.
    StartConnection();
}

}  // namespace tolvanix::query
