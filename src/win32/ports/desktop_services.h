// The shell, message boxes and the one-instance check on Win32.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "ports.h"

namespace tolvanix::win32 {

// The window that owns what the services show; set once it exists.
class OwnerWindow {
public:
    void Set(HWND hwnd) { hwnd_ = hwnd; }
    HWND Get() const { return hwnd_ && IsWindow(hwnd_) ? hwnd_ : nullptr; }

private:
    HWND hwnd_ = nullptr;
};

// Opens an address with its default handler: no verb, the working folder
// "C:\", shown normally.
class ShellOpener : public Shell {
public:
    explicit ShellOpener(const OwnerWindow& owner) : owner_(owner) {}
    void Open(const std::string& address) override;

private:
    const OwnerWindow& owner_;
};

class MessageBoxes : public Dialogs {
public:
    explicit MessageBoxes(const OwnerWindow& owner) : owner_(owner) {}
    void Error(const std::string& text, const std::string& title) override;
    bool AskYesNo(const std::string& text, const std::string& title) override;

private:
    const OwnerWindow& owner_;
};

// A named mutex in the user's session: held for the life of the process.
class SessionMutex : public InstanceLock {
public:
    explicit SessionMutex(const wchar_t* name) : name_(name) {}
    ~SessionMutex() override;
    bool AnotherInstanceRunning() override;
    std::string LockProblem() override;

private:
    const wchar_t* name_;
    HANDLE mutex_ = nullptr;
    bool another_ = false;
    // Why the mutex could not be made, when it could not.
    std::optional<DWORD> createError_;
};

inline constexpr wchar_t kInstanceMutexName[] = L"Local\\Tolvanix.Instance";

}  // namespace tolvanix::win32
