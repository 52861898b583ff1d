// A PNG resource drawn at the size its control has at the window's DPI,
// scaled with a smooth filter and drawn with its transparency.
#pragma once

#include <windows.h>

#include <vector>

namespace tolvanix::win32 {

class Picture {
public:
    Picture(HINSTANCE instance, int resourceId);
    ~Picture();
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    void Draw(HDC dc, const RECT& rect);

private:
    HBITMAP Scaled(int width, int height);

    std::vector<BYTE> png_;
    HBITMAP scaled_ = nullptr;
    int scaledWidth_ = 0;
    int scaledHeight_ = 0;
};

}  // namespace tolvanix::win32
