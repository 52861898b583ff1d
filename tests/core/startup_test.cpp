/*
 * Runs WindowModel through DesktopHarness, whose members fake the tray, clipboard, autorun entry,
 * instance check, dialogs, socket, secret store and settings file. Each test builds a harness,
 * optionally from settings text, then calls Loaded to run the startup steps and inspects the
 * controls and fakes. RunCloseSteps runs the shutdown steps, and Ini then returns the file's text.
 * Passwords written to the file take a protected: form kept through the secret store, while an
 * older plain Base64 value is still read. Most check boxes write their key as soon as they change;
 * texts and the window state are written at close.
 */
#include <gtest/gtest.h>

#include "desktop_harness.h"

namespace tolvanix::window {
namespace {

using testing::DesktopHarness;

TEST(Startup, FirstStartWithoutASettingsFile) {
    DesktopHarness h;
    WindowModel& form = h.Loaded();
    EXPECT_TRUE(h.loadResult);
    EXPECT_EQ(form.VersionLabel.Text(), "Ver. 1.5.75");
    EXPECT_EQ(form.CaughtLinkMessageCheck.Value(), 1);
    EXPECT_EQ(form.ConnectingMessageCheck.Value(), 1);
    EXPECT_EQ(form.SizeOnTheFlyCheck.Value(), 0);
    EXPECT_EQ(form.UseProxyCheck.Value(), 0);
    EXPECT_EQ(form.AutostartCheck.Value(), 0);
    EXPECT_EQ(form.SiteLoginCheck.Value(), 0);
    EXPECT_FALSE(form.SiteLoginFrame.Enabled());
    EXPECT_FALSE(form.ProxyFrame.Enabled());
    EXPECT_EQ(form.BalloonTimeList.Text(), "3000");
    EXPECT_EQ(form.ProxyAddressBox.Text(), "localhost:8080");
    for (Control* box :
         {&form.ProxyUserBox, &form.ProxyPasswordBox, &form.SiteUserBox, &form.SitePasswordBox})
        EXPECT_EQ(box->Text(), "");
    EXPECT_EQ(form.State(), WindowState::Normal);
    EXPECT_TRUE(form.Visible());
    EXPECT_EQ(form.ExpandButton.Text(), "6");
    EXPECT_TRUE(h.tray.active);
    EXPECT_TRUE(h.tray.iconShown);
    EXPECT_EQ(h.tray.tooltip, "Tolvanix");
    EXPECT_TRUE(h.clipboard.watching);
    EXPECT_TRUE(h.autorun.writes.empty());
    // Load writes only the two message check boxes, each at its default 1; none of the other
    // defaults reaches the file.
    EXPECT_EQ(h.Ini(), "[Form]\r\nCachedLinkMessage=1\r\nConnectingMessage=1\r\n");
}

TEST(Startup, StoredValuesComeBackAndReStoreThemselves) {
    DesktopHarness h(
        "[Form]\r\nMinOrNorm=0\r\nVisible=True\r\nCachedLinkMessage=0\r\nConnectingMessage=1\r\n"
        "AutoSize=1\r\nUseProxy=1\r\nMessageTime=5000\r\n"
        "[Prox]\r\nProxyName=proxy:3128\r\n"
        "[Auzh]\r\nAuzhName=pu\r\nAuzhPass=cHA=\r\nSiteAuzhName=su\r\nSiteAuzhPass=protected:ss\r\n",
        true);
    // An existing autostart entry makes the box checked, even when it names another path.
    h.autorun.entry = "\"C:\\Old\\tolvanix.exe\"";
    WindowModel& form = h.Loaded();
    EXPECT_EQ(form.CaughtLinkMessageCheck.Value(), 0);
    EXPECT_EQ(form.SizeOnTheFlyCheck.Value(), 1);
    EXPECT_EQ(form.UseProxyCheck.Value(), 1);
    EXPECT_TRUE(form.ProxyFrame.Enabled());
    EXPECT_EQ(form.AutostartCheck.Value(), 1);
    // The entry is rewritten with the running program's place.
    EXPECT_EQ(h.autorun.writes, std::vector<std::string>{"Tolvanix=" + h.dir.Path() + "/tolvanix"});
    EXPECT_EQ(form.BalloonTimeList.Text(), "5000");
    EXPECT_EQ(form.ProxyAddressBox.Text(), "proxy:3128");
    EXPECT_EQ(form.ProxyUserBox.Text(), "pu");
    EXPECT_EQ(form.ProxyPasswordBox.Text(), "pp");  // an older plain Base64 value
    EXPECT_EQ(form.SiteUserBox.Text(), "su");
    // With this harness the protected:ss value comes back through the secret store as ss.
    EXPECT_EQ(form.SitePasswordBox.Text(), "ss");
    EXPECT_EQ(form.SiteLoginCheck.Value(), 0);  // never stored
    EXPECT_FALSE(form.SiteLoginFrame.Enabled());
}

TEST(Startup, RefusedValuesLeaveTheControlsAsTheyWere) {
    // Each string goes into every key at once, so one run checks the refusal for all of them, the
    // empty string included.
    for (const char* bad : {"abc", "7", "-1", ""}) {
        SCOPED_TRACE(bad);
        const std::string value = bad;
        DesktopHarness h("[Form]\r\nCachedLinkMessage=" + value + "\r\nConnectingMessage=" + value +
                             "\r\nAutoSize=" + value + "\r\nUseProxy=" + value +
                             "\r\nMessageTime=" + value + "\r\nMinOrNorm=" + value +
                             "\r\nVisible=" + value + "\r\n",
                         true);
        const std::string before = h.Ini();
        WindowModel& form = h.Loaded();
        // Unlike a first start without a file, the message boxes stay at 0 here: a key that is
        // present but refused gives no default and writes no line.
        for (CheckBox* box : {&form.CaughtLinkMessageCheck, &form.ConnectingMessageCheck,
                              &form.SizeOnTheFlyCheck, &form.UseProxyCheck})
            EXPECT_EQ(box->Value(), 0);
        EXPECT_EQ(form.BalloonTimeList.Text(), "");
        EXPECT_EQ(form.BalloonTimeList.ListIndex(), -1);
        EXPECT_EQ(form.State(), WindowState::Normal);
        EXPECT_TRUE(form.Visible());
        EXPECT_EQ(h.Ini(), before);  // nothing written for a refused value
    }
}

// Halves round to the even neighbour: 0.5 gives 0, while 1.5 and 2.5 both give 2. The value 2 is
// kept as a check box value, where 3 and 7 are refused.
TEST(Startup, HalfValuesRoundToEven) {
    DesktopHarness h("[Form]\r\nCachedLinkMessage=0.5\r\nConnectingMessage=1.5\r\nAutoSize=2.5\r\n", true);
    WindowModel& form = h.Loaded();
    EXPECT_EQ(form.CaughtLinkMessageCheck.Value(), 0);
    EXPECT_EQ(form.ConnectingMessageCheck.Value(), 2);
    EXPECT_EQ(form.SizeOnTheFlyCheck.Value(), 2);
}

TEST(Startup, ClosedFromTheTrayStartsInTheTray) {
    DesktopHarness h("[Form]\r\nMinOrNorm=1\r\nVisible=False\r\n", true);
    WindowModel& form = h.Loaded();
    EXPECT_EQ(form.State(), WindowState::Minimized);
    EXPECT_FALSE(form.Visible());
    EXPECT_TRUE(h.tray.iconShown);
    // Mouse event code 513 from the tray icon brings the window back, both shown and in the normal
    // state.
    form.TrayMouseEvent(513);
    EXPECT_TRUE(form.Visible());
    EXPECT_EQ(form.State(), WindowState::Normal);
}

TEST(Startup, ASecondInstanceSaysSoAndTouchesNothing) {
    DesktopHarness h("[Form]\r\nAutoSize=1\r\n", true);
    // The fake instance check reports another running copy, so load returns false after the
    // dialog. None of the tray, clipboard watching or settings steps then take place.
    h.instance.another = true;
    h.clipboard.text = "http://caught/link";
    WindowModel& form = h.Loaded();
    EXPECT_FALSE(h.loadResult);
    EXPECT_EQ(h.dialogs.shown, std::vector<std::string>{"Ошибка: Программа уже запущена"});
    // Close steps still run after a refused load and must leave the file exactly as given.
    form.RunCloseSteps();
    EXPECT_EQ(h.Ini(), "[Form]\r\nAutoSize=1\r\n");
    EXPECT_FALSE(h.tray.iconShown);
    EXPECT_FALSE(h.clipboard.watching);
}

TEST(Startup, ALinkOnTheClipboardOnlyFillsTheAddressBox) {
    DesktopHarness h("[Form]\r\nAutoSize=1\r\n", true);
    // An upper-case scheme still counts as a link. Even with size on the fly stored as on, load
    // only copies it: no balloon is shown and no connection is opened.
    h.clipboard.text = "HTTP://server/file.zip";
    WindowModel& form = h.Loaded();
    EXPECT_EQ(form.AddressBox.Text(), "HTTP://server/file.zip");
    EXPECT_TRUE(h.tray.balloons.empty());
    EXPECT_TRUE(h.socket.attempts.empty());
}

TEST(Startup, WithoutATrayTheProgramRunsOn) {
    DesktopHarness h;
    h.tray.available = false;
    WindowModel& form = h.Loaded();
    EXPECT_TRUE(h.loadResult);
    EXPECT_FALSE(h.tray.iconShown);
    EXPECT_TRUE(form.Visible());
}

TEST(Startup, WithoutATrayAMinimisedWindowStaysOnTheTaskbar) {
    DesktopHarness h("[Form]\r\nMinOrNorm=1\r\nVisible=False\r\n", true);
    h.tray.available = false;
    WindowModel& form = h.Loaded();
    EXPECT_EQ(form.State(), WindowState::Minimized);
    EXPECT_TRUE(form.Visible());
    form.SetState(WindowState::Normal);
    form.SetState(WindowState::Minimized);
    // With a tray, this resize while minimized hides the window, as the Visible=False written in
    // the close test shows. Without a tray the window stays visible, so the taskbar can still
    // reach it.
    form.WindowResized();
    EXPECT_TRUE(form.Visible());
}

TEST(Close, StoresTextsAndWindowStateThenRemovesTheIcon) {
    DesktopHarness h;
    WindowModel& form = h.Loaded();
    form.ProxyAddressBox.SetText("proxy:3128");
    form.SiteUserBox.SetText("su");
    form.SitePasswordBox.SetText("ss");
    form.ProxyUserBox.SetText("pu");
    form.ProxyPasswordBox.SetText("");
    form.SetState(WindowState::Minimized);
    form.WindowResized();
    form.RunCloseSteps();
    // Minimized and hidden gives MinOrNorm=1 and Visible=False. The site keys come before the
    // proxy user keys, and an empty proxy password still writes an empty AuzhPass line.
    EXPECT_EQ(h.Ini(),
              "[Form]\r\nCachedLinkMessage=1\r\nConnectingMessage=1\r\nMinOrNorm=1\r\n"
              "Visible=False\r\n"
              "[Prox]\r\nProxyName=proxy:3128\r\n"
              "[Auzh]\r\nSiteAuzhName=su\r\nSiteAuzhPass=protected:ss\r\nAuzhName=pu\r\n"
              "AuzhPass=\r\n");
    EXPECT_FALSE(h.tray.iconShown);
}

TEST(Close, APasswordSurvivesACloseAndAStart) {
    std::string ini;
    {
        DesktopHarness h;
        WindowModel& form = h.Loaded();
        // A non-ASCII password checks that the protected form round-trips every byte and leaves
        // none of the typed text readable in the file.
        form.SitePasswordBox.SetText("пароль");
        form.RunCloseSteps();
        ini = h.Ini();
        EXPECT_EQ(ini.find("пароль"), std::string::npos);
    }
    DesktopHarness h(ini, true);
    EXPECT_EQ(h.Loaded().SitePasswordBox.Text(), "пароль");
}

TEST(Close, PasswordsOfAnyLengthSurviveACloseAndAStart) {
    // The protected form of even a short password is longer than the 254
    // characters a settings line keeps.
    for (std::size_t length : {1, 16, 100, 200}) {
        SCOPED_TRACE(length);
        const std::string site(length, 's'), proxy(length, 'p');
        std::string ini;
        {
            DesktopHarness h;
            // The same overhead is set on both runs, so each protected value the first run writes
            // is longer than a settings line keeps, and the second run must still read it whole.
            h.secrets.overhead = 300;
            WindowModel& form = h.Loaded();
            form.SitePasswordBox.SetText(site);
            form.ProxyPasswordBox.SetText(proxy);
            form.RunCloseSteps();
            ini = h.Ini();
        }
        DesktopHarness h(ini, true);
        h.secrets.overhead = 300;
        WindowModel& form = h.Loaded();
        EXPECT_EQ(form.SitePasswordBox.Text(), site);
        EXPECT_EQ(form.ProxyPasswordBox.Text(), proxy);
        // An empty log shows that neither password failed to read back, unlike the damaged values
        // in the next test.
        EXPECT_TRUE(form.LogList.Items().empty());
    }
}

TEST(Close, AStoredPasswordThatCannotBeReadIsKeptUntilANewOneIsTyped) {
    const std::string damaged = "protected:" + std::string(400, 'x');
    DesktopHarness h("[Auzh]\r\nSiteAuzhPass=" + damaged + "\r\nAuzhPass=" + damaged + "\r\n",
                     true);
    h.secrets.overhead = 300;
    WindowModel& form = h.Loaded();
    EXPECT_EQ(form.SitePasswordBox.Text(), "");
    // Each unreadable key logs one line, the site key first.
    ASSERT_EQ(form.LogList.Items().size(), 2u);
    EXPECT_NE(form.LogList.Items().front().find("(SiteAuzhPass) не удалось прочитать"),
              std::string::npos);
    form.ProxyPasswordBox.SetText("new");
    form.RunCloseSteps();
    // The site box was never typed in, so its unreadable stored value is written back unchanged.
    // The typed proxy box replaces its stored value with a new protected one.
    EXPECT_NE(h.Ini().find("SiteAuzhPass=" + damaged + "\r\n"), std::string::npos);
    EXPECT_EQ(h.Ini().find("\nAuzhPass=" + damaged), std::string::npos);
    EXPECT_NE(h.Ini().find("\nAuzhPass=protected:wen|"), std::string::npos);
}

TEST(Close, WithoutASecretStorePasswordsLastOneRunAndTheLogSaysSo) {
    DesktopHarness h("[Auzh]\r\nAuzhPass=cHA=\r\n", true);
    h.secrets.available = false;
    WindowModel& form = h.Loaded();
    EXPECT_EQ(form.ProxyPasswordBox.Text(), "pp");
    ASSERT_EQ(form.LogList.Items().size(), 1u);
    EXPECT_EQ(form.LogList.Items().front(),
              "0 - Хранилище паролей недоступно: пароли не будут сохранены");
    form.RunCloseSteps();
    // Nothing can protect the value without a store, so close leaves it out of the file rather
    // than write it back.
    EXPECT_EQ(h.Ini().find("cHA="), std::string::npos) << "never written in the clear";
}

TEST(Passwords, AStoreThatAnswersLateFillsTheBoxesThenAndLosesNothingMeanwhile) {
    const std::string ini = "[Auzh]\r\nSiteAuzhPass=protected:etis\r\nAuzhPass=protected:yxorp\r\n";
    {
        // Closed before the store answered: what it keeps stays there.
        DesktopHarness h(ini, true);
        h.secrets.ready = false;
        WindowModel& form = h.Loaded();
        EXPECT_EQ(form.SitePasswordBox.Text(), "");
        // Leaving the still-empty box before the store answers must not count as clearing the
        // password.
        form.ControlLeft(ControlId::SitePasswordBox);
        form.RunCloseSteps();
        EXPECT_EQ(h.secrets.stores, 0);
        EXPECT_NE(h.Ini().find("SiteAuzhPass=protected:etis\r\n"), std::string::npos);
        EXPECT_NE(h.Ini().find("AuzhPass=protected:yxorp\r\n"), std::string::npos);
    }
    {
        // It answers: the boxes get their passwords; one the user typed
        // meanwhile stands, and is the one stored.
        DesktopHarness h(ini, true);
        h.secrets.ready = false;
        WindowModel& form = h.Loaded();
        form.ProxyPasswordBox.SetText("typed");
        h.secrets.ready = true;
        form.SecretsReady();
        EXPECT_EQ(form.SitePasswordBox.Text(), "site");
        EXPECT_EQ(form.ProxyPasswordBox.Text(), "typed");
        EXPECT_TRUE(form.LogList.Items().empty());
        form.RunCloseSteps();
        EXPECT_EQ(h.secrets.kept["AuzhPass"], "typed");
        EXPECT_EQ(h.secrets.kept["SiteAuzhPass"], "site");
    }
    {
        // A store that turns out to be missing says so when it is known.
        DesktopHarness h;
        h.secrets.ready = false;
        WindowModel& form = h.Loaded();
        EXPECT_TRUE(form.LogList.Items().empty());
        h.secrets.ready = true;
        h.secrets.available = false;
        form.SecretsReady();
        ASSERT_EQ(form.LogList.Items().size(), 1u);
        EXPECT_EQ(form.LogList.Items().front(),
                  "0 - Хранилище паролей недоступно: пароли не будут сохранены");
    }
}

TEST(Passwords, AQueryThatMaySendAPasswordWaitsForALateStore) {
    DesktopHarness h("[Auzh]\r\nSiteAuzhName=me\r\nSiteAuzhPass=protected:etis\r\n", true);
    h.secrets.ready = false;
    WindowModel& form = h.Loaded();
    // Site login is on with a stored name, but the store has not yet given the password, so
    // sending now could omit it and GetSize holds the query.
    form.SiteLoginCheck.SetValue(1);
    form.AddressBox.SetText("http://example.com/file.zip");
    form.GetSize();
    // A second GetSize while one is held adds no second log line and no second held query, as the
    // single attempt after the answer shows.
    form.GetSize();
    EXPECT_TRUE(h.socket.attempts.empty());
    ASSERT_EQ(form.LogList.Items().size(), 1u);
    EXPECT_NE(form.LogList.Items().front().find("Жду хранилище паролей"), std::string::npos);

    h.secrets.ready = true;
    form.SecretsReady();
    ASSERT_EQ(h.socket.attempts.size(), 1u);
    h.socket.Connected();
    ASSERT_EQ(h.socket.sent.size(), 1u);
    // me:site
    EXPECT_NE(h.socket.sent[0].find("Authorization: Basic bWU6c2l0ZQ=="), std::string::npos);

    // Without a login to send, or with its password typed, nothing waits;
    // and a query the user started meanwhile is the only one.
    for (const bool typed : {false, true}) {
        SCOPED_TRACE(typed);
        DesktopHarness other("[Auzh]\r\nSiteAuzhPass=protected:etis\r\n", true);
        other.secrets.ready = false;
        WindowModel& window = other.Loaded();
        window.AddressBox.SetText("http://example.com/");
        window.SiteLoginCheck.SetValue(1);
        window.GetSize();  // held
        if (typed)
            window.SitePasswordBox.SetText("typed");
        else
            window.SiteLoginCheck.SetValue(0);
        // Typing the password or turning site login off removes the wait, so this call connects at
        // once and takes the place of the held query.
        window.GetSize();
        EXPECT_EQ(other.socket.attempts.size(), 1u);
        other.secrets.ready = true;
        window.SecretsReady();
        EXPECT_EQ(other.socket.attempts.size(), 1u) << "the held query is not started again";
    }
}

TEST(Passwords, AChangedPasswordIsStoredWhenItsBoxIsLeft) {
    DesktopHarness h("[Auzh]\r\nAuzhPass=protected:dlo\r\n", true);
    WindowModel& form = h.Loaded();
    ASSERT_EQ(form.ProxyPasswordBox.Text(), "old");
    // Leaving a box whose password the store holds asks nothing of it.
    form.ControlLeft(ControlId::ProxyPasswordBox);
    form.ControlLeft(ControlId::SitePasswordBox);
    EXPECT_EQ(h.secrets.stores, 0);

    form.SitePasswordBox.SetText("site-pw");
    form.ProxyPasswordBox.SetText("new");
    // Typing alone stores nothing, nor leaving another control.
    for (ControlId other : {ControlId::AddressBox, ControlId::SiteUserBox, ControlId::ProxyUserBox})
        form.ControlLeft(other);
    EXPECT_EQ(h.secrets.stores, 0);

    // Only the box that was left is stored, so the proxy password still waits for its own box to
    // be left.
    form.ControlLeft(ControlId::SitePasswordBox);
    EXPECT_EQ(h.secrets.kept["SiteAuzhPass"], "site-pw");
    EXPECT_EQ(h.secrets.kept.count("AuzhPass"), 0u);
    form.ControlLeft(ControlId::ProxyPasswordBox);
    EXPECT_EQ(h.secrets.kept["AuzhPass"], "new");
    EXPECT_EQ(h.secrets.stores, 2);
    // What the settings file holds for them is written with them.
    EXPECT_NE(h.Ini().find("SiteAuzhPass=protected:wp-etis\r\n"), std::string::npos);
    EXPECT_NE(h.Ini().find("AuzhPass=protected:wen\r\n"), std::string::npos);
    // Leaving again with unchanged text makes no store call, since the store is asked only when
    // the text differs from what it last accepted.
    form.ControlLeft(ControlId::ProxyPasswordBox);
    EXPECT_EQ(h.secrets.stores, 2);
    // Emptied, the box empties the store too.
    form.ProxyPasswordBox.SetText("");
    // Leaving an emptied box stores an empty password rather than skipping the call, and logs no
    // failure.
    form.ControlLeft(ControlId::ProxyPasswordBox);
    EXPECT_EQ(h.secrets.kept["AuzhPass"], "");
    EXPECT_TRUE(form.LogList.Items().empty());
}

TEST(Passwords, APasswordTheStoreRefusesIsToldInTheLogAndAskedAgain) {
    const std::string refused = "0 - Пароль (SiteAuzhPass) не удалось сохранить в хранилище паролей";
    struct Case {
        const char* name;
        bool atOnce;  // the store says no from Store, or later (a keyring)
    };
    for (const Case c : {Case{"at once", true}, Case{"later", false}}) {
        SCOPED_TRACE(c.name);
        DesktopHarness h;
        WindowModel& form = h.Loaded();
        // With refuse set, Store itself fails. Otherwise Store accepts the call and the refusal
        // arrives afterwards through PasswordStoreEnded, which must log the same line.
        h.secrets.refuse = c.atOnce;
        form.SitePasswordBox.SetText("s3cret");
        form.ControlLeft(ControlId::SitePasswordBox);
        if (!c.atOnce) form.PasswordStoreEnded("SiteAuzhPass", false);
        ASSERT_EQ(form.LogList.Items().size(), 1u);
        EXPECT_EQ(form.LogList.Items().front(), refused);
        EXPECT_EQ(h.Ini().find("s3cret"), std::string::npos) << "never in the clear";
        // Leaving the box again tries again; once kept, the log says no more.
        h.secrets.refuse = false;
        // A refused password is still unconfirmed, so leaving the box with the same text calls the
        // store again. Together with the first attempt that makes two calls.
        form.ControlLeft(ControlId::SitePasswordBox);
        EXPECT_EQ(h.secrets.kept["SiteAuzhPass"], "s3cret");
        form.PasswordStoreEnded("SiteAuzhPass", true);
        EXPECT_EQ(form.LogList.Items().size(), 1u);
        EXPECT_EQ(h.secrets.stores, 2);
    }
}

TEST(Passwords, WithoutAStoreLeavingTheBoxAsksNothingAndTheStartUpLineSaysSo) {
    DesktopHarness h;
    h.secrets.available = false;
    WindowModel& form = h.Loaded();
    form.ProxyPasswordBox.SetText("pp");
    // With no store, leaving a changed password box makes no call at all, and the only log line is
    // the one load wrote.
    form.ControlLeft(ControlId::ProxyPasswordBox);
    EXPECT_EQ(h.secrets.stores, 0);
    ASSERT_EQ(form.LogList.Items().size(), 1u);
    EXPECT_EQ(form.LogList.Items().front(),
              "0 - Хранилище паролей недоступно: пароли не будут сохранены");
}

TEST(Close, EditsToTheFileWhileRunningAreOverwritten) {
    DesktopHarness h;
    WindowModel& form = h.Loaded();
    // The file is changed behind the running window. Close writes the in-memory texts over it, so
    // the edited proxy is lost and the default address returns.
    testing::WriteFile(h.IniPath(), "[Prox]\r\nProxyName=edited:1\r\n");
    form.RunCloseSteps();
    EXPECT_NE(h.Ini().find("ProxyName=localhost:8080"), std::string::npos);
}

TEST(CheckBoxes, StoreThemselvesAtOnceOrEnableTheirFrame) {
    DesktopHarness h;
    WindowModel& form = h.Loaded();
    form.SizeOnTheFlyCheck.SetValue(1);
    form.UseProxyCheck.SetValue(1);
    form.CaughtLinkMessageCheck.SetValue(0);
    // CachedLinkMessage changes in place where load wrote it, while AutoSize and UseProxy are
    // appended in the order their boxes were set.
    EXPECT_EQ(h.Ini(),
              "[Form]\r\nCachedLinkMessage=0\r\nConnectingMessage=1\r\nAutoSize=1\r\nUseProxy=1\r\n");
    EXPECT_TRUE(form.ProxyFrame.Enabled());
    form.SiteLoginCheck.SetValue(1);
    EXPECT_TRUE(form.SiteLoginFrame.Enabled());
    form.SiteLoginCheck.SetValue(0);
    EXPECT_FALSE(form.SiteLoginFrame.Enabled());
    EXPECT_EQ(h.Ini().find("SiteLoginCheck"), std::string::npos);
    // Setting 3 is refused: it returns false and leaves the earlier 0 in place.
    EXPECT_FALSE(form.CaughtLinkMessageCheck.SetValue(3));
    EXPECT_EQ(form.CaughtLinkMessageCheck.Value(), 0);
}

TEST(CheckBoxes, AutostartFollowsItsBox) {
    DesktopHarness h;
    WindowModel& form = h.Loaded();
    form.AutostartCheck.SetValue(1);
    EXPECT_TRUE(h.autorun.entry.has_value());
    form.AutostartCheck.SetValue(0);
    EXPECT_FALSE(h.autorun.entry.has_value());
    EXPECT_EQ(h.autorun.removes, std::vector<std::string>{"Tolvanix"});
}

}  // namespace
}  // namespace tolvanix::window
