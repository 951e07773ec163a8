/*
 * Decodes images through WIC into premultiplied BGRA pixels and keeps them in a GDI bitmap that
 * can be blended, recoloured or made into an icon. FromFile and FromResource differ in how they
 * open the decoder; both then use Pixels to scale and convert the first frame, and FromPixels to
 * copy the result into a bitmap that stays selected in its own memory DC. A failed decoding step
 * throws std::runtime_error. COM must be initialised before the first load, which creates the WIC
 * factory shared by later ones.
 */
#include "Win32Pictures.h"

#include <wincodec.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <utility>
#include <vector>

#include "WideText.h"

namespace vx {

namespace {

// Releases a COM interface when it goes out of scope.
template <class T> class TCom {
public:
    TCom() = default;
    ~TCom() {
        if (FPtr) FPtr->Release();
    }
    TCom(const TCom&) = delete;
    TCom& operator=(const TCom&) = delete;
    // For out parameters, and only while the holder is empty: a pointer already held would be
    // overwritten without its Release.
    T** operator&() { return &FPtr; }
    T* operator->() const { return FPtr; }
    T* get() const { return FPtr; }

private:
    T* FPtr = nullptr;
};

std::string HResultText(HRESULT pResult) {
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and writes its address through the cast
    // pointer, hence the LocalFree below. A code unknown to the system leaves text null, and the
    // result is then the hexadecimal code alone.
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, static_cast<DWORD>(pResult), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out = text ? Utf8(text, static_cast<int>(wcslen(text))) : std::string();
    if (text) LocalFree(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' '))
        out.pop_back();
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(pResult));
    return out.empty() ? code : out + " (" + code + ")";
}

void Check(HRESULT pResult, const std::string& pWhat) {
    if (FAILED(pResult)) throw std::runtime_error(pWhat + ": " + HResultText(pResult));
}

IWICImagingFactory& Factory() {
    // Made once, on first use, and kept for the life of the process. If creation throws, the
    // static stays uninitialised and the next call tries again.
    static IWICImagingFactory* factory = [] {
        IWICImagingFactory* f = nullptr;
        Check(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                               reinterpret_cast<void**>(&f)),
              "Windows Imaging Component");
        return f;
    }();
    return *factory;
}

// The first frame of a decoded picture as premultiplied BGRA, scaled to fit pWidth x pHeight.
std::vector<uint8_t> Pixels(IWICBitmapDecoder* pDecoder, int pWidth, int pHeight, int& pOutWidth,
                            int& pOutHeight, const std::string& pWhat) {
    TCom<IWICBitmapFrameDecode> frame;
    Check(pDecoder->GetFrame(0, &frame), pWhat);
    UINT w, h;
    Check(frame->GetSize(&w, &h), pWhat);
    IWICBitmapSource* source = frame.get();
    TCom<IWICBitmapScaler> scaler;
    // Both limits must be positive for scaling; with either at 0 the picture keeps its own size.
    // Smaller pictures are enlarged to fit as well.
    if (pWidth > 0 && pHeight > 0 && (static_cast<int>(w) != pWidth || static_cast<int>(h) != pHeight)) {
        // The smaller ratio keeps the whole picture inside the box: 200 x 100 into 50 x 50 gives
        // 0.25 and so 50 x 25. The floor of 1 keeps very thin pictures valid: 1000 x 1 into 100 x
        // 100 would otherwise round to a height of 0.
        const double scale = std::min(double(pWidth) / w, double(pHeight) / h);
        const UINT sw = std::max(1u, static_cast<UINT>(w * scale + 0.5)),
                   sh = std::max(1u, static_cast<UINT>(h * scale + 0.5));
        Check(Factory().CreateBitmapScaler(&scaler), pWhat);
        Check(scaler->Initialize(source, sw, sh, WICBitmapInterpolationModeFant), pWhat);
        source = scaler.get();
        w = sw;
        h = sh;
    }
    TCom<IWICFormatConverter> converter;
    Check(Factory().CreateFormatConverter(&converter), pWhat);
    // AlphaBlend with AC_SRC_ALPHA expects colours already multiplied by alpha, so every source
    // format is brought to that form here.
    Check(converter->Initialize(source, GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                WICBitmapPaletteTypeCustom),
          pWhat);
    // Four bytes a pixel and no padding between rows, the layout FromPixels copies in one block.
    // The size_t keeps the product from being computed in 32 bits on a 64-bit build.
    std::vector<uint8_t> pixels(size_t(w) * h * 4);
    Check(converter->CopyPixels(nullptr, w * 4, static_cast<UINT>(pixels.size()), pixels.data()), pWhat);
    pOutWidth = static_cast<int>(w);
    pOutHeight = static_cast<int>(h);
    return pixels;
}

} // namespace

TPicture::~TPicture() {
    Release();
}

TPicture::TPicture(TPicture&& pOther) noexcept {
    *this = std::move(pOther);
}

// Takes the handles and leaves pOther empty, so its destructor frees nothing. The move constructor
// relies on the null member defaults, which make this Release do nothing.
TPicture& TPicture::operator=(TPicture&& pOther) noexcept {
    if (this != &pOther) {
        Release();
        FBitmap = std::exchange(pOther.FBitmap, nullptr);
        FBits = std::exchange(pOther.FBits, nullptr);
        FDc = std::exchange(pOther.FDc, nullptr);
        FOld = std::exchange(pOther.FOld, nullptr);
        FWidth = std::exchange(pOther.FWidth, 0);
        FHeight = std::exchange(pOther.FHeight, 0);
    }
    return *this;
}

void TPicture::Release() {
    if (FDc) {
        // A bitmap cannot be deleted while selected into a DC, so the DC's first bitmap goes back
        // before the DC and then the bitmap are deleted. FBits is memory of the bitmap and goes
        // with it.
        SelectObject(FDc, FOld);
        DeleteDC(FDc);
    }
    if (FBitmap) DeleteObject(FBitmap);
    FDc = nullptr;
    FBitmap = nullptr;
    FBits = nullptr;
}

TPicture TPicture::FromPixels(const uint8_t* pBgra, int pWidth, int pHeight) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = pWidth;
    info.bmiHeader.biHeight = -pHeight; // top-down, as WIC gives the rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    TPicture p;
    void* bits = nullptr;
    p.FBitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!p.FBitmap) throw std::runtime_error("Cannot create a bitmap for a picture");
    p.FBits = static_cast<uint8_t*>(bits);
    std::copy(pBgra, pBgra + size_t(pWidth) * pHeight * 4, p.FBits);
    p.FWidth = pWidth;
    p.FHeight = pHeight;
    p.FDc = CreateCompatibleDC(nullptr);
    // Stays selected between draws; FOld is needed to take it out again in Release and Icon.
    p.FOld = SelectObject(p.FDc, p.FBitmap);
    return p;
}

TPicture TPicture::FromFile(const std::string& pUtf8Path, int pWidth, int pHeight) {
    const std::string what = "Cannot load the picture " + pUtf8Path;
    TCom<IWICBitmapDecoder> decoder;
    Check(Factory().CreateDecoderFromFilename(Wide(pUtf8Path).c_str(), nullptr, GENERIC_READ,
                                              WICDecodeMetadataCacheOnDemand, &decoder),
          what);
    int w, h;
    const std::vector<uint8_t> pixels = Pixels(decoder.get(), pWidth, pHeight, w, h, what);
    return FromPixels(pixels.data(), w, h);
}

TPicture TPicture::FromResource(int pId, int pWidth, int pHeight) {
    const std::string what = "Cannot load the built-in picture " + std::to_string(pId);
    const HMODULE module = GetModuleHandleW(nullptr);
    const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(pId), MAKEINTRESOURCEW(10)); // RT_RCDATA
    const HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    if (!loaded) throw std::runtime_error(what);
    TCom<IWICStream> stream;
    Check(Factory().CreateStream(&stream), what);
    // The stream reads the resource where it lies, without a copy; that memory stays valid while
    // the module is loaded.
    Check(
        stream->InitializeFromMemory(static_cast<BYTE*>(LockResource(loaded)), SizeofResource(module, found)),
        what);
    TCom<IWICBitmapDecoder> decoder;
    Check(Factory().CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand, &decoder),
          what);
    int w, h;
    const std::vector<uint8_t> pixels = Pixels(decoder.get(), pWidth, pHeight, w, h, what);
    return FromPixels(pixels.data(), w, h);
}

// Replaces the colour of each pixel and uses only its alpha, so shades within the picture are
// lost. For 0x00FF8000 (blue 255, green 128, red 0) a pixel of alpha 128 becomes blue 128, green
// 64, red 0, again premultiplied.
TPicture TPicture::Recoloured(uint32_t pColour) const {
    if (Empty()) return {};
    std::vector<uint8_t> pixels(FBits, FBits + size_t(FWidth) * FHeight * 4);
    const uint8_t r = pColour & 0xFF, g = (pColour >> 8) & 0xFF, b = (pColour >> 16) & 0xFF;
    for (size_t i = 0; i < pixels.size(); i += 4) {
        const unsigned a = pixels[i + 3];
        pixels[i] = static_cast<uint8_t>(b * a / 255);
        pixels[i + 1] = static_cast<uint8_t>(g * a / 255);
        pixels[i + 2] = static_cast<uint8_t>(r * a / 255);
    }
    return FromPixels(pixels.data(), FWidth, FHeight);
}

HICON TPicture::Icon() const {
    if (Empty()) return nullptr;
    // A 32-bit colour bitmap carries its own transparency; the mask is only required to exist.
    HBITMAP mask = CreateBitmap(FWidth, FHeight, 1, 1, nullptr);
    ICONINFO info{TRUE, 0, 0, mask, FBitmap};
    SelectObject(FDc, FOld); // an icon cannot be made from a bitmap selected into a DC
    // The icon gets copies of both bitmaps, so the mask can be deleted and FBitmap stays with the
    // picture.
    HICON icon = CreateIconIndirect(&info);
    // Draw blends from FDc, so the bitmap has to be back in it whether or not the icon was made.
    SelectObject(FDc, FBitmap);
    DeleteObject(mask);
    return icon;
}

void TPicture::Draw(HDC pDc, int px, int py) const {
    if (Empty()) return;
    // The constant alpha of 255 adds no fading of its own, leaving transparency to the pixels.
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(pDc, px, py, FWidth, FHeight, FDc, 0, 0, FWidth, FHeight, blend);
}

} // namespace vx
