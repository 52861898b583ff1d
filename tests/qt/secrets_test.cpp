// Passwords where no secret service runs (the tests' private bus has none):
// the program says so in its log and keeps the password for the run only.
#include <QTest>
#include <gtest/gtest.h>

#include "desktop_harness.h"
#include "ports/keychain_secrets.h"
#include "window/settings_keys.h"

namespace tolvanix::qt {
namespace {

TEST(KeychainSecrets, WithoutASecretServiceTheLogSaysSoAndNothingIsWritten) {
    testing::DesktopHarness h("[Auzh]\r\nSiteAuzhPass=\r\nAuzhPass=UHJveHk=\r\n", true);
    KeychainSecrets secrets(QStringLiteral("Tolvanix"));
    const window::DesktopPorts ports{h.clipboard, h.shell,   h.profiles, h.autorun, secrets,
                                     h.instance,  h.dialogs, h.location, h.paths};
    window::WindowModel form(
        window::QueryPorts{h.socket, h.tray, h.clock, h.timer, h.locale, h.codec}, &ports);
    // As the program does: start-up first, the keyring after.
    ASSERT_FALSE(secrets.Ready());
    ASSERT_TRUE(form.StartUp());
    EXPECT_EQ(form.ProxyPasswordBox.Text(), "");
    bool read = false;
    secrets.Prefetch({window::keys::kAuzhPass, window::keys::kSiteAuzhPass}, [&] {
        read = true;
        form.SecretsReady();
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return read; }, 30000));
    EXPECT_FALSE(secrets.Available());
    ASSERT_FALSE(form.LogList.Items().empty());
    EXPECT_NE(form.LogList.Items().front().find("Хранилище паролей недоступно"), std::string::npos);
    // An older plain value still comes back for this run.
    EXPECT_EQ(form.ProxyPasswordBox.Text(), "Proxy");
    form.SitePasswordBox.SetText("Kx9-site-QUOKKA-5521");
    form.RunCloseSteps();
    EXPECT_FALSE(secrets.Busy());
    const std::string ini = h.Ini();
    EXPECT_EQ(ini.find("Kx9-site-QUOKKA-5521"), std::string::npos);
    EXPECT_EQ(ini.find("UHJveHk="), std::string::npos);
    EXPECT_NE(ini.find("SiteAuzhPass=\r\n"), std::string::npos);
}

}  // namespace
}  // namespace tolvanix::qt
