// imageview.cpp -- an image as a memory bitmap, painted scaled to fit.
#include "imageview.h"

#include <array>
#include <vector>

namespace pmkit {

// If make_bitmap fails, only the bitmap handle is dropped, so valid() reports false; the memory DC
// and PS it opened stay in the members for the destructor to release.
ImageView::ImageView(HIMAGE hImage, bool own) : image_(hImage), own_(own)
{
    if (image_ && !make_bitmap()) {
        if (hbm_) GpiDeleteBitmap(hbm_);
        hbm_ = NULLHANDLE;
    }
}

ImageView::~ImageView()
{
    // The bitmap is deselected from the memory PS before it is deleted, and the PS is destroyed
    // before its DC is closed.
    if (hps_) GpiSetBitmap(hps_, NULLHANDLE);
    if (hbm_) GpiDeleteBitmap(hbm_);
    if (hps_) GpiDestroyPS(hps_);
    if (hdc_) DevCloseDC(hdc_);
    if (own_ && image_) PyxDeleteImage(image_);
}

// The image's rows are bottom-up like a bitmap's scan lines, padded to 4
// bytes, with 24-bit pels in blue, green, red order: each row goes over as
// it is.
bool ImageView::make_bitmap()
{
    IMAGEINFO info{};
    if (PyxGetImageInfo(image_, &info) != 0) return false;
    cx_ = info.cx;
    cy_ = info.cy;
    hdc_ = DevOpenDC(1, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
    SIZEL size{0, 0};
    hps_ = GpiCreatePS(1, hdc_, &size, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
    // The header is followed by room for 256 colour entries, enough for any palette of up to 8
    // bits per pel; the same block later describes the rows to GpiSetBitmapBits.
    std::vector<BYTE> bmiBytes(sizeof(BITMAPINFO2) + 256 * sizeof(RGB2));
    auto *bmi = reinterpret_cast<BITMAPINFO2 *>(bmiBytes.data());
    bmi->cbFix = sizeof(BITMAPINFOHEADER2);
    bmi->cx = static_cast<ULONG>(info.cx);
    bmi->cy = static_cast<ULONG>(info.cy);
    bmi->cPlanes = 1;
    bmi->cBitCount = static_cast<USHORT>(info.bitsperpixel);
    if (info.bitsperpixel <= 8) {
        // For example, 4 bits give n = 16 entries, each reordered from the image's red, green,
        // blue into RGB2's blue, green, red.
        const LONG n = LONG{1} << info.bitsperpixel;
        std::array<RGBCOLOR, 256> map{};
        PyxGetColormapEntries(image_, 0, n, map.data());
        for (LONG i = 0; i < n; ++i) {
            const RGBCOLOR &c = map[static_cast<size_t>(i)];
            bmi->argbColor[i] = RGB2{c.blue, c.green, c.red, 0};
        }
        auto rgb = [](const RGBCOLOR &c) {
            return LONG{c.red} << 16 | LONG{c.green} << 8 | c.blue;
        };
        // fg_ and bg_ are taken from every palette but are used only when oneBit_ is set.
        oneBit_ = info.bitsperpixel == 1;
        fg_ = rgb(map[1]);
        bg_ = rgb(map[0]);
    }
    hbm_ = GpiCreateBitmap(hps_, reinterpret_cast<const BITMAPINFOHEADER2 *>(bmi), 0, nullptr,
                           nullptr);
    // Rows are written only after the bitmap is selected into hps_, since GpiSetBitmapBits fills
    // the PS's current bitmap; y counts scan lines from the bottom.
    if (!hps_ || !hbm_ || GpiSetBitmap(hps_, hbm_) == HBM_ERROR) return false;
    for (LONG y = 0; y < info.cy; ++y)
        GpiSetBitmapBits(hps_, y, 1, PyxGetImageDataAddr(image_, y), bmi);
    return true;
}

void ImageView::paint(HPS hps, const RECTL &area) const
{
    RECTL all = area;
    WinFillRect(hps, &all, CLR_DARKGRAY);
    const LONG cxArea = area.xRight - area.xLeft, cyArea = area.yTop - area.yBottom;
    if (!valid() || cx_ <= 0 || cy_ <= 0 || cxArea <= 0 || cyArea <= 0) return;
    // Scaled to fit, the aspect kept, centred.
    LONG w = cxArea, h = cy_ * cxArea / cx_;
    if (h > cyArea) {
        h = cyArea;
        w = cx_ * cyArea / cy_;
    }
    const LONG x = area.xLeft + (cxArea - w) / 2, y = area.yBottom + (cyArea - h) / 2;
    // Target corners come first, then the whole bitmap as the source; with four points GpiBitBlt
    // stretches the bitmap to the target.
    const POINTL pts[4] = {{x, y}, {x + w, y + h}, {0, 0}, {cx_, cy_}};
    if (oneBit_) {
        GpiCreateLogColorTable(hps, 0, LCOLF_RGB, 0, 0, nullptr);
        GpiSetColor(hps, fg_);
        GpiSetBackColor(hps, bg_);
    }
    GpiBitBlt(hps, hps_, 4, pts, ROP_SRCCOPY, BBO_IGNORE);
}

MRESULT ImageView::WndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    auto *view = static_cast<ImageView *>(WinQueryWindowPtr(hwnd, 0));
    switch (msg) {
    case WM_PAINT: {
        RECTL invalid;
        const HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &invalid);
        RECTL all;
        WinQueryWindowRect(hwnd, &all);
        // The window word may still be null, and then the window is only filled grey.
        if (view)
            view->paint(hps, all);
        else
            WinFillRect(hps, &all, CLR_DARKGRAY);
        WinEndPaint(hps);
        return 0;
    }
    case WM_DESTROY:
        delete view;
        // The word is cleared so that messages after the delete find no view.
        WinSetWindowPtr(hwnd, 0, nullptr);
        return 0;
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

} // namespace pmkit
