// A folder of its own for one test, removed with everything in it.
#pragma once

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tolvanix::win32::testing {

class TempDir {
public:
    // The name joins the process id with a counter shared by every TempDir in the process, so two
    // folders in one test, or in two test processes running at once, never get the same path;
    // create_directories also makes any missing parent.
    TempDir() {
        wchar_t base[MAX_PATH + 1] = {};
        GetTempPathW(MAX_PATH, base);
        static int counter = 0;
        path_ = std::filesystem::path(base) /
                (L"tolvanix-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                 std::to_wstring(++counter));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ignored;
        // The error_code overload keeps a failed removal, such as a file still open in the folder,
        // from throwing out of the destructor.
        std::filesystem::remove_all(path_, ignored);
    }
    // Copying is deleted so that two objects never remove the same folder.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path File(const std::wstring& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Reads the file whole in binary mode, so CR LF pairs come back as written; a file that cannot be
// opened gives an empty string.
inline std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    // Truncates, so what was in the file before is replaced, not appended to.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

}  // namespace tolvanix::win32::testing
