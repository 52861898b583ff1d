// What the Linux program keeps where other users cannot reach it: pref.ini
// beside the program only in a folder of the user's own, and the instance
// lock in a fixed private place, never one relative to the current folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <algorithm>
#include <optional>

#include "app/own_folder_location.h"
#include "fakes.h"
#include "ports/lock_file_instance.h"
#include "settings/ini_file.h"

namespace tolvanix::qt {
namespace {

namespace fs = std::filesystem;
using tolvanix::testing::TempDir;
using tolvanix::testing::Utf8Codec;
using tolvanix::testing::WriteFile;

// Giving a file to this uid needs root, so the cases that use it are skipped by CanGiveAway for
// other users.
constexpr uid_t kSomeoneElse = 65534;  // nobody

// Makes `path` a folder with exactly `mode`, belonging to `owner`.
void MakeFolder(const std::string& path, mode_t mode, uid_t owner) {
    // chmod after creation sets exactly `mode` whatever the umask is. A gid of -1 leaves the group
    // unchanged. A failed ASSERT returns only from this helper.
    fs::create_directories(path);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    ASSERT_EQ(::chown(path.c_str(), owner, gid_t(-1)), 0);
}

// The mask keeps the permission, setuid, setgid and sticky bits and drops the file type. If stat
// fails, the zeroed struct yields 0.
mode_t ModeOf(const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// Sorting makes two listings comparable whatever order the directory returns its entries in.
std::vector<std::string> Entries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Another user's folders need root to make.
bool CanGiveAway(uid_t owner) { return owner == ::getuid() || ::geteuid() == 0; }

// Each case builds root/opt/tolvanix with the given mode and owner, under a parent with its own
// mode, sometimes with an existing pref.ini. It then expects the settings file either beside the
// program or in the config folder under the root.
TEST(OwnFolderLocation, KeepsPrefIniBesideTheProgramOnlyInAFolderOfTheUsersOwn) {
    const uid_t me = ::getuid();
    struct Case {
        const char* what;
        mode_t mode;
        uid_t owner;
        mode_t parentMode;
        std::optional<uid_t> prefIniOwner;  // a pref.ini there already, and whose
        bool besideProgram;
    };
    const Case cases[] = {
        {"the user's own folder", 0755, me, 0755, std::nullopt, true},
        {"the user's own folder with a pref.ini", 0755, me, 0755, me, true},
        {"a folder in /tmp's manner (sticky)", 0755, me, 01777, std::nullopt, true},
        {"a folder everyone may write to", 0777, me, 0755, std::nullopt, false},
        {"a folder the group may write to", 0775, me, 0755, std::nullopt, false},
        {"another user's folder", 0755, kSomeoneElse, 0755, std::nullopt, false},
        {"a folder others may move away", 0755, me, 0777, std::nullopt, false},
        {"a pref.ini in a folder everyone may write to", 0777, me, 0755, me, false},
        {"another user's pref.ini in their folder", 0755, kSomeoneElse, 0755, kSomeoneElse,
         false},
        // Refused as it stands, it must not be used because the folder is fine.
        {"another user's pref.ini in the user's own folder", 0755, me, 0755, kSomeoneElse,
         false},
    };
    Utf8Codec codec;
    settings::PortableProfileStore store(codec);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cases that need another user's folder run only as root.
        if (!CanGiveAway(c.owner)) continue;
        TempDir root;
        const std::string parent = root.File("opt"), program = parent + "/tolvanix";
        // create_directories also makes `parent` here, with default permissions; the MakeFolder
        // call for `parent` below sets its mode afterwards. The pref.ini is written once the
        // program folder already has its owner.
        MakeFolder(program, c.mode, c.owner);
        if (c.prefIniOwner) {
            WriteFile(program + "/pref.ini", "[Prox]\r\nProxyName=their.proxy:3128\r\n");
            ASSERT_EQ(::chown((program + "/pref.ini").c_str(), *c.prefIniOwner, gid_t(-1)), 0);
        }
        // 01777 is world-writable with the sticky bit, as /tmp is. 0777 without the sticky bit
        // lets others rename the program folder.
        MakeFolder(parent, c.parentMode, me);
        // This snapshot lets the test check that deciding where settings go creates no files in
        // the program folder.
        const auto before = Entries(program);
        const ProgramPaths paths{program, "tolvanix", root.File("config/tolvanix"), '/', "1.5.75"};

        OwnFolderLocation location;
        // The storage decides its settings file when it is constructed, so SettingsFile is read
        // straight away.
        const settings::SettingsStorage storage(store, paths, location);

        EXPECT_EQ(storage.SettingsFile(), c.besideProgram ? program + "/pref.ini"
                                                          : root.File("config/tolvanix/pref.ini"));
        EXPECT_EQ(Entries(program), before);  // the probe leaves nothing behind
        // When settings fall back to the config folder, both it and its parent must end up private
        // (0700).
        if (!c.besideProgram) {
            EXPECT_EQ(ModeOf(root.File("config/tolvanix")), mode_t(0700));
            EXPECT_EQ(ModeOf(root.File("config")), mode_t(0700));
        }
    }
}

// Sets an environment variable, or unsets it, for one scope.
class ScopedEnvironment {
public:
    // The old value is read before Set changes it. A variable that was set to an empty string
    // comes back set and empty, not unset.
    ScopedEnvironment(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        Set(value);
    }
    // An old value of nullopt means the variable was unset before, so it is unset again.
    ~ScopedEnvironment() { Set(old_); }

private:
    void Set(const std::optional<std::string>& value) {
        if (value)
            ::setenv(name_, value->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    // Only the pointer is kept, so `name` must outlive the object; every caller passes a string
    // literal.
    const char* name_;
    std::optional<std::string> old_;
};

// XDG_RUNTIME_DIR is used only when it is absolute, mode 0700 and the user's own. Otherwise the
// lock goes in XDG_CACHE_HOME/tolvanix, or in HOME/.cache/tolvanix when no cache home is set.
TEST(LockFileInstance, TakesAFixedPlaceOfTheUsersOwn) {
    const uid_t me = ::getuid();
    struct Case {
        const char* what;
        const char* runtime;  // unset when null; an absolute one is made under the test's root
        mode_t mode;
        uid_t owner;
        bool cacheFromHome;  // no XDG_CACHE_HOME: ~/.cache
        const char* expected;  // under the test's root
    };
    const Case cases[] = {
        {"a proper runtime folder", "/run", 0700, me, false, "/run/tolvanix.lock"},
        {"no runtime folder", nullptr, 0, me, false, "/cache/tolvanix/tolvanix.lock"},
        {"no runtime folder, no cache set", nullptr, 0, me, true,
         "/home/.cache/tolvanix/tolvanix.lock"},
        {"a relative runtime folder", "run", 0, me, false, "/cache/tolvanix/tolvanix.lock"},
        {"a runtime folder others may read", "/run", 0755, me, false,
         "/cache/tolvanix/tolvanix.lock"},
        {"another user's runtime folder", "/run", 0700, kSomeoneElse, false,
         "/cache/tolvanix/tolvanix.lock"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!CanGiveAway(c.owner)) continue;
        TempDir root;
        std::optional<std::string> runtime;
        // An absolute runtime path is moved under the test root. A relative one is passed as it
        // is, so the lock must be refused without looking at the current folder.
        if (c.runtime) runtime = c.runtime[0] == '/' ? root.Path() + c.runtime : c.runtime;
        if (c.runtime && c.runtime[0] == '/') MakeFolder(*runtime, c.mode, c.owner);
        // These guards are destroyed in reverse order at the end of each pass, so every case
        // starts from the caller's environment.
        const ScopedEnvironment runtimeDir("XDG_RUNTIME_DIR", runtime);
        const ScopedEnvironment cacheHome(
            "XDG_CACHE_HOME",
            c.cacheFromHome ? std::nullopt : std::optional<std::string>(root.File("cache")));
        const ScopedEnvironment home("HOME", root.File("home"));

        {
            // Two holders in one process: while `first` holds the lock, `second` must see it as
            // held.
            LockFileInstance first, second;
            EXPECT_FALSE(first.AnotherInstanceRunning());
            EXPECT_EQ(first.LockProblem(), "");
            EXPECT_EQ(first.Path().toStdString(), root.Path() + c.expected);
            EXPECT_TRUE(QDir::isAbsolutePath(first.Path()));
            // The folder that holds the lock must be private (0700), whichever of the three places
            // was chosen.
            EXPECT_EQ(ModeOf(fs::path(first.Path().toStdString()).parent_path()), mode_t(0700));
            EXPECT_TRUE(second.AnotherInstanceRunning());
        }
        // The lock went with its holder.
        LockFileInstance third;
        // Both holders were destroyed at the end of the inner block, so a new one finds the lock
        // free.
        EXPECT_FALSE(third.AnotherInstanceRunning());
    }
}

// Each case spoils XDG_CACHE_HOME/tolvanix, and the runtime directory is unset so the cache is the
// only place left. No lock may be taken: the problem message names the cache path, Path is empty,
// and AnotherInstanceRunning still answers false.
TEST(LockFileInstance, SaysSoWhenNoLockCanBeTaken) {
    struct Case {
        const char* what;
        void (*make)(const TempDir& root);  // makes $XDG_CACHE_HOME/tolvanix go wrong
        // This is the current uid unless a case names another, which only the last case does.
        uid_t owner = ::getuid();           // of what it makes
    };
    const Case cases[] = {
        {"the cache is a file", [](const TempDir& root) { WriteFile(root.File("cache"), ""); }},
        {"the cache folder is a link",
         [](const TempDir& root) {
             MakeFolder(root.File("elsewhere"), 0700, ::getuid());
             fs::create_directories(root.File("cache"));
             // A link in place of the tolvanix folder must be refused even though its target is
             // private and the user's own.
             fs::create_directory_symlink(root.File("elsewhere"), root.File("cache/tolvanix"));
         }},
        {"the cache folder is open to everyone",
         [](const TempDir& root) { MakeFolder(root.File("cache/tolvanix"), 0777, ::getuid()); }},
        {"the cache folder is another user's",
         [](const TempDir& root) {
             MakeFolder(root.File("cache/tolvanix"), 0700, kSomeoneElse);
         },
         kSomeoneElse},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!CanGiveAway(c.owner)) continue;
        TempDir root;
        c.make(root);
        // The runtime directory is unset so the lock cannot go there instead of the broken cache.
        const ScopedEnvironment runtimeDir("XDG_RUNTIME_DIR", std::nullopt);
        const ScopedEnvironment cacheHome("XDG_CACHE_HOME", root.File("cache"));

        LockFileInstance lock;
        EXPECT_FALSE(lock.AnotherInstanceRunning());
        EXPECT_NE(lock.LockProblem().find(root.File("cache")), std::string::npos)
            << lock.LockProblem();
        EXPECT_TRUE(lock.Path().isEmpty());
    }
}

}  // namespace
}  // namespace tolvanix::qt
