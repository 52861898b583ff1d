// URLs as users type them and servers give them in Location, and the HEAD
// and ranged GET requests made of them, straight or through a proxy.
//
// Input: seven fields, each ended by a backslash and one more character
// (a doubled backslash stands for one): the typed address, a Location, the
// proxy address, site user and password, proxy user and password. A last
// byte after them holds the switches.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <optional>
#include <string>

#include "check.h"
#include "query/connection.h"
#include "request_check.h"

using namespace tolvanix;
using query::HttpUrl;
using query::UrlError;

namespace {

class NullSocket : public Socket {
public:
    void SetListener(SocketListener*) override {}
    bool Connect(const std::string& host, std::uint16_t port) override {
        FUZZ_CHECK(!host.empty() && port != 0);
        open_ = true;
        return true;
    }
    void StartTls(const TlsSettings&) override {}
    void SendData(const std::string&) override {}
    std::string GetData() override { return {}; }
    void Close() override { open_ = false; }
    bool IsClosed() const override { return !open_; }

private:
    bool open_ = false;
};

class Utf8Codec : public Codec {
public:
    std::string ToSystem(const std::string& utf8) override { return utf8; }
    std::string FromSystem(const std::string& bytes) override { return bytes; }
};

std::optional<HttpUrl> Parsed(std::string_view text) {
    UrlError error = UrlError::Empty;
    auto url = query::ParseHttpUrl(text, &error);
    FUZZ_CHECK(url.has_value() == (error == UrlError::None));
    if (url) fuzz::CheckUrl(*url);
    return url;
}

struct Logins {
    bool site, proxy;
    std::string siteUser, sitePassword, proxyUser, proxyPassword;
};

// The request the query road would send for an address it has read.
void CheckRoad(const query::HttpUrl& readAddress, bool useProxy, const std::string& proxy,
               const Logins& logins) {
    Utf8Codec codec;
    NullSocket socket;
    query::QueryConnection ws(codec);
    if (!ws.OpenSocket(socket, readAddress, useProxy, proxy)) return;
    FUZZ_CHECK(ws.ThroughProxy() == useProxy);
    if (useProxy) {
        const auto address = query::ParseProxyAddress(proxy);
        FUZZ_CHECK(address && ws.ConnectHost == address->host);
    } else {
        FUZZ_CHECK(ws.ConnectHost == readAddress.host);
    }
    query::RequestLogins requestLogins;
    if (logins.site) requestLogins.site = query::Login{logins.siteUser, logins.sitePassword};
    if (logins.proxy) requestLogins.proxy = query::Login{logins.proxyUser, logins.proxyPassword};
    // An https address goes through the proxy's tunnel: inside it the
    // server itself is asked, as a direct one would be.
    const bool proxyAsked = useProxy && !readAddress.secure;
    const std::string request = ws.BuildRequest(query::kHeadRequest, readAddress, requestLogins);
    fuzz::CheckRequest(request, readAddress, proxyAsked, logins.site, logins.proxy);
    const std::string ranged = ws.BuildRequest(query::kRangedGetRequest, readAddress, requestLogins);
    fuzz::CheckRequest(ranged, readAddress, proxyAsked, logins.site, logins.proxy, true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string typed = input.ConsumeRandomLengthString(1024);
    const std::string location = input.ConsumeRandomLengthString(1024);
    const std::string proxy = input.ConsumeRandomLengthString(256);
    Logins logins;
    logins.siteUser = input.ConsumeRandomLengthString(256);
    logins.sitePassword = input.ConsumeRandomLengthString(256);
    logins.proxyUser = input.ConsumeRandomLengthString(256);
    logins.proxyPassword = input.ConsumeRandomLengthString(256);
    const std::uint8_t switches = input.ConsumeIntegral<std::uint8_t>();
    const bool useProxy = switches & 1;
    logins.site = switches & 2;
    logins.proxy = switches & 4;

    if (const auto address = query::ParseProxyAddress(proxy)) {
        FUZZ_CHECK(!address->host.empty() && !fuzz::HasSpaceOrControl(address->host));
        FUZZ_CHECK(address->port != 0);
    }
    Parsed(location);
    const auto base = Parsed(typed);
    if (!base) return 0;
    CheckRoad(*base, useProxy, proxy, logins);

    UrlError error = UrlError::Empty;
    const auto next = query::ResolveLocation(*base, location, &error);
    FUZZ_CHECK(next.has_value() == (error == UrlError::None));
    if (!next) return 0;
    fuzz::CheckUrl(*next);
    // Resolving an absolute address changes nothing.
    const auto same = query::ResolveLocation(*base, next->ToString());
    FUZZ_CHECK(same && same->ToString() == next->ToString());
    // The next hop goes out as the redirect read it.
    CheckRoad(*next, useProxy, proxy, logins);
    return 0;
}
