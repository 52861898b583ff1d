// The autostart entry: the program starts when the user logs on.
#pragma once

#include <string>

#include "ports.h"

namespace tolvanix::settings {

inline constexpr const char* kAutorunName = "Tolvanix";

// The Run key's data for a program: its quoted path with ".exe".
std::string RunKeyCommand(const std::string& programDir, const std::string& programName);

class AutostartEntry {
public:
    AutostartEntry(AutorunStore& store, std::string programDir, std::string programName)
        : store_(store), programDir_(std::move(programDir)), programName_(std::move(programName)) {}

    void AutorunAdd();
    void AutorunRemove();
    // 1 when the entry exists and is not empty, else 0: a check-box value.
    int AutorunPresent();
    std::string ReadCommand(const std::string& name) { return store_.Read(name); }

    // What a new value of the start-with-the-system check box does.
    void ApplyCheckBoxValue(int value) { value == 1 ? AutorunAdd() : AutorunRemove(); }

private:
    AutorunStore& store_;
    std::string programDir_;
    std::string programName_;
};

}  // namespace tolvanix::settings
