/*
 * Copies a PNG out of an RCDATA resource once, then on each Draw turns it into a bitmap of the
 * target rectangle's size and alpha-blends it onto the device context. Scaled decodes the first
 * frame with WIC, converts it to 32-bit premultiplied BGRA, scales it and copies the pixels into a
 * top-down DIB section. That bitmap stays cached in scaled_ until a different size is asked for or
 * the Picture is destroyed. Com releases every WIC interface when Scaled returns, whether it
 * succeeded or stopped at a failed step.
 */
#include "ui/picture.h"

#include <wincodec.h>

#include <cstring>

namespace tolvanix::win32 {
namespace {

// Releases a COM interface at the end of its scope.
template <typename T>
class Com {
public:
    Com() = default;
    ~Com() {
        if (p_) p_->Release();
    }
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    // Hands out the slot for a creating call's out-parameter; each wrapper in Scaled is filled
    // once, so no held pointer is overwritten.
    T** Out() { return &p_; }
    T* operator->() const { return p_; }
    T* get() const { return p_; }

private:
    T* p_ = nullptr;
};

}  // namespace

Picture::Picture(HINSTANCE instance, int resourceId) {
    HRSRC found = FindResourceW(instance, MAKEINTRESOURCEW(resourceId), RT_RCDATA);
    if (!found) return;
    HGLOBAL loaded = LoadResource(instance, found);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    // A missing or unloadable resource leaves png_ empty, and Scaled then returns nullptr, so Draw
    // draws nothing.
    if (!bytes) return;
    const DWORD size = SizeofResource(instance, found);
    png_.assign(static_cast<const BYTE*>(bytes), static_cast<const BYTE*>(bytes) + size);
}

Picture::~Picture() {
    if (scaled_) DeleteObject(scaled_);
}

HBITMAP Picture::Scaled(int width, int height) {
    if (scaled_ && scaledWidth_ == width && scaledHeight_ == height) return scaled_;
    // The old bitmap goes before any early return, so a failed rebuild leaves scaled_ null rather
    // than holding a bitmap sized for another request.
    if (scaled_) DeleteObject(scaled_);
    scaled_ = nullptr;
    if (png_.empty() || width <= 0 || height <= 0) return nullptr;

    Com<IWICImagingFactory> factory;
    Com<IWICStream> stream;
    Com<IWICBitmapDecoder> decoder;
    Com<IWICBitmapFrameDecode> frame;
    Com<IWICFormatConverter> converter;
    Com<IWICBitmapScaler> scaler;
    // The || chain stops at the first failing call, so no later step runs on an interface that was
    // never set; CoCreateInstance fails when COM is not initialised on the calling thread.
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IWICImagingFactory, reinterpret_cast<void**>(factory.Out()))) ||
        FAILED(factory->CreateStream(stream.Out())) ||
        FAILED(stream->InitializeFromMemory(png_.data(), DWORD(png_.size()))) ||
        FAILED(factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnLoad,
                                                decoder.Out())) ||
        FAILED(decoder->GetFrame(0, frame.Out())) ||
        FAILED(factory->CreateFormatConverter(converter.Out())) ||
        FAILED(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppPBGRA,
                                     WICBitmapDitherTypeNone, nullptr, 0.0,
                                     WICBitmapPaletteTypeCustom)) ||
        FAILED(factory->CreateBitmapScaler(scaler.Out())) ||
        FAILED(scaler->Initialize(converter.get(), UINT(width), UINT(height),
                                  WICBitmapInterpolationModeFant)))
        return nullptr;

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down, as WIC gives the rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap) return nullptr;
    // 32-bit rows need no padding: a 100-pixel width gives a 400-byte stride and a buffer of 400 ×
    // height bytes, matching the DIB section.
    const UINT stride = UINT(width) * 4;
    if (FAILED(scaler->CopyPixels(nullptr, stride, stride * UINT(height), static_cast<BYTE*>(bits)))) {
        DeleteObject(bitmap);
        return nullptr;
    }
    scaled_ = bitmap;
    scaledWidth_ = width;
    scaledHeight_ = height;
    return scaled_;
}

void Picture::Draw(HDC dc, const RECT& rect) {
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    HBITMAP bitmap = Scaled(width, height);
    if (!bitmap) return;
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, bitmap);
    // Constant alpha 255 with AC_SRC_ALPHA applies each pixel's own alpha, which AlphaBlend
    // expects premultiplied, as the converter produced it.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(dc, rect.left, rect.top, width, height, memory, 0, 0, width, height, blend);
    // The bitmap is unselected before the memory DC is deleted, so scaled_ can later be deleted.
    SelectObject(memory, old);
    DeleteDC(memory);
}

}  // namespace tolvanix::win32
