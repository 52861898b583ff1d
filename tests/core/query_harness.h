// A window model with fakes of everything around it, for the tests of its
// query road.
#pragma once

#include <string>
#include <vector>

#include "fakes.h"
#include "window/window_model.h"

namespace tolvanix::testing {

inline const std::string kOk = "HTTP/1.1 200 OK\r\nServer: t\r\nContent-Length: 1572864\r\n\r\n";

// A window with fakes of everything around it.
struct Harness {
    std::vector<std::string> Log() const {
        return {form.LogList.Items().begin(), form.LogList.Items().end()};
    }
    bool InputsEnabled() const { return form.GetSizeButton.Enabled() && form.AddressBox.Enabled(); }
    void Start(const std::string& url) {
        form.AddressBox.SetText(url);
        form.GetSize();
    }
    // The connection stands and the server's answer comes in one piece.
    void Answer(const std::string& bytes) {
        socket.Connected();
        socket.Arrive(bytes);
    }
    std::string LastRequest() const { return socket.sent.empty() ? "" : socket.sent.back(); }

    FakeSocket socket;
    FakeTray tray;
    FakeClock clock;
    FakeTimer timer;
    FakeLocale locale;
    Utf8Codec codec;
    window::WindowModel form{{socket, tray, clock, timer, locale, codec}};
};

}  // namespace tolvanix::testing
