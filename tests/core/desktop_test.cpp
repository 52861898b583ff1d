#include <gtest/gtest.h>

#include "desktop/web_address.h"
#include "desktop_harness.h"

namespace tolvanix::window {
namespace {

using testing::DesktopHarness;

struct ClipboardCase {
    const char* name;
    std::optional<std::string> clipboard;
    int check1, check6;
    bool lands;
    bool balloon;
    bool query;
};

TEST(Clipboard, CatchesHttpLinksAsTheCheckBoxesSay) {
    const ClipboardCase cases[] = {
        {"link, balloon", "http://s/a.zip", 1, 0, true, true, false},
        {"capitals", "HTTP://s/a.zip", 1, 0, true, true, false},
        {"mixed case", "Http://s/a.zip", 0, 0, true, false, false},
        {"query at once", "http://s/a.zip", 0, 1, true, false, true},
        {"both checked: query, no balloon", "http://s/a.zip", 1, 1, true, false, true},
        {"greyed counts as unchecked", "http://s/a.zip", 2, 2, true, false, false},
        {"several lines land whole", "http://s/a\r\nsecond line", 0, 0, true, false, false},
        {"same as the box", "http://www.example.com/file.zip", 1, 0, false, false, false},
        {"https", "https://s/a", 1, 1, false, false, false},
        {"blank first", " http://s/a", 1, 1, false, false, false},
        {"short", "http:/", 1, 1, false, false, false},
        {"no text", std::nullopt, 1, 1, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DesktopHarness h;
        Form1& form = h.Loaded();
        form.Check1.SetValue(c.check1);
        form.Check6.SetValue(c.check6);
        const std::string before = form.Text1.Text();
        h.clipboard.text = c.clipboard;
        form.ClipboardChanged();
        form.ClipboardChanged();  // one change may be reported twice
        EXPECT_EQ(form.Text1.Text(), c.lands ? *c.clipboard : before);
        EXPECT_EQ(!h.tray.balloons.empty() && h.tray.balloons[0].title == "Link cached", c.balloon);
        EXPECT_EQ(form.LinkBalloonPending, c.balloon);
        EXPECT_EQ(h.socket.attempts.size(), c.query ? 1u : 0u);
    }
}

TEST(Clipboard, LinkCachedBalloonNamesTheFile) {
    DesktopHarness h;
    Form1& form = h.Loaded();
    h.clipboard.text = "http://s/dir/big%20file.iso";
    form.ClipboardChanged();
    ASSERT_EQ(h.tray.balloons.size(), 1u);
    EXPECT_EQ(h.tray.balloons[0].message,
              "big file.iso\r\n\r\n-----------------------------\r\nCLICK TO GET INFO");
    EXPECT_EQ(h.tray.balloons[0].timeoutMs, 2000);
    EXPECT_EQ(h.tray.balloons[0].icon, BalloonIcon::Info);
}

TEST(Clipboard, ALinkCopiedDuringAQueryReplacesIt) {
    DesktopHarness h;
    Form1& form = h.Loaded();
    form.Check6.SetValue(1);
    form.Text1.SetText("http://first/a");
    form.Command1_Click();
    h.clipboard.text = "http://second/b";
    form.ClipboardChanged();
    EXPECT_EQ(form.Text1.Text(), "http://second/b");
    ASSERT_EQ(h.socket.attempts.size(), 2u);
    EXPECT_EQ(h.socket.attempts[1].host, "second");
}

struct BalloonCase {
    int code;
    bool pending;
    bool opens;
    bool queries;
    bool pendingAfter;
};

TEST(TrayBalloons, DecideByTheCodeAndThePendingLink) {
    const BalloonCase cases[] = {
        {1028, false, true, false, false},  {1028, true, false, false, true},
        {1029, true, false, true, false},   {1029, false, false, false, false},
        {1027, true, false, false, true},   {1030, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + (c.pending ? " pending" : ""));
        DesktopHarness h;
        Form1& form = h.Loaded();
        form.Text1.SetText("http://s/file.zip");
        form.LinkBalloonPending = c.pending;
        form.oTrayIcon_BalloonClick(c.code);
        EXPECT_EQ(h.shell.opened.size(), c.opens ? 1u : 0u);
        EXPECT_EQ(h.socket.attempts.size(), c.queries ? 1u : 0u);
        EXPECT_EQ(form.LinkBalloonPending, c.pendingAfter);
    }
}

TEST(TrayBalloons, OnlyWebAddressesReachTheShell) {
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
        Form1& form = h.Loaded();
        form.Text1.SetText(text);
        form.oTrayIcon_BalloonClick(1028);
        EXPECT_EQ(h.shell.opened.size(), address ? 1u : 0u);
    }
}

TEST(TrayMouse, LeftBringsTheWindowBackRightAsksToClose) {
    DesktopHarness h;
    Form1& form = h.Loaded();
    struct FocusSpy : FormObserver {
        void ControlChanged(ControlId) override {}
        void FocusRequested() override { ++focus; }
        void Unloaded() override { ++unloaded; }
        int focus = 0, unloaded = 0;
    } spy;
    form.SetObserver(&spy);

    form.SetState(WindowState::Minimized);
    form.Form_Resize();
    EXPECT_FALSE(form.Visible());
    form.oTrayIcon_TrayMouseEvent(513);
    EXPECT_TRUE(form.Visible());
    EXPECT_EQ(form.State(), WindowState::Normal);
    EXPECT_EQ(spy.focus, 1);

    for (int ignored : {514, 515, 512, 517}) form.oTrayIcon_TrayMouseEvent(ignored);
    EXPECT_TRUE(h.dialogs.shown.empty());

    const std::string before = h.Ini();
    form.oTrayIcon_TrayMouseEvent(516);
    EXPECT_EQ(h.dialogs.shown, std::vector<std::string>{"Tolvanix: Close Program ?"});
    EXPECT_EQ(spy.unloaded, 0);
    EXPECT_TRUE(h.tray.iconShown);
    EXPECT_EQ(h.Ini(), before);

    h.dialogs.answerYes = true;
    form.oTrayIcon_TrayMouseEvent(516);
    EXPECT_EQ(spy.unloaded, 1);
    EXPECT_FALSE(h.tray.iconShown);
    EXPECT_NE(h.Ini().find("ProxyName=localhost:8080"), std::string::npos);
    form.SetObserver(nullptr);
}

TEST(Window, ExpandAndCollapseCompareTheModelsOwnHeight) {
    DesktopHarness h;
    Form1& form = h.Loaded();
    EXPECT_EQ(form.Height(), 6555);
    EXPECT_EQ(form.ClientHeight(), 6045);
    form.Command2_Click();
    EXPECT_EQ(form.Height(), 3735);
    EXPECT_EQ(form.ClientHeight(), 3225);
    EXPECT_EQ(form.Command2.Text(), "6");
    form.Command2_Click();
    EXPECT_EQ(form.Height(), 6555);
    EXPECT_EQ(form.Command2.Text(), "5");
    form.SetHeight(5000);
    form.Command2_Click();
    EXPECT_EQ(form.Height(), 6555);
    EXPECT_EQ(form.Command2.Text(), "5");
}

TEST(Window, LinksOpenTheContactAndTheHomePage) {
    DesktopHarness h;
    Form1& form = h.Loaded();
    form.Label5_Click();
    form.Image1_Click();
    ASSERT_EQ(h.shell.opened.size(), 2u);
    EXPECT_EQ(h.shell.opened[0].rfind("mailto:", 0), 0u);
    EXPECT_EQ(h.shell.opened[1].rfind("http://", 0), 0u);
}

TEST(Window, ResultBalloonDismissedOpensTheAddressUnlessALinkWaits) {
    DesktopHarness h;
    Form1& form = h.Loaded();
    h.clipboard.text = "http://s/a.zip";
    form.ClipboardChanged();  // "Link cached" shown, left to time out
    form.oTrayIcon_BalloonClick(1028);
    form.Command1_Click();
    h.socket.Connected();
    h.socket.Arrive("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n");
    form.oTrayIcon_BalloonClick(1028);  // closing the result balloon
    EXPECT_TRUE(h.shell.opened.empty());
    form.oTrayIcon_BalloonClick(1029);  // clicking it runs the query again
    EXPECT_EQ(h.socket.attempts.size(), 2u);
    EXPECT_FALSE(form.LinkBalloonPending);
}

}  // namespace
}  // namespace tolvanix::window
