// imageview.h -- a picture in a window: an image drawn once into a memory
// bitmap, painted scaled to fit the window with its aspect kept, centred on
// dark grey. Document windows that show an image use it as their client.
//
// The image's rows go over as they are, so the image must hold its bottom
// line in row 0, as a bitmap does: images the scanner hands over do, and
// imageio reads them so with RowOrder::BottomUp. Everything runs on the
// window thread.
#pragma once

#include <pmgpi.h>
#include <pmwin.h>
#include <pyx/pyx.h>

namespace pmkit {

class ImageView
{
  public:
    // The bitmap of hImage; valid() tells whether it could be made. With
    // own the view deletes the image when it goes (also when not valid).
    ImageView(HIMAGE hImage, bool own);
    ~ImageView();
    ImageView(const ImageView &) = delete;
    ImageView &operator=(const ImageView &) = delete;

    bool valid() const { return hbm_ != NULLHANDLE; }
    HIMAGE image() const { return image_; }

    // Fills area with dark grey and draws the picture on it.
    void paint(HPS hps, const RECTL &area) const;

    // The window procedure of a client whose window word 0 holds an
    // ImageView (WinSetWindowPtr); the view is deleted with the window.
    // Register the class with 4 bytes of window words and CS_SIZEREDRAW.
    static MRESULT WndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

  private:
    bool make_bitmap();

    HIMAGE image_ = nullptr;
    bool own_ = false;
    HDC hdc_ = NULLHANDLE;
    HPS hps_ = NULLHANDLE;
    HBITMAP hbm_ = NULLHANDLE;
    LONG cx_ = 0, cy_ = 0;
    // A 1-bit bitmap is drawn in the target's colours: set bits in fg_,
    // clear bits in bg_ (0xRRGGBB, the image's two colours).
    bool oneBit_ = false;
    LONG fg_ = 0, bg_ = 0;
};

} // namespace pmkit
