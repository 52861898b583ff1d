/*
 * Builds the tray balloons for connecting, a result, an error and a cached link as plain values,
 * joining message parts with "\r\n".
 */
#include "desktop/balloons.h"

namespace tolvanix::desktop {

Balloon ConnectingBalloon() {
    return {BalloonIcon::Info, "Соединение с сервером", "Пожалуста подождите...", 1000};
}

Balloon ResultBalloon(const std::string& resultLine, std::int64_t responseMs,
                      const std::string& fileName, int timeoutMs) {
    // The file name becomes the title, and the caller chooses how long the balloon stays.
    return {BalloonIcon::Info,
            resultLine + "\r\nResponse time: " + std::to_string(responseMs) + "ms\r\n" +
                std::string(32, '-') + "\r\nRIGHT CLICK TO DOWNLOAD",
            fileName, timeoutMs};
}

// Warning icon, with the error code in the title, for a fixed 3000 ms.
Balloon ErrorBalloon(int code, const std::string& text) {
    return {BalloonIcon::Warning, text, "Error " + std::to_string(code), 3000};
}

Balloon LinkCachedBalloon(const std::string& fileName) {
    return {BalloonIcon::Info,
            fileName + "\r\n\r\n" + std::string(29, '-') + "\r\nCLICK TO GET INFO", "Link cached",
            2000};
}

}  // namespace tolvanix::desktop
