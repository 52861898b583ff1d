// The whole query road of the window, from "Get Size !" to its end, driven
// by a script of what the user, the network and the clock do. The fake
// ports deliver only what a real platform could: a connection's events
// stop once it is closed, and data comes only on a standing connection.
//
// Script, one step a line:
//   U url           the address box        P host:port  use this proxy
//   S user pass     site login on          X user pass  proxy login on
//   N               refuse the next connection attempt outright
//   K               click "Get Size !"     (the first event clicks anyway)
//   C               the connection stands
//   D bytes         data arrives (\r \n \t \0 \\ \xHH escapes)
//   L               the TLS handshake the query started succeeds
//   Z               the server closes      E number     a socket error
//   T               the query's timer fires
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "check.h"
#include "query/answer.h"
#include "query/size_text.h"
#include "request_check.h"
#include "window/window_model.h"

using namespace tolvanix;
using window::QueryOutcome;
using window::WindowModel;

namespace {

// The host a request's Host line names, without its port (an address may
// name the default one or leave it out), in lower case.
std::string HostName(std::string_view request) {
    const auto start = request.find("\r\nHost: ");
    if (start == std::string_view::npos) return {};
    const auto end = request.find("\r\n", start + 2);
    std::string host(request.substr(start + 8, end - start - 8));
    const auto colon = host.rfind(':');
    if (colon != std::string::npos && host.find(']', colon) == std::string::npos)
        host.erase(colon);
    for (char& c : host) c = char(std::tolower(static_cast<unsigned char>(c)));
    return host;
}

// An empty line: a line ends in LF, with or without a CR before it.
bool EndsAHeader(std::string_view received) {
    return received.find("\n\r\n") != std::string_view::npos ||
           received.find("\n\n") != std::string_view::npos;
}

bool SaysKeepAlive(std::string_view received) {
    std::string lower(received);
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("keep-alive") != std::string::npos;
}

class FuzzSocket : public Socket {
public:
    enum class State { Closed, Connecting, Connected, PeerGone };

    void SetListener(SocketListener* listener) override { listener_ = listener; }
    bool Connect(const std::string& host, std::uint16_t port) override {
        FUZZ_CHECK(!host.empty() && port != 0);
        Close();
        if (refuseNext) {
            refuseNext = false;
            return false;
        }
        state_ = State::Connecting;
        tlsStarted_ = tlsUp_ = false;
        attempts.push_back({host, port, {}, 0});
        return true;
    }
    void StartTls(const TlsSettings& settings) override {
        // Once a connection, on a standing one, before any request but a
        // proxy's CONNECT.
        FUZZ_CHECK(state_ == State::Connected && !tlsStarted_);
        FUZZ_CHECK(!settings.serverName.empty());
        FUZZ_CHECK(attempts.back().requests == 0 ||
                   attempts.back().request.compare(0, 8, "CONNECT ") == 0);
        tlsStarted_ = true;
    }
    void SendData(const std::string& bytes) override {
        // One request a connection (after a tunnel's CONNECT), and only on a
        // standing one; nothing while TLS is being set up. Another HEAD may
        // follow on it, to the same host, once a HEAD's answer has ended
        // there with the server's keep-alive.
        FUZZ_CHECK(state_ == State::Connected);
        FUZZ_CHECK(tlsStarted_ == tlsUp_);
        Attempt& attempt = attempts.back();
        const bool tunnel = bytes.compare(0, 8, "CONNECT ") == 0;
        FUZZ_CHECK(!tunnel || attempt.requests == 0);
        const bool afterTunnel =
            attempt.requests == 1 && attempt.request.compare(0, 8, "CONNECT ") == 0;
        const bool again = attempt.requests >= 1 && bytes.compare(0, 5, "HEAD ") == 0 &&
                           attempt.request.compare(0, 5, "HEAD ") == 0 &&
                           HostName(bytes) == HostName(attempt.request) &&
                           EndsAHeader(attempt.sinceRequest) &&
                           SaysKeepAlive(attempt.sinceRequest);
        FUZZ_CHECK(++attempt.requests == 1 || (afterTunnel && tlsUp_) || again);
        attempt.request = bytes;
        attempt.sinceRequest.clear();
        sent.push_back(bytes);
        sentOverTls.push_back(tlsUp_);
    }
    std::string GetData() override { return std::exchange(pending_, {}); }
    void Close() override {
        state_ = State::Closed;
        tlsStarted_ = tlsUp_ = false;
        pending_.clear();
    }
    bool IsClosed() const override {
        return state_ != State::Connecting && state_ != State::Connected;
    }

    void Connected() {
        if (state_ != State::Connecting) return;
        state_ = State::Connected;
        listener_->Connected();
    }
    void TlsUp() {
        if (state_ != State::Connected || !tlsStarted_ || tlsUp_) return;
        tlsUp_ = true;
        listener_->TlsEstablished();
    }
    void Arrive(const std::string& bytes) {
        // Nothing comes through while the handshake runs.
        if (state_ != State::Connected || bytes.empty() || tlsStarted_ != tlsUp_) return;
        attempts.back().received += bytes;
        attempts.back().sinceRequest += bytes;
        pending_ += bytes;
        listener_->DataArrived(pending_.size());
    }
    void PeerClose() {
        if (state_ != State::Connected) return;
        state_ = State::PeerGone;
        listener_->PeerClosed();
    }
    void Fail(int number) {
        if (state_ != State::Connecting && state_ != State::Connected) return;
        state_ = State::PeerGone;
        listener_->Failed(number, {});
    }

    struct Attempt {
        std::string host;
        std::uint16_t port;
        std::string received;
        int requests;
        std::string request{};
        std::string sinceRequest{};  // what came after the last request
    };
    std::vector<Attempt> attempts;
    std::vector<std::string> sent;
    std::vector<bool> sentOverTls;
    bool refuseNext = false;

private:
    SocketListener* listener_ = nullptr;
    State state_ = State::Closed;
    bool tlsStarted_ = false;
    bool tlsUp_ = false;
    std::string pending_;
};

class FuzzTimer : public Timer {
public:
    void Start(int, std::function<void()> onTimeout) override { shot_ = std::move(onTimeout); }
    void Stop() override { shot_ = nullptr; }
    bool Running() const { return bool(shot_); }
    void Fire() {
        if (auto shot = std::exchange(shot_, nullptr)) shot();
    }

private:
    std::function<void()> shot_;
};

class CountingTray : public Tray {
public:
    void ShowBalloon(BalloonIcon, const std::string&, const std::string&, int) override { ++shown; }
    int shown = 0;
};

class StepClock : public Clock {
public:
    std::int64_t NowMs() override { return now += 7; }
    std::int64_t now = 0;
};

class PlainLocale : public Locale {
public:
    NumberFormat Numbers() override { return {}; }
};

class Utf8Codec : public Codec {
public:
    std::string ToSystem(const std::string& utf8) override { return utf8; }
    std::string FromSystem(const std::string& bytes) override { return bytes; }
};

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string Unescape(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        switch (c) {
            case 'r': out += '\r'; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case '0': out += '\0'; break;
            case 'x':
                if (i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
                    out += char(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
                    i += 2;
                    break;
                }
                [[fallthrough]];
            default: out += c; break;
        }
    }
    return out;
}

std::pair<std::string, std::string> TwoWords(std::string_view s) {
    const auto space = s.find(' ');
    if (space == std::string_view::npos) return {std::string(s), {}};
    return {std::string(s.substr(0, space)), std::string(s.substr(space + 1))};
}

// A shown size must be one the server wrote: some number in the answer.
bool SizeWasWritten(const std::string& shown, const std::string& received) {
    const std::string unknown = std::string(query::kUnknownSizeText) + " - ";
    if (shown.compare(0, unknown.size(), unknown) == 0) return true;
    for (std::size_t i = 0; i < received.size();) {
        if (!(received[i] >= '0' && received[i] <= '9')) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < received.size() && received[end] >= '0' && received[end] <= '9') ++end;
        for (std::size_t from = i; from < end; ++from) {
            if (end - from > 19) continue;
            const std::uint64_t n = std::stoull(received.substr(from, end - from));
            if (n > std::uint64_t(INT64_MAX)) continue;
            const std::string text = query::SizeText(std::int64_t(n), NumberFormat{}) + " - ";
            if (shown.compare(0, text.size(), text) == 0) return true;
        }
        i = end;
    }
    return false;
}

class Road {
public:
    Road() : form_({socket_, tray_, clock_, timer_, locale_, codec_}) {}

    void Run(std::string_view script) {
        std::size_t steps = 0;
        for (std::size_t pos = 0; pos < script.size() && steps < 2000; ++steps) {
            auto end = script.find('\n', pos);
            if (end == std::string_view::npos) end = script.size();
            Step(script.substr(pos, end - pos));
            pos = end + 1;
        }
        // Whatever happened, the query ends when its time is up.
        if (form_.Outcome().kind == QueryOutcome::Kind::Running) {
            const bool secondQuestion = AskingByGet();
            timer_.Fire();
            const auto& outcome = form_.Outcome();
            if (secondQuestion) {
                // The HEAD's answer stands: a 200 without a size, or its
                // refusal.
                const bool unsized = outcome.kind == QueryOutcome::Kind::Result &&
                                     outcome.method == "HEAD" && !outcome.bytes;
                const bool refused =
                    outcome.kind == QueryOutcome::Kind::Error &&
                    (outcome.code == 403 || outcome.code == 405 || outcome.code == 501);
                FUZZ_CHECK(unsized || refused);
            } else {
                FUZZ_CHECK(outcome.kind == QueryOutcome::Kind::Error);
                FUZZ_CHECK(outcome.code == 10060);
            }
            CheckState();
        }
    }

private:
    void Step(std::string_view line) {
        if (line.empty()) return;
        const char command = line[0];
        const std::string_view rest = line.size() > 2 ? line.substr(2) : std::string_view();
        switch (command) {
            case 'U':
                form_.AddressBox.SetText(std::string(rest));
                return;
            case 'P':
                form_.UseProxyCheck.SetValue(1);
                form_.ProxyAddressBox.SetText(std::string(rest));
                return;
            case 'S': {
                const auto [user, password] = TwoWords(rest);
                form_.SiteLoginCheck.SetValue(1);
                form_.SiteUserBox.SetText(user);
                form_.SitePasswordBox.SetText(password);
                return;
            }
            case 'X': {
                const auto [user, password] = TwoWords(rest);
                form_.ProxyUserBox.SetText(user);
                form_.ProxyPasswordBox.SetText(password);
                return;
            }
            case 'N':
                socket_.refuseNext = true;
                return;
            case 'K':
                Click();
                break;
            case 'C':
            case 'L':
            case 'D':
            case 'Z':
            case 'E':
            case 'T': {
                if (!clicked_) Click();
                const auto before = form_.Outcome();
                const int balloons = tray_.shown;
                if (command == 'C') socket_.Connected();
                if (command == 'L') socket_.TlsUp();
                if (command == 'D') socket_.Arrive(Unescape(rest));
                if (command == 'Z') socket_.PeerClose();
                if (command == 'E')
                    socket_.Fail(int(std::strtol(std::string(rest).c_str(), nullptr, 10)));
                if (command == 'T') timer_.Fire();
                // An ended query stays as it ended.
                if (before.kind != QueryOutcome::Kind::Running) {
                    FUZZ_CHECK(form_.Outcome().kind == before.kind);
                    FUZZ_CHECK(form_.Outcome().message == before.message);
                    FUZZ_CHECK(tray_.shown == balloons);
                }
                break;
            }
            default:
                return;
        }
        CheckState();
    }

    // Whether the running query has gone on to the ranged GET.
    bool AskingByGet() const {
        for (const std::string& line : form_.LogList.Items())
            if (line.find("спрашиваю первый байт запросом GET") != std::string::npos) return true;
        return false;
    }

    void Click() {
        clicked_ = true;
        firstAttempt_ = socket_.attempts.size();
        firstRequest_ = socket_.sent.size();
        requested_ = query::ParseHttpUrl(form_.AddressBox.Text());
        viaProxy_ = form_.UseProxyCheck.IsOn();
        siteLogin_ = form_.SiteLoginCheck.IsOn();
        proxy_ = query::ParseProxyAddress(form_.ProxyAddressBox.Text());
        form_.GetSize();
    }

    void CheckState() {
        const auto& outcome = form_.Outcome();
        const bool inputsOn = form_.GetSizeButton.Enabled() && form_.AddressBox.Enabled();
        if (outcome.kind == QueryOutcome::Kind::Running) {
            FUZZ_CHECK(!form_.GetSizeButton.Enabled() && !form_.AddressBox.Enabled());
            FUZZ_CHECK(timer_.Running());  // so it cannot hang
        } else {
            FUZZ_CHECK(inputsOn);
            FUZZ_CHECK(!timer_.Running());
            FUZZ_CHECK(socket_.IsClosed());
        }
        // One connection for the address, one for each redirect, and one
        // for the ranged GET.
        const std::size_t attempts = socket_.attempts.size() - firstAttempt_;
        FUZZ_CHECK(attempts <= 2 + query::SizeQuery::kMaxRedirects);
        for (std::size_t i = firstAttempt_; i < socket_.attempts.size(); ++i) {
            // The whole query keeps the route it started on.
            if (viaProxy_) {
                FUZZ_CHECK(proxy_ && socket_.attempts[i].host == proxy_->host &&
                           socket_.attempts[i].port == proxy_->port);
            }
        }
        for (std::size_t i = firstRequest_; i < socket_.sent.size(); ++i) CheckSent(i);
        checkedRequests_ = socket_.sent.size();
        if (outcome.kind == QueryOutcome::Kind::Result) {
            FUZZ_CHECK(!socket_.attempts.empty());
            FUZZ_CHECK(form_.ResultLine.Text() == outcome.message);
            // In the answer to the last request of the method judged: the
            // GET's, or the HEAD's when the GET told nothing.
            FUZZ_CHECK(outcome.method == "HEAD" || outcome.method == "GET");
            const std::string asked = outcome.method + " ";
            const FuzzSocket::Attempt* judged = nullptr;
            for (std::size_t i = socket_.attempts.size(); i-- > firstAttempt_ && !judged;)
                if (socket_.attempts[i].request.compare(0, asked.size(), asked) == 0)
                    judged = &socket_.attempts[i];
            FUZZ_CHECK(judged);
            FUZZ_CHECK(SizeWasWritten(outcome.message, judged->received));
        }
    }

    void CheckSent(std::size_t i) {
        if (i < checkedRequests_) return;
        const std::string& request = socket_.sent[i];
        const bool overTls = socket_.sentOverTls[i];
        const bool proxyLogin = request.find("\r\nProxy-Authorization: ") != std::string::npos;
        if (request.compare(0, 8, "CONNECT ") == 0) {
            // Only to the proxy, in the clear, for an https server; the
            // proxy's login goes here.
            FUZZ_CHECK(viaProxy_ && !overTls);
            const auto space = request.find(' ', 8);
            FUZZ_CHECK(space != std::string::npos);
            const std::string authority = request.substr(8, space - 8);
            const auto server = query::ParseHttpUrl("https://" + authority);
            FUZZ_CHECK(server && server->portWritten && server->target == "/");
            fuzz::CheckTunnelRequest(request, authority, proxyLogin);
            FUZZ_CHECK(proxyLogin);
            return;
        }
        // HEAD, then at most one ranged GET (and its redirects) in a query.
        const bool rangedGet = request.compare(0, 4, "GET ") == 0;
        const std::size_t from = rangedGet ? 4 : 5;
        const auto space = request.find(' ', from);
        FUZZ_CHECK((rangedGet || request.compare(0, 5, "HEAD ") == 0) &&
                   space != std::string::npos);
        if (!rangedGet) {
            std::size_t previous = i;
            while (previous > firstRequest_ &&
                   socket_.sent[previous - 1].compare(0, 8, "CONNECT ") == 0)
                --previous;
            FUZZ_CHECK(previous == firstRequest_ ||
                       socket_.sent[previous - 1].compare(0, 5, "HEAD ") == 0);
        }
        const std::string target = request.substr(from, space - from);
        // The URL this request is for: a proxy is asked for plain http in
        // the absolute form, https goes to the server itself through TLS.
        std::optional<query::HttpUrl> url;
        if (viaProxy_ && !overTls) {
            url = query::ParseHttpUrl(target);
        } else {
            const auto host = request.find("\r\nHost: ");
            FUZZ_CHECK(host != std::string::npos);
            const auto hostEnd = request.find("\r\n", host + 2);
            url = query::ParseHttpUrl((overTls ? "https://" : "http://") +
                                      request.substr(host + 8, hostEnd - host - 8) + target);
        }
        FUZZ_CHECK(url && requested_);
        FUZZ_CHECK(url->secure == overTls);
        const bool siteLogin = request.find("\r\nAuthorization: ") != std::string::npos;
        const bool toProxy = viaProxy_ && !url->secure;
        fuzz::CheckRequest(request, *url, toProxy, siteLogin, proxyLogin, rangedGet);
        // The site login goes to the site asked for and nowhere else.
        // (The login boxes are read when the query starts.)
        FUZZ_CHECK(siteLogin == (siteLogin_ && query::SameOrigin(*url, *requested_)));
        // The proxy's login never goes inside a tunnel.
        FUZZ_CHECK(proxyLogin == toProxy);
    }

    FuzzSocket socket_;
    CountingTray tray_;
    StepClock clock_;
    FuzzTimer timer_;
    PlainLocale locale_;
    Utf8Codec codec_;
    WindowModel form_;

    bool clicked_ = false;
    std::size_t firstAttempt_ = 0, firstRequest_ = 0, checkedRequests_ = 0;
    std::optional<query::HttpUrl> requested_;
    bool viaProxy_ = false;
    bool siteLogin_ = false;
    std::optional<query::ProxyAddress> proxy_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Road road;
    road.Run(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
