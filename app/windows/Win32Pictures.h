// The overlay's pictures on Windows: PNG and JPEG decoded by WIC into 32-bit premultiplied
// bitmaps, drawn with their transparency.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

namespace vx {

class TPicture {
public:
    TPicture() = default;
    ~TPicture();
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;
    TPicture(TPicture&& pOther) noexcept;
    TPicture& operator=(TPicture&& pOther) noexcept;

    // A picture file, scaled to fit pWidth x pHeight keeping its aspect (0 x 0: its own size).
    // Throws std::runtime_error naming the file and the cause.
    static TPicture FromFile(const std::string& pUtf8Path, int pWidth = 0, int pHeight = 0);
    // A picture built into the program as an RCDATA resource, scaled as FromFile's.
    static TPicture FromResource(int pId, int pWidth = 0, int pHeight = 0);

    // The same picture in another colour (0x00BBGGRR), each pixel keeping its transparency.
    TPicture Recoloured(uint32_t pColour) const;
    // An icon of this picture, for the tray and the window; the caller destroys it.
    HICON Icon() const;

    bool Empty() const { return !FBitmap; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    void Draw(HDC pDc, int px, int py) const;

private:
    static TPicture FromPixels(const uint8_t* pBgra, int pWidth, int pHeight);
    void Release();

    HBITMAP FBitmap = nullptr;
    uint8_t* FBits = nullptr; // premultiplied BGRA, top-down rows
    HDC FDc = nullptr;        // holds the bitmap selected, for drawing
    HGDIOBJ FOld = nullptr;
    int FWidth = 0, FHeight = 0;
};

} // namespace vx
