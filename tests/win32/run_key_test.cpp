// The autostart entry in the real registry (the test's own value name, so
// a real entry of the program is never touched).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "ports/autorun_store.h"
#include "ports/text.h"

namespace tolvanix::win32 {
namespace {

class RunKeyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key_),
                  ERROR_SUCCESS);
        name_ = "Tolvanix test " + std::to_string(GetCurrentProcessId());
        wideName_ = Widen(name_);
    }
    void TearDown() override {
        RegDeleteValueW(key_, wideName_.c_str());
        RegCloseKey(key_);
    }

    // What is stored, as raw as the registry has it.
    bool Raw(DWORD& type, std::wstring& data) {
        DWORD size = 0;
        if (RegQueryValueExW(key_, wideName_.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            return false;
        std::wstring buffer(size / sizeof(wchar_t), L'\0');
        RegQueryValueExW(key_, wideName_.c_str(), nullptr, &type,
                         reinterpret_cast<BYTE*>(buffer.data()), &size);
        data = buffer;
        return true;
    }
    void SetRaw(DWORD type, const void* data, DWORD size) {
        ASSERT_EQ(RegSetValueExW(key_, wideName_.c_str(), 0, type, static_cast<const BYTE*>(data), size),
                  ERROR_SUCCESS);
    }

    HKEY key_ = nullptr;
    std::string name_;
    std::wstring wideName_;
    RunKeyStore store_;
};

TEST_F(RunKeyTest, AddedPresentRemoved) {
    // A folder with characters outside any ANSI code page.
    const std::string dir = "C:\\Programme\\Толванікс 测试\\";
    store_.Write(name_, dir, "tolvanix");
    DWORD type = 0;
    std::wstring data;
    ASSERT_TRUE(Raw(type, data));
    EXPECT_EQ(type, DWORD(REG_SZ));
    const std::wstring expected = Widen("\"" + dir + "tolvanix.exe\"");
    // The data ends in its NUL, and the NUL is counted in its size.
    EXPECT_EQ(data, expected + L'\0');
    EXPECT_EQ(store_.Read(name_), "\"" + dir + "tolvanix.exe\"");

    store_.Remove(name_);
    EXPECT_FALSE(Raw(type, data));
    EXPECT_EQ(store_.Read(name_), "");
    store_.Remove(name_);  // removing what is not there does nothing
    EXPECT_FALSE(Raw(type, data));
}

TEST_F(RunKeyTest, WhatDoesNotCountAsAnEntry) {
    const DWORD number = 1;
    const wchar_t empty[] = L"";
    const wchar_t expand[] = L"%windir%\\notepad.exe";
    struct Case {
        const char* what;
        DWORD type;
        const void* data;
        DWORD size;
    };
    const Case cases[] = {
        {"a number", REG_DWORD, &number, sizeof number},
        {"an empty text", REG_SZ, empty, sizeof empty},
        {"no data at all", REG_SZ, empty, 0},
        {"an expandable text", REG_EXPAND_SZ, expand, sizeof expand},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetRaw(c.type, c.data, c.size);
        EXPECT_EQ(store_.Read(name_), "");
    }
}

TEST_F(RunKeyTest, AnEntryWrittenWithoutItsNulReadsWhole) {
    // As earlier versions wrote it: the size without the terminating NUL.
    const std::wstring text = L"\"C:\\Old\\tolvanix.exe\"";
    SetRaw(REG_SZ, text.data(), DWORD(text.size() * sizeof(wchar_t)));
    EXPECT_EQ(store_.Read(name_), Narrow(text));
}

TEST_F(RunKeyTest, AnOldEntryIsReplacedWithThePresentPath) {
    const std::wstring old = L"\"C:\\Old\\tolvanix.exe\"";
    SetRaw(REG_SZ, old.c_str(), DWORD((old.size() + 1) * sizeof(wchar_t)));
    store_.Write(name_, "D:\\Tools\\", "tolvanix");
    EXPECT_EQ(store_.Read(name_), "\"D:\\Tools\\tolvanix.exe\"");
}

}  // namespace
}  // namespace tolvanix::win32
