// Passwords through DPAPI, and the plain Base64 that older versions stored.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "ports/secret_store.h"
#include "ports/services.h"
#include "query/base64.h"
#include "settings/passwords.h"

namespace tolvanix::win32 {
namespace {

// Every password, including non-ASCII ones and one of 200 characters, must round-trip through the
// store. The stored text must start with kProtectedPrefix and contain neither the password nor its
// Base64.
TEST(Dpapi, PasswordsComeBackAndNeverShowInTheFile) {
    DpapiSecretStore store;
    ASSERT_TRUE(store.Available());
    for (const std::string& password :
         {std::string("secret"), std::string("пароль с пробелом"), std::string("密码"),
          std::string(200, 'x')}) {
        SCOPED_TRACE(password);
        const auto stored = store.Store("SiteAuzhPass", password);
        ASSERT_TRUE(stored.has_value());
        // Calling rfind at position 0 checks for a prefix only.
        EXPECT_EQ(stored->rfind(settings::kProtectedPrefix, 0), 0u);
        EXPECT_EQ(stored->find(password), std::string::npos);
        EXPECT_EQ(stored->find(query::Base64Encode(password)), std::string::npos);
        EXPECT_EQ(store.Retrieve("SiteAuzhPass", *stored), password);
        // Through the core's own rule, as start-up reads it.
        AnsiCodec codec;
        EXPECT_EQ(settings::RestorePassword(store, codec, "SiteAuzhPass", *stored), password);
    }
}

TEST(Dpapi, EmptyStaysEmptyAndDamageIsRefused) {
    DpapiSecretStore store;
    // An empty password is stored as an empty string rather than a protected blob, and an empty
    // stored value reads back as empty.
    EXPECT_EQ(store.Store("AuzhPass", ""), std::string());
    EXPECT_EQ(store.Retrieve("AuzhPass", ""), std::string());

    std::string stored = *store.Store("AuzhPass", "secret");
    // Changing one middle character (an A becomes B, anything else becomes A) must make Retrieve
    // fail rather than return altered text.
    stored[stored.size() / 2] = stored[stored.size() / 2] == 'A' ? 'B' : 'A';
    EXPECT_EQ(store.Retrieve("AuzhPass", stored), std::nullopt);
    // A value with the prefix but a non-Base64 remainder is refused as well.
    EXPECT_EQ(store.Retrieve("AuzhPass", "protected:not base64 at all"), std::nullopt);
}

TEST(Dpapi, OlderPlainBase64IsReadInTheCodePage) {
    // Earlier versions stored Base64 of the password's ANSI bytes.
    DpapiSecretStore store;
    AnsiCodec codec;
    // A stored value without the prefix is decoded as Base64.
    EXPECT_EQ(settings::RestorePassword(store, codec, "AuzhPass", "cHA="), "pp");
    // Cyrillic in Windows-1251, accented Latin in 1252: text either way.
    const std::string bytes = "\xcf\xe0\xf0\xee\xeb\xfc";
    const std::string text =
        settings::RestorePassword(store, codec, "AuzhPass", query::Base64Encode(bytes))
            .value_or("(unreadable)");
    // The result is compared through the codec rather than against a fixed string, so the check
    // holds under any ANSI code page.
    EXPECT_EQ(text, codec.FromSystem(bytes));
    // Converting the text back must reproduce the original bytes exactly.
    EXPECT_EQ(codec.ToSystem(text), bytes);
    if (GetACP() == 1251) {
        EXPECT_EQ(text, "Пароль");
    }
}

}  // namespace
}  // namespace tolvanix::win32
