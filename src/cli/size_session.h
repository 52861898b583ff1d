// One size query without a window: the window's own model, driven from the
// command line. Its log lines and its end are reported as they happen; the
// platform's event loop runs the query.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "proxy_environment.h"
#include "size_report.h"
#include "window/window_model.h"

namespace tolvanix::cli {

// What one address is asked with.
struct SizeQuery {
    std::string url;                   // as given
    std::optional<ProxyRoute> proxy;   // none: straight to the server
    std::optional<std::string> siteUser;
    std::string sitePassword;
    int timeoutMs = window::WindowModel::kQueryTimeoutMs;
    std::string trustedCertificatesFile;  // empty: the system's trust store
};

// The platform's services one query uses; the socket and the timer are its
// own, the rest may be shared.
struct SessionPorts {
    Socket& socket;
    Timer& timer;
    Clock& clock;
    Locale& locale;
    Codec& codec;
};

class SizeSession : public window::WindowObserver {
public:
    // `over` is called once the query is over, from inside a handler of the
    // model: it must not destroy the session before that handler returns.
    SizeSession(const SizeQuery& query, SessionPorts ports,
                std::function<void(const std::string& logLine)> logLine,
                std::function<void()> over);
    ~SizeSession() override;
    SizeSession(const SizeSession&) = delete;
    SizeSession& operator=(const SizeSession&) = delete;

    void Start();
    bool Over() const;
    // What the query gave, once it is over.
    SizeReport Report() const;

    void ControlChanged(window::ControlId id) override;

private:
    class SilentTray : public Tray {
    public:
        void ShowBalloon(BalloonIcon, const std::string&, const std::string&, int) override {}
    };

    SizeQuery query_;
    Clock& clock_;
    SilentTray tray_;
    window::WindowModel form_;
    std::function<void(const std::string&)> logLine_;
    std::function<void()> over_;
    window::ListBoxViewState logView_;  // the log lines reported so far
    std::int64_t startMs_ = 0;
    std::int64_t endMs_ = 0;
    bool reportedOver_ = false;
};

}  // namespace tolvanix::cli
