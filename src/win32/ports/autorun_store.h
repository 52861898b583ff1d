// The autostart entry: a string value under the user's Run key.
#pragma once

#include <windows.h>

#include <string>

#include "ports.h"

namespace tolvanix::win32 {

inline constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

class RunKeyStore : public AutorunStore {
public:
    std::string Read(const std::string& name) override;
    void Write(const std::string& name, const std::string& programDir,
               const std::string& programName) override;
    void Remove(const std::string& name) override;
};

}  // namespace tolvanix::win32
