/*
 * Adds, removes and checks the autorun entry kAutorunName in the AutorunStore, which receives the
 * program's folder and name when the entry is added.
 */
#include "settings/autostart_entry.h"

namespace tolvanix::settings {

std::string RunKeyCommand(const std::string& programDir, const std::string& programName) {
    return "\"" + programDir + programName + ".exe\"";
}

void AutostartEntry::AutorunAdd() {
    store_.Write(kAutorunName, programDir_, programName_);
}

void AutostartEntry::AutorunRemove() {
    store_.Remove(kAutorunName);
}

int AutostartEntry::AutorunPresent() {
    // An entry that reads back empty counts as absent.
    return ReadCommand(kAutorunName).empty() ? 0 : 1;
}

}  // namespace tolvanix::settings
