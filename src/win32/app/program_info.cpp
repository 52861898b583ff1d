/*
 * Finds where the running executable lives, its name without the extension, its user's settings
 * folder and the version its own resource states, and gathers them into a ProgramPaths. ModulePath
 * feeds both CurrentProgramPaths and ModuleVersion, so the path is read twice per call.
 */
#include "app/program_info.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <vector>

#include "ports/text.h"

namespace tolvanix::win32 {
namespace {

std::wstring ModulePath() {
    // Long paths included: grow the buffer until the name fits.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
        if (length == 0) return {};
        // A truncated name comes back with length equal to the buffer size, so only a shorter
        // length proves it fit; otherwise the buffer doubles, 260, 520, 1040 characters.
        if (length < buffer.size()) return std::wstring(buffer.data(), length);
        buffer.resize(buffer.size() * 2);
    }
}

std::wstring RoamingAppData() {
    PWSTR path = nullptr;
    std::wstring result;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &path)))
        result = path;
    // Freed whether or not the call succeeded; freeing null does nothing.
    CoTaskMemFree(path);
    return result;
}

}  // namespace

ProgramPaths CurrentProgramPaths() {
    ProgramPaths paths;
    paths.separator = '\\';
    const std::wstring module = ModulePath();
    const auto slash = module.find_last_of(L'\\');
    const std::wstring dir = slash == std::wstring::npos ? std::wstring() : module.substr(0, slash);
    std::wstring name = slash == std::wstring::npos ? module : module.substr(slash + 1);
    // Only the last extension goes: "tool.v2.exe" gives "tool.v2", and a name without a dot stays
    // whole.
    if (const auto dot = name.find_last_of(L'.'); dot != std::wstring::npos) name.resize(dot);
    paths.executableDir = Narrow(dir);
    paths.executableName = Narrow(name);
    const std::wstring appData = RoamingAppData();
    // Without the roaming folder, userSettingsDir keeps its default.
    if (!appData.empty()) paths.userSettingsDir = Narrow(appData + L"\\Tolvanix");
    paths.version = ModuleVersion();
    return paths;
}

std::string ModuleVersion() {
    const std::wstring module = ModulePath();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(module.c_str(), &ignored);
    if (size == 0) return {};
    std::vector<BYTE> data(size);
    if (!GetFileVersionInfoW(module.c_str(), 0, size, data.data())) return {};
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    // The root block "\\" yields the fixed info; a shorter block than the struct is refused rather
    // than read past.
    if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &length) || !info ||
        length < sizeof *info)
        return {};
    return std::to_string(HIWORD(info->dwFileVersionMS)) + "." +
           std::to_string(LOWORD(info->dwFileVersionMS)) + "." +
           std::to_string(LOWORD(info->dwFileVersionLS));
}

}  // namespace tolvanix::win32
