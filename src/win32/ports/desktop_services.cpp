/*
 * Win32 forms of the shell, dialog and single-instance ports: the first two show under the owner
 * window while it exists, and SessionMutex answers once and keeps its mutex for its lifetime.
 */
#include "ports/desktop_services.h"

#include <shellapi.h>

#include "ports/text.h"

namespace tolvanix::win32 {

void ShellOpener::Open(const std::string& address) {
    ShellExecuteW(owner_.Get(), nullptr, Widen(address).c_str(), nullptr, L"C:\\", SW_SHOWNORMAL);
}

void MessageBoxes::Error(const std::string& text, const std::string& title) {
    MessageBoxW(owner_.Get(), Widen(text).c_str(), Widen(title).c_str(), MB_OK | MB_ICONERROR);
}

bool MessageBoxes::AskYesNo(const std::string& text, const std::string& title) {
    return MessageBoxW(owner_.Get(), Widen(text).c_str(), Widen(title).c_str(),
                       MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND) == IDYES;
}

SessionMutex::~SessionMutex() {
    if (mutex_) CloseHandle(mutex_);
}

bool SessionMutex::AnotherInstanceRunning() {
    // The first answer is kept; only a creation that failed for another reason is tried again on
    // the next call.
    if (mutex_ || another_) return another_;
    mutex_ = CreateMutexW(nullptr, FALSE, name_);
    // Read at once: ERROR_ALREADY_EXISTS comes with a valid handle, so the handle alone cannot
    // tell.
    const DWORD error = GetLastError();
    // A mutex that exists but cannot be opened belongs to another instance
    // too (one started elevated, for instance).
    another_ = error == ERROR_ALREADY_EXISTS || (!mutex_ && error == ERROR_ACCESS_DENIED);
    if (!mutex_ && !another_) createError_ = error;
    return another_;
}

std::string SessionMutex::LockProblem() {
    if (mutex_ || another_ || !createError_) return {};
    return "мьютекс экземпляра не создан: ошибка " + std::to_string(*createError_);
}

}  // namespace tolvanix::win32
