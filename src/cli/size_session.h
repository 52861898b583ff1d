// One size query without a window: the window's own model, driven from the
// command line, its log on standard error and its result on standard output.
// The platform runs its event loop between Start() and Finish().
#pragma once

#include <functional>

#include "size_options.h"
#include "window/window_model.h"

namespace tolvanix::cli {

class SizeSession : public window::WindowObserver {
public:
    // `ports.tray` is not used: balloons have no place without a desktop.
    // `stopLoop` is called once the query is over, from inside a handler:
    // it must only ask the event loop to stop after the handler returns.
    SizeSession(const SizeOptions& options, Socket& socket, Clock& clock, Timer& timer,
                Locale& locale, Codec& codec, std::function<void()> stopLoop);
    ~SizeSession() override;

    // Starts the query; false when it is already over (run no loop then).
    bool Start();
    // Prints the outcome and gives the exit status.
    int Finish();

    void ControlChanged(window::ControlId id) override;

private:
    class SilentTray : public Tray {
    public:
        void ShowBalloon(BalloonIcon, const std::string&, const std::string&, int) override {}
    };

    bool QueryOver() const;

    SizeOptions options_;
    SilentTray tray_;
    window::WindowModel form_;
    std::function<void()> stopLoop_;
    window::ListBoxViewState logView_;  // the log lines printed so far
};

}  // namespace tolvanix::cli
