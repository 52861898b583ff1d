// The balloons the program shows at its tray icon.
#pragma once

#include <cstdint>
#include <string>

#include "ports.h"

namespace tolvanix::desktop {

// A balloon as a value: built by the functions below and shown by Show, which passes its fields on
// to the tray.
struct Balloon {
    BalloonIcon icon;
    std::string message;
    std::string title;
    int timeoutMs;
};

Balloon ConnectingBalloon();
Balloon ResultBalloon(const std::string& resultLine, std::int64_t responseMs,
                      const std::string& fileName, int timeoutMs);
Balloon ErrorBalloon(int code, const std::string& text);
Balloon LinkCachedBalloon(const std::string& fileName);

// Hands the fields to Tray::ShowBalloon as icon, message, title and timeout, in that order.
inline void Show(Tray& tray, const Balloon& b) {
    tray.ShowBalloon(b.icon, b.message, b.title, b.timeoutMs);
}

}  // namespace tolvanix::desktop
