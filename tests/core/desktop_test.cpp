/*
 * Drives a whole WindowModel through DesktopHarness to pin the desktop behaviour: links copied to
 * the clipboard, tray balloons and mouse events, the tray area coming and going, expanding and
 * collapsing, link clicks and check box clicks. Each test acts through the model's public calls
 * and then reads what the fakes recorded (balloons shown, addresses opened, connect attempts,
 * dialogs, the icon's state) or the pref.ini text, so outcomes are checked without a real window.
 */
#include <gtest/gtest.h>

#include "desktop/web_address.h"
#include "desktop_harness.h"
#include "window/layout.h"

namespace tolvanix::window {
namespace {

using testing::DesktopHarness;

// The two check box values going in (0, 1 or 2), and whether the text lands in the address box,
// whether a "Link cached" balloon appears and whether a size query starts.
struct ClipboardCase {
    const char* name;
    std::optional<std::string> clipboard;
    int caughtLinkMessage, sizeOnTheFly;
    bool lands;
    bool balloon;
    bool query;
};

TEST(Clipboard, CatchesHttpLinksAsTheCheckBoxesSay) {
    // Mixed-case schemes and several lines both land. With both boxes checked, the query wins over
    // the balloon, and greyed (2) acts as unchecked. A link equal to the box's current text, an
    // ftp link, a leading blank, too short a text and no text at all change nothing.
    const ClipboardCase cases[] = {
        {"link, balloon", "http://s/a.zip", 1, 0, true, true, false},
        {"capitals", "HTTP://s/a.zip", 1, 0, true, true, false},
        {"mixed case", "Http://s/a.zip", 0, 0, true, false, false},
        {"query at once", "http://s/a.zip", 0, 1, true, false, true},
        {"both checked: query, no balloon", "http://s/a.zip", 1, 1, true, false, true},
        {"greyed counts as unchecked", "http://s/a.zip", 2, 2, true, false, false},
        {"several lines land whole", "http://s/a\r\nsecond line", 0, 0, true, false, false},
        {"same as the box", "http://www.example.com/file.zip", 1, 0, false, false, false},
        {"https", "https://s/a", 0, 1, true, false, true},
        {"https in capitals, balloon", "HTTPS://s/a", 1, 0, true, true, false},
        {"ftp", "ftp://s/a", 1, 1, false, false, false},
        {"blank first", " http://s/a", 1, 1, false, false, false},
        {"short", "http:/", 1, 1, false, false, false},
        {"no text", std::nullopt, 1, 1, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DesktopHarness h;
        WindowModel& form = h.Loaded();
        form.CaughtLinkMessageCheck.SetValue(c.caughtLinkMessage);
        form.SizeOnTheFlyCheck.SetValue(c.sizeOnTheFly);
        const std::string before = form.AddressBox.Text();
        h.clipboard.text = c.clipboard;
        form.ClipboardChanged();
        form.ClipboardChanged();  // one change may be reported twice
        EXPECT_EQ(form.AddressBox.Text(), c.lands ? *c.clipboard : before);
        // Only a balloon titled "Link cached" counts, and it must be the first one shown.
        EXPECT_EQ(!h.tray.balloons.empty() && h.tray.balloons[0].title == "Link cached", c.balloon);
        EXPECT_EQ(form.LinkBalloonPending, c.balloon);
        // Exactly one attempt shows that the repeated report starts no second query.
        EXPECT_EQ(h.socket.attempts.size(), c.query ? 1u : 0u);
    }
}

TEST(Clipboard, LinkCachedBalloonNamesTheFile) {
    DesktopHarness h;
    WindowModel& form = h.Loaded();
    h.clipboard.text = "http://s/dir/big%20file.iso";
    form.ClipboardChanged();
    ASSERT_EQ(h.tray.balloons.size(), 1u);
    // The message names the last path segment percent-decoded, so "big%20file.iso" shows as "big
    // file.iso".
    EXPECT_EQ(h.tray.balloons[0].message,
              "big file.iso\r\n\r\n-----------------------------\r\nCLICK TO GET INFO");
    EXPECT_EQ(h.tray.balloons[0].timeoutMs, 2000);
    EXPECT_EQ(h.tray.balloons[0].icon, BalloonIcon::Info);
}

TEST(Clipboard, ALinkCopiedDuringAQueryReplacesIt) {
    DesktopHarness h;
    WindowModel& form = h.Loaded();
    form.SizeOnTheFlyCheck.SetValue(1);
    form.AddressBox.SetText("http://first/a");
    // With size on the fly checked, the new link replaces the address and starts a second attempt,
    // to the new host.
    form.GetSize();
    h.clipboard.text = "http://second/b";
    form.ClipboardChanged();
    EXPECT_EQ(form.AddressBox.Text(), "http://second/b");
    ASSERT_EQ(h.socket.attempts.size(), 2u);
    EXPECT_EQ(h.socket.attempts[1].host, "second");
}

// pending is LinkBalloonPending before the event, and pendingAfter is its expected value after it.
struct BalloonCase {
    int code;
    bool pending;
    bool opens;
    bool queries;
    bool pendingAfter;
};

TEST(TrayBalloons, DecideByTheCodeAndThePendingLink) {
    // 1028 opens the address only when no link is pending, and otherwise keeps the link pending;
    // 1029 runs the query only when a link is pending, then clears it; 1027 and 1030 change
    // nothing.
    const BalloonCase cases[] = {
        {1028, false, true, false, false},  {1028, true, false, false, true},
        {1029, true, false, true, false},   {1029, false, false, false, false},
        {1027, true, false, false, true},   {1030, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + (c.pending ? " pending" : ""));
        DesktopHarness h;
        WindowModel& form = h.Loaded();
        form.AddressBox.SetText("http://s/file.zip");
        form.LinkBalloonPending = c.pending;
        form.BalloonEvent(c.code);
        EXPECT_EQ(h.shell.opened.size(), c.opens ? 1u : 0u);
        EXPECT_EQ(h.socket.attempts.size(), c.queries ? 1u : 0u);
        EXPECT_EQ(form.LinkBalloonPending, c.pendingAfter);
    }
}

TEST(TrayBalloons, OnlyWebAddressesReachTheShell) {
    // The text is trimmed, its scheme lowercased, and spaces and quotes percent-encoded; line
    // breaks, file paths, bare words, other schemes and empty text give no address.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"http://s/file.zip", "http://s/file.zip"},
        {"HTTPS://s/a b", "https://s/a%20b"},
        {"  http://s/a  ", "http://s/a"},
        {"http://s/\" --new-window file:///etc", "http://s/%22%20--new-window%20file:///etc"},
        {"http://s/a\r\nb", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"C:\\Windows\\System32\\calc.exe", std::nullopt},
        {"calc", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, address] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(desktop::WebAddressForShell(text), address);
        DesktopHarness h;
        WindowModel& form = h.Loaded();
        form.AddressBox.SetText(text);
        form.BalloonEvent(1028);
        // The form hands the shell only what WebAddressForShell accepts.
        EXPECT_EQ(h.shell.opened.size(), address ? 1u : 0u);
    }
}

TEST(TrayMouse, LeftBringsTheWindowBackRightAsksToClose) {
    DesktopHarness h;
    WindowModel& form = h.Loaded();
    struct FocusSpy : WindowObserver {
        void ControlChanged(ControlId) override {}
        void FocusRequested() override { ++focus; }
        void ProgramClosed() override { ++unloaded; }
        int focus = 0, unloaded = 0;
    } spy;
    form.SetObserver(&spy);

    // Minimising while the tray icon is present hides the window; 513 on the icon restores it to
    // Normal and asks for focus once.
    form.SetState(WindowState::Minimized);
    form.WindowResized();
    EXPECT_FALSE(form.Visible());
    form.TrayMouseEvent(513);
    EXPECT_TRUE(form.Visible());
    EXPECT_EQ(form.State(), WindowState::Normal);
    EXPECT_EQ(spy.focus, 1);

    // These codes open no dialog.
    for (int ignored : {514, 515, 512, 517}) form.TrayMouseEvent(ignored);
    EXPECT_TRUE(h.dialogs.shown.empty());

    // Declining the close dialog leaves the program running, the icon shown and pref.ini
    // untouched; accepting closes it, removes the icon and writes pref.ini, with the default proxy
    // among the settings.
    const std::string before = h.Ini();
    form.TrayMouseEvent(516);
    EXPECT_EQ(h.dialogs.shown, std::vector<std::string>{"Tolvanix: Close Program ?"});
    EXPECT_EQ(spy.unloaded, 0);
    EXPECT_TRUE(h.tray.iconShown);
    EXPECT_EQ(h.Ini(), before);

    h.dialogs.answerYes = true;
    form.TrayMouseEvent(516);
    EXPECT_EQ(spy.unloaded, 1);
    EXPECT_FALSE(h.tray.iconShown);
    EXPECT_NE(h.Ini().find("ProxyName=localhost:8080"), std::string::npos);
    // Detached because spy is destroyed before the harness's model.
    form.SetObserver(nullptr);
}

TEST(TrayMouse, AWindowStartedInTheTrayIsNeverShownMinimisedOnItsWayOut) {
    // What the front end is told, in order: a window shown while still
    // minimised would reach the screen minimised and only then be restored.
    DesktopHarness h("[Form]\r\nMinOrNorm=1\r\nVisible=False\r\n", true);
    struct WindowSpy : WindowObserver {
        explicit WindowSpy(WindowModel& f) : form(f) {}
        void ControlChanged(ControlId id) override {
            // Records visibility and state at each window notification, in order.
            if (id == ControlId::Window) seen.emplace_back(form.Visible(), form.State());
        }
        void FocusRequested() override {}
        void ProgramClosed() override {}
        WindowModel& form;
        std::vector<std::pair<bool, WindowState>> seen;
    } spy(h.Form());
    // Attached through h.Form() before Loaded, so the spy sees every window notification StartUp
    // sends.
    h.Form().SetObserver(&spy);
    WindowModel& form = h.Loaded();
    ASSERT_FALSE(spy.seen.empty());
    for (const auto& [visible, state] : spy.seen) EXPECT_FALSE(visible) << "shown at start-up";
    spy.seen.clear();
    form.TrayMouseEvent(513);
    ASSERT_FALSE(spy.seen.empty());
    // Any notification that shows the window must find it already Normal, and the last one must be
    // shown and Normal.
    for (const auto& [visible, state] : spy.seen)
        if (visible) EXPECT_EQ(state, WindowState::Normal);
    EXPECT_EQ(spy.seen.back(), std::make_pair(true, WindowState::Normal));
    form.SetObserver(nullptr);
}

TEST(TrayArea, WhenItGoesAHiddenWindowComesBackAndMinimisingNoLongerHidesIt) {
    struct Case {
        const char* name;
        const char* ini;
        bool visibleBefore;
    };
    // One window starts hidden in the tray (MinOrNorm=1, Visible=False), the other on screen.
    for (const Case& c :
         {Case{"hidden in the tray", "[Form]\r\nMinOrNorm=1\r\nVisible=False\r\n", false},
          Case{"on screen", "[Form]\r\nMinOrNorm=0\r\n", true}}) {
        SCOPED_TRACE(c.name);
        DesktopHarness h(c.ini, true);
        WindowModel& form = h.Loaded();
        ASSERT_EQ(form.Visible(), c.visibleBefore);
        const WindowState stateBefore = form.State();
        // Losing the tray area shows the window; the hidden one comes back Normal, and the visible
        // one keeps its state.
        form.TrayAvailabilityChanged(false);
        EXPECT_TRUE(form.Visible());
        EXPECT_EQ(form.State(), c.visibleBefore ? stateBefore : WindowState::Normal);
        // Minimised, it stays on the taskbar.
        form.SetState(WindowState::Minimized);
        form.WindowResized();
        EXPECT_TRUE(form.Visible());
        // The area comes back (its icon with it, as the platform does): the
        // window minimised meanwhile goes there, and so does it when
        // minimised again.
        form.TrayAvailabilityChanged(true);
        EXPECT_TRUE(h.tray.iconShown);
        EXPECT_FALSE(form.Visible());
        form.TrayMouseEvent(513);
        EXPECT_TRUE(form.Visible());
        form.SetState(WindowState::Minimized);
        form.WindowResized();
        EXPECT_FALSE(form.Visible());
        // Closed while hidden and minimised, the window is saved as MinOrNorm=1 and Visible=False.
        form.RunCloseSteps();
        EXPECT_FALSE(h.tray.iconShown);
        EXPECT_NE(h.Ini().find("MinOrNorm=1\r\n"), std::string::npos);
        EXPECT_NE(h.Ini().find("Visible=False\r\n"), std::string::npos);
    }
}

TEST(TrayArea, OneThatComesAfterStartUpGetsTheIcon) {
    DesktopHarness h;
    // Set before Loaded so that no tray area exists at start-up.
    h.tray.available = false;
    WindowModel& form = h.Loaded();
    EXPECT_FALSE(h.tray.iconShown);
    form.TrayAvailabilityChanged(false);  // no news
    EXPECT_FALSE(h.tray.iconShown);
    form.TrayAvailabilityChanged(true);
    EXPECT_TRUE(h.tray.iconShown);
    // The late icon is shown active, with the program's tooltip.
    EXPECT_TRUE(h.tray.active);
    EXPECT_EQ(h.tray.tooltip, "Tolvanix");
    EXPECT_TRUE(form.Visible());
    form.SetState(WindowState::Minimized);
    form.WindowResized();
    EXPECT_FALSE(form.Visible());
    form.RunCloseSteps();
    EXPECT_FALSE(h.tray.iconShown);
    // After the close nothing more happens to the window.
    form.TrayAvailabilityChanged(false);
    EXPECT_FALSE(form.Visible());
}

TEST(Window, ExpandAndCollapseCompareTheModelsOwnHeight) {
    DesktopHarness h;
    WindowModel& form = h.Loaded();
    // Expanded defaults are 6555 outer and 6045 client height; collapsed ones are 3735 and 3375,
    // with the button showing "6", and "5" once expanded again.
    EXPECT_EQ(form.Height(), 6555);
    EXPECT_EQ(form.ClientHeight(), 6045);
    form.ToggleExpanded();
    EXPECT_EQ(form.Height(), 3735);
    EXPECT_EQ(form.ClientHeight(), 3375);
    // Collapsed, the bottom row stays whole and the frames below it hidden.
    const WindowLayout& layout = MainWindowLayout();
    for (ControlId id : {ControlId::VersionLabel, ControlId::HomePagePicture, ControlId::ContactLink})
        EXPECT_LE(layout.Of(id).top + layout.Of(id).height, form.ClientHeight()) << int(id);
    for (ControlId id : {ControlId::SiteLoginFrame, ControlId::ProxyFrame})
        EXPECT_GE(layout.Of(id).top, form.ClientHeight()) << int(id);
    EXPECT_EQ(form.ExpandButton.Text(), "6");
    form.ToggleExpanded();
    EXPECT_EQ(form.Height(), 6555);
    EXPECT_EQ(form.ExpandButton.Text(), "5");
    // A height of 5000, below the full 6555, makes the toggle expand rather than collapse.
    form.SetHeight(5000);
    form.ToggleExpanded();
    EXPECT_EQ(form.Height(), 6555);
    EXPECT_EQ(form.ExpandButton.Text(), "5");
}

TEST(Window, LinksOpenTheContactAndTheHomePage) {
    DesktopHarness h;
    WindowModel& form = h.Loaded();
    form.OpenContactAddress();
    form.OpenHomePage();
    ASSERT_EQ(h.shell.opened.size(), 2u);
    EXPECT_EQ(h.shell.opened[0].rfind("mailto:", 0), 0u);
    EXPECT_EQ(h.shell.opened[1].rfind("http://", 0), 0u);
}

TEST(Window, ResultBalloonDismissedOpensTheAddressUnlessALinkWaits) {
    DesktopHarness h;
    WindowModel& form = h.Loaded();
    h.clipboard.text = "http://s/a.zip";
    form.ClipboardChanged();  // "Link cached" shown, left to time out
    // Dismissed while the link is pending, this keeps it pending, so the later dismissal of the
    // result balloon opens nothing either.
    form.BalloonEvent(1028);
    form.GetSize();
    // The fake connects and delivers a complete answer, which brings up the result balloon.
    h.socket.Connected();
    h.socket.Arrive("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n");
    form.BalloonEvent(1028);  // closing the result balloon
    EXPECT_TRUE(h.shell.opened.empty());
    form.BalloonEvent(1029);  // clicking it runs the query again
    EXPECT_EQ(h.socket.attempts.size(), 2u);
    EXPECT_FALSE(form.LinkBalloonPending);
}

TEST(Window, AUserClickChecksABoxThatIsNotCheckedAndStoresIt) {
    // A box that pref.ini greyed (2) becomes checked, as a native check box
    // does; a click never greys one.
    const struct {
        const char* stored;
        int afterClick;
    } cases[] = {{"0", 1}, {"1", 0}, {"2", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        DesktopHarness h(std::string("[Form]\r\nAutoSize=") + c.stored + "\r\n", true);
        WindowModel& form = h.Loaded();
        form.ControlClicked(ControlId::SizeOnTheFlyCheck);
        EXPECT_EQ(form.SizeOnTheFlyCheck.Value(), c.afterClick);
        EXPECT_NE(h.Ini().find("AutoSize=" + std::to_string(c.afterClick)), std::string::npos);
    }
}

TEST(Window, ClicksReachTheirControls) {
    DesktopHarness h;
    WindowModel& form = h.Loaded();
    form.ControlClicked(ControlId::ExpandButton);
    EXPECT_EQ(form.Height(), 3735);
    // Checking the proxy box enables its frame.
    form.ControlClicked(ControlId::UseProxyCheck);
    EXPECT_TRUE(form.ProxyFrame.Enabled());
    form.ControlClicked(ControlId::ContactLink);
    form.ControlClicked(ControlId::HomePagePicture);
    EXPECT_EQ(h.shell.opened.size(), 2u);
    form.ControlClicked(ControlId::ResultLine);  // a plain label does nothing
    EXPECT_TRUE(h.socket.attempts.empty());
    // Only the Get Size click dials.
    form.ControlClicked(ControlId::GetSizeButton);
    EXPECT_EQ(h.socket.attempts.size(), 1u);
}

}  // namespace
}  // namespace tolvanix::window
