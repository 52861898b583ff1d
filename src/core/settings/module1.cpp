/*
 * Keeps the autorun entry kAutorunName in store_ as AutostartEntry does, with presence read
 * through RegReadString; an empty value counts as absent.
 */
#include "settings/module1.h"

namespace tolvanix::settings {

std::string RunKeyCommand(const std::string& programDir, const std::string& programName) {
    return "\"" + programDir + programName + ".exe\"";
}

void Module1::AutorunAdd() { store_.Write(kAutorunName, programDir_, programName_); }

void Module1::AutorunRemove() { store_.Remove(kAutorunName); }

int Module1::AutorunPresent() { return RegReadString(kAutorunName).empty() ? 0 : 1; }

}  // namespace tolvanix::settings
