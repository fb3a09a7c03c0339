// scnprocm.cpp -- messages and help, the live view, and the scan: its start
// on the window thread and the reading thread that fills the image.
//
// A scan: DlgStartScan makes the image, prepares the view's bitmap, starts
// the driver and the reading thread, and a 100-ms poll timer on the view.
// The thread converts each raw line into the next image row and raises
// ss.usNumLinesXferred once per block; each tick copies the new rows into
// the bitmap, moves the time-out strip, and stops the scan when no line has
// come for the time-out or when the thread has ended.
#include "expand.h"
#include "scnwin.h"

#include <pmdos.h>
#include <pmgpi.h>
#include <pmhelp.h>
#include <pmkit.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

// ---- the reading thread's state -------------------------------------------------
// One read buffer, used by the one reading thread of a scan.
constexpr ULONG kReadSize = 65535;
std::array<BYTE, kReadSize> g_readBuffer;
// The thread of the last scan, 0 when none has been started or it was
// waited for.
TID g_readThread = 0;

// ---- the live view's bitmap description -------------------------------------------
// A header of 64 bytes and 256 colour entries; it describes the bitmap and
// every row handed to it.
struct BMPINFO
{
    BITMAPINFOHEADER2 hdr;
    RGB2 argbColor[256];
};
static_assert(offsetof(BMPINFO, argbColor) == 64);
BMPINFO bmp;

const BITMAPINFO2 *bmp_info()
{
    return reinterpret_cast<const BITMAPINFO2 *>(&bmp);
}

HWND parent_of(HWND hwnd)
{
    return WinQueryWindow(hwnd, QW_PARENT);
}

// The image made for a scan mode: image type and bits per pixel (type 0 for
// modes without a conversion, which image creation refuses).
struct ImageKind
{
    LONG type;
    LONG bits;
};
ImageKind image_kind(USHORT mode)
{
    switch (mode) {
    case SPIMODE_MONO_TXT:
    case SPIMODE_MONO_HT:
        return {PYX_IMAGETYPE_BILEVEL, 1};
    case SPIMODE_GRAY16:
        return {PYX_IMAGETYPE_GRAY, 4};
    case SPIMODE_GRAY64:
    case SPIMODE_GRAY256:
        return {PYX_IMAGETYPE_GRAY, 8};
    case SPIMODE_COLOR_HT:
    case SPIMODE_COLOR_TXT:
        return {PYX_IMAGETYPE_PALETTE, 4};
    case SPIMODE_COLOR4K:
    case SPIMODE_COLOR256K:
    case SPIMODE_COLOR16M:
        return {PYX_IMAGETYPE_TRUECOLOR, 24};
    default:
        return {0, 0};
    }
}

void release_bitmap(SCANNER *s)
{
    if (!s->hbm) return;
    GpiSetBitmap(s->hpsMem, NULLHANDLE);
    GpiDeleteBitmap(s->hbm);
    s->hbm = NULLHANDLE;
}

// The stop of a scan (command 2 on the view): timer, strip, driver, flags,
// menu items and title.
void stop_scan(HWND hwndView, SCANNER *s)
{
    HWND client = parent_of(hwndView);
    WinAlarm(HWND_DESKTOP, WA_NOTE);
    WinStopTimer(WinQueryAnchorBlock(hwndView), hwndView, TID_SCANPOLL);
    WinDestroyWindow(WinWindowFromID(client, ID_PROGRESS));
    ScnSPIStopScan(s); // its error stays in ulError and is not shown
    s->fScanProcessActive = 0;
    SystemMenuItemsDisable(client, 0);
    Item_CreateImageDisable(client, 0);
    WinSetWindowText(parent_of(client), s->pszFName);
}

// The poll tick. A time-out of 0 (only a stored settings string can hold
// one; the dialog offers 4 to 120 seconds) means no time-out: the scan then
// ends with its data or the stop button, and the strip stays at 0 %.
void poll_tick(HWND hwndView, SCANNER *s)
{
    HWND client = parent_of(hwndView);
    const ULONG ticks = static_cast<ULONG>(s->usTimeout) * 1000 / 100;
    const USHORT xferred = ScnSharedLoad(s, SS_XFERRED);
    if (xferred == s->usXferedOld) {
        if (ticks != 0) {
            ++s->usTimer;
            if (s->usTimer >= ticks) {
                WinSendMsg(hwndView, WM_COMMAND, MPFROMSHORT(DID_CANCEL), 0);
                return;
            }
        }
    } else {
        s->usTimer = 0;
        s->usXferedOld = xferred;
    }
    const ULONG percent = ticks ? s->usTimer * 100u / ticks : 0;
    WinSendMsg(WinWindowFromID(client, ID_PROGRESS), WM_USER,
               MPFROMSHORT(static_cast<USHORT>(percent)), 0);

    if (ScnSharedLoad(s, SS_STATUS) == 1) {
        if (!s->fDisplay) {
            char title[32];
            std::snprintf(title, sizeof title, "[%04d] -> [%04d]", xferred + 1,
                          s->ss.usNumLinesTotal);
            WinSetWindowText(parent_of(client), title);
            s->ss.usNumLinesProcessed = xferred;
        } else if (xferred > s->ss.usNumLinesProcessed) {
            ImageLinesDisplay(hwndView, s);
            WinInvalidateRect(hwndView, nullptr, FALSE);
        }
    } else {
        WinSendMsg(hwndView, WM_COMMAND, MPFROMSHORT(DID_CANCEL), 0);
    }
}

void paint_view(HWND hwnd, SCANNER *s)
{
    RECTL upd;
    HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &upd);
    if (!s->hbm) {
        WinFillRect(hps, &upd, CLR_WHITE);
        WinEndPaint(hps);
        return;
    }
    // A bi-level bitmap shows set bits white and clear bits black.
    GpiSetColor(hps, CLR_WHITE);
    GpiSetBackColor(hps, CLR_BLACK);
    RECTL rc;
    WinQueryWindowRect(hwnd, &rc);
    const LONG W = rc.xRight, H = rc.yTop;
    const LONG total = s->ss.usNumLinesTotal;
    const LONG processed = s->ss.usNumLinesProcessed;
    // The top of the bitmap (the first lines of the scan), or with
    // scrolling the newest drawn row at the bottom edge.
    LONG y = total - H;
    if (s->fImageScroll == 1 && H < processed) y = total - processed;
    const POINTL pts[4] = {{0, 0}, {W, H}, {0, y}, {W, H + y}};
    GpiBitBlt(hps, s->hpsMem, 4, pts, ROP_SRCCOPY, BBO_IGNORE);
    WinEndPaint(hps);
}

} // namespace

// ============================================================================
// messages and help

USHORT ScnMessage(HWND hwndOwner, USHORT usID, BOOL fbAsk, HMODULE hModule)
{
    ULONG style = fbAsk ? (MB_RETRYCANCEL | MB_ICONQUESTION) : (MB_OK | MB_ICONEXCLAMATION);
    const HAB hab = WinQueryAnchorBlock(hwndOwner);
    char title[80];
    WinLoadString(hab, hModule, IDS_TITLE, sizeof title, title);
    char text[128];
    if (WinLoadString(hab, hModule, usID, sizeof text, text) == 0)
        std::snprintf(text, sizeof text, "MSG_%d", static_cast<int>(usID));
    style |= MB_MOVEABLE;
    if (WinQueryHelpInstance(hwndOwner)) style |= MB_HELP;
    return static_cast<USHORT>(WinMessageBox(HWND_DESKTOP, hwndOwner, text, title, usID, style));
}

// The help library is the named file with the extension HLP: everything
// behind the last '.' is replaced; a name without a '.' gets ".HLP". A name
// that would not fit the 512-byte buffer gives no help instance.
HWND ScnLoadHelp(PCSZ pszName, HMODULE hModule, HWND hwnd)
{
    if (!pszName) return NULLHANDLE;
    char library[512];
    const size_t len = std::strlen(pszName);
    const char *dot = std::strrchr(pszName, '.');
    const size_t keep = dot ? static_cast<size_t>(dot - pszName) + 1 : len;
    const char *ext = dot ? "HLP" : ".HLP";
    if (keep + std::strlen(ext) + 1 > sizeof library) return NULLHANDLE;
    std::memcpy(library, pszName, keep);
    std::strcpy(library + keep, ext);

    const HAB hab = WinQueryAnchorBlock(hwnd);
    char title[80];
    WinLoadString(hab, hModule, IDS_HELPTITLE, sizeof title, title);

    HELPINIT hi{};
    hi.cb = 44;
    hi.ulReturnCode = 0;
    hi.pszTutorialName = nullptr;
    hi.phtHelpTable = PHELPTABLE_FROM_RESOURCE(ID_SCANNER);
    hi.hmodHelpTableModule = hModule;
    hi.hmodAccelActionBarModule = 0;
    hi.idAccelTable = 0;
    hi.idActionBar = 0;
    hi.pszHelpWindowTitle = title;
    hi.fShowPanelId = 0;
    hi.pszHelpLibraryName = library;
    return WinCreateHelpInstance(hab, &hi);
}

// ============================================================================
// live view

MRESULT ScannerWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    auto *s = static_cast<SCANNER *>(msg == WM_CREATE ? PVOIDFROMMP(mp1)
                                                      : WinQueryWindowPtr(hwnd, QWL_USER));
    if (!s) return WinDefWindowProc(hwnd, msg, mp1, mp2);
    switch (msg) {
    case WM_CREATE:
        DlgCreateMemoryPS(hwnd, s);
        s->hbm = NULLHANDLE;
        WinSetWindowPtr(hwnd, QWL_USER, s);
        break;
    case WM_SIZE: {
        HPS hps = WinGetPS(hwnd);
        GpiErase(hps);
        WinReleasePS(hps);
        break;
    }
    case WM_PAINT:
        paint_view(hwnd, s);
        return 0; // painted; the default procedure would only validate again
    case WM_TIMER:
        if (SHORT1FROMMP(mp1) == TID_SCANPOLL) poll_tick(hwnd, s);
        break;
    case WM_COMMAND:
        if (SHORT1FROMMP(mp1) == DID_CANCEL) stop_scan(hwnd, s);
        break;
    default:
        break;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Copies the rows from ss.usNumLinesProcessed up to the transferred-lines
// counter into the bitmap; rows below the counter are complete (acquire).
void ImageLinesDisplay(HWND, SCANNER *s)
{
    IMAGEINFO info{};
    if (!s->hImage || PyxGetImageInfo(s->hImage, &info) != 0) return;
    const USHORT xferred = ScnSharedLoad(s, SS_XFERRED);
    if (xferred <= s->ss.usNumLinesProcessed) return;
    const BYTE *row = PyxGetImageDataAddr(s->hImage, s->ss.usNumLinesProcessed);
    if (!row) return;
    const LONG total = s->ss.usNumLinesTotal;
    while (xferred > s->ss.usNumLinesProcessed) {
        GpiSetBitmapBits(s->hpsMem, total - 1 - s->ss.usNumLinesProcessed, 1, row, bmp_info());
        ++s->ss.usNumLinesProcessed;
        row += info.bytesperline;
    }
}

void DlgCreateMemoryPS(HWND hwndView, SCANNER *s)
{
    const HAB hab = WinQueryAnchorBlock(hwndView);
    s->hdcMem = DevOpenDC(hab, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
    if (!s->hdcMem) {
        s->ulError = SCNERR_MEMPS;
        return;
    }
    const SIZEL size{0, 0};
    s->hpsMem = GpiCreatePS(hab, s->hdcMem, &size, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
    if (!s->hpsMem) {
        DevCloseDC(s->hdcMem);
        s->hdcMem = NULLHANDLE;
        s->ulError = SCNERR_MEMPS;
    }
}

void DlgCreateBitmap(SCANNER *s)
{
    if (s->hbm) {
        GpiSetBitmap(s->hpsMem, NULLHANDLE);
        GpiDeleteBitmap(s->hbm);
        s->hbm = NULLHANDLE;
    }
    IMAGEINFO info{};
    if (!s->hImage || PyxGetImageInfo(s->hImage, &info) != 0) return;
    bmp = BMPINFO{};
    bmp.hdr.cbFix = 64;
    bmp.hdr.cx = static_cast<ULONG>(info.cx);
    bmp.hdr.cy = static_cast<ULONG>(info.cy);
    bmp.hdr.cPlanes = 1;
    bmp.hdr.cBitCount = static_cast<USHORT>(info.bitsperpixel);
    // A gray table for 1, 4 and 8 bits, also for palette images: their
    // indices show as grays.
    if (info.bitsperpixel <= 8) {
        const int n = 1 << info.bitsperpixel;
        const int step = 255 / (n - 1);
        for (int i = 0; i < n; ++i) {
            const auto v = static_cast<BYTE>(i * step);
            bmp.argbColor[i] = RGB2{v, v, v, 0};
        }
    }
    const HBITMAP hbm = GpiCreateBitmap(s->hpsMem, &bmp.hdr, 0, nullptr, nullptr);
    if (!hbm) return; // the view stays white
    s->hbm = hbm;
    GpiSetBitmap(s->hpsMem, hbm);
    GpiErase(s->hpsMem);
}

void DlgDeleteMemoryPS(HWND, SCANNER *s)
{
    if (s->hbm) {
        if (s->hpsMem && GpiSetBitmap(s->hpsMem, NULLHANDLE) == HBM_ERROR)
            WinAlarm(HWND_DESKTOP, WA_ERROR);
        if (GpiDeleteBitmap(s->hbm) != TRUE)
            WinAlarm(HWND_DESKTOP, WA_ERROR);
        else
            s->hbm = NULLHANDLE;
    }
    if (s->hpsMem) {
        if (GpiDestroyPS(s->hpsMem) != TRUE)
            WinAlarm(HWND_DESKTOP, WA_ERROR);
        else
            s->hpsMem = NULLHANDLE;
    }
    if (s->hdcMem) {
        if (DevCloseDC(s->hdcMem) != DEV_OK)
            WinAlarm(HWND_DESKTOP, WA_ERROR);
        else
            s->hdcMem = NULLHANDLE;
    }
}

// ============================================================================
// scan start and reading thread

void ScnWaitReadThread()
{
    if (g_readThread == 0) return;
    TID tid = g_readThread;
    DosWaitThread(&tid, DCWW_WAIT);
    g_readThread = 0;
}

namespace {

// The scan control word of the start request: what this module always
// sends; the meaning of its bits is the driver's business.
constexpr USHORT kScanControl = 0x1A;
// The live view's poll tick (the time-out counts these), milliseconds.
constexpr ULONG kPollMs = 100;
// The reading thread's stack; it converts lines in place and needs little.
constexpr ULONG kReadThreadStack = 16384;

// The mode row a scan uses; a mode index that names no row (settings read
// before any table build) gives the empty row.
const DEVPARAMS &scan_params(const SCANNER *s)
{
    return s->Mode[s->usMode < SCN_MODES ? s->usMode : SCN_MODE_NONE].dp;
}

void open_progress_strip(HWND hwnd, SCANNER *s)
{
    char text[128];
    UTIL_LoadString(hwnd, s->hModule, IDS_TIMEOUT, text);
    ClsCreateProcessWindow(hwnd, ID_PROGRESS, text);
}

// A new image for the scan, in place of the last one; palette images get the
// eight-colour table. Returns whether an image was made.
bool make_scan_image(HWND hwnd, SCANNER *s)
{
    const DEVPARAMS &dp = scan_params(s);
    const ImageKind kind = image_kind(dp.usScanMode);
    USHORT cx, cy;
    ScnScanSize(s, &cx, &cy);
    if (s->hImage) {
        PyxDeleteImage(s->hImage);
        s->hImage = nullptr;
    }
    const LONG rc = PyxCreateImage(&s->hImage, cx, cy, kind.bits, ScnResolution(dp.usHRes),
                                   ScnResolution(dp.usVRes), kind.type);
    if (rc != 0) {
        s->ulError = SCNERR_DRIVER;
        ScnMessage(hwnd, static_cast<USHORT>(rc), 0, s->hModule);
        return false;
    }
    if (kind.type == PYX_IMAGETYPE_PALETTE)
        PyxSetColormapEntries(s->hImage, 0, std::ssize(paletteCol1bit), paletteCol1bit);
    return true;
}

// With live display a fresh bitmap of the image's size; without, the last
// scan's picture would be painted with this scan's line counts: the view
// shows white instead.
void prepare_view(HWND hwnd, SCANNER *s)
{
    if (s->fDisplay == 1) {
        DlgCreateBitmap(s);
    } else if (s->hbm) {
        release_bitmap(s);
        WinInvalidateRect(WinWindowFromID(hwnd, ID_SCANVIEW), nullptr, FALSE);
    }
}

// The start request with the line counters at 0 and the image's height as
// the lines wanted; a failure is shown.
void start_driver(HWND hwnd, SCANNER *s)
{
    s->ss.usScanCtrl = kScanControl;
    s->ss.usBytesPerLine = scan_params(s).u.cBytesPerLine;
    s->usXferedOld = 0;
    s->ss.usNumLinesXferred = 0;
    s->ss.usNumLinesProcessed = 0;
    IMAGEINFO info{};
    PyxGetImageInfo(s->hImage, &info);
    s->ss.usNumLinesTotal = static_cast<USHORT>(info.cy);
    ScnSPIStartScan(s);
    if (s->ulError != 0) ScnMessage(hwnd, static_cast<USHORT>(s->ulError), 0, s->hModule);
}

// The poll timer and the reading thread. Without its thread the scan would
// only wait for its time-out: the timer and the driver stop again.
void start_reading(HWND hwnd, SCANNER *s)
{
    HWND view = WinWindowFromID(hwnd, ID_SCANVIEW);
    const HAB hab = WinQueryAnchorBlock(hwnd);
    s->fScanProcessActive = 1;
    WinStartTimer(hab, view, TID_SCANPOLL, kPollMs);
    const int tid = _beginthread(ScanReadThread, nullptr, kReadThreadStack, s);
    if (tid > 0) {
        g_readThread = static_cast<TID>(tid);
        return;
    }
    WinStopTimer(hab, view, TID_SCANPOLL);
    s->fScanProcessActive = 0;
    ScnSPIStopScan(s);
    s->ulError = SCNERR_DRIVER;
    ScnMessage(hwnd, SCNERR_DRIVER, 0, s->hModule);
}

} // namespace

// What a failed start leaves behind is undone as the end of a scan would:
// the strip closes and settings and scan are enabled again. An image made
// by this start is deleted (it holds nothing), so "Über~nehmen" stays
// disabled.
void DlgStartScan(HWND hwnd, SCANNER *s)
{
    // The read buffer, the image and ss.usStatus are the last thread's until
    // it has ended; after the stop request the driver ends its read soon.
    ScnWaitReadThread();

    s->usXferedOld = 0;
    s->usTimer = 0;
    bool imageMade = false;

    if (s->ulError == 0) open_progress_strip(hwnd, s);
    if (s->ulError == 0) imageMade = make_scan_image(hwnd, s);
    if (s->ulError == 0) prepare_view(hwnd, s);
    if (s->ulError == 0) start_driver(hwnd, s);
    if (s->ulError == 0) start_reading(hwnd, s);
    if (s->ulError != 0) {
        WinDestroyWindow(WinWindowFromID(hwnd, ID_PROGRESS));
        if (imageMade) {
            PyxDeleteImage(s->hImage);
            s->hImage = nullptr;
        }
        SystemMenuItemsDisable(hwnd, 0);
    }
}

// The reading thread. Writes stay inside the image: a line longer than a row
// is cut by the line routine (which gets the row size), and lines beyond the
// image's last row are dropped; the thread still reads on until the driver
// ends the data, as it does after the last requested line or a stop
// request. The counter never exceeds the image height, so the view never
// reads past the image either.
void ScanReadThread(void *pScanner)
{
    auto *s = static_cast<SCANNER *>(pScanner);
    DosSetPriority(PRTYS_THREAD, PRTYC_TIMECRITICAL, 10, 0);

    IMAGEINFO info{};
    BYTE *row = nullptr;
    if (s->hImage && PyxGetImageInfo(s->hImage, &info) == 0)
        row = PyxGetImageDataAddr(s->hImage, 0);
    const ULONG w = s->ss.usBytesPerLine;
    const DEVPARAMS &dp = s->Mode[s->usMode < SCN_MODES ? s->usMode : SCN_MODE_NONE].dp;
    const LINEPROC proc = ScnLineProc(s->di.bScannerTypeMustek, dp.usScanMode, dp.usHRes);
    // The full row size: its low 16 bits alone would put the rows of a
    // picture wider than 65535 bytes on top of each other.
    const auto bpl = static_cast<ULONG>(info.bytesperline);
    const auto rows = static_cast<ULONG>(info.cy);
    auto counter = ScnShared(s, SS_XFERRED);
    ULONG done = 0;

    // Without an image or with lines of 0 bytes nothing can be converted.
    while (row && w != 0) {
        ULONG got = 0;
        if (ScnSPIRead(g_readBuffer.data(), kReadSize, &got) != NO_ERROR || got == 0) break;
        const ULONG n = std::min(got / w, rows - done); // a rest of less than a line is dropped
        if (n == 0) continue;
        for (ULONG i = 0; i < n; ++i) {
            if (proc) proc(row, g_readBuffer.data() + i * w, w, bpl);
            row += bpl;
        }
        done += n;
        counter.store(static_cast<USHORT>(done), std::memory_order_release);
    }

    ScnShared(s, SS_STATUS).store(0, std::memory_order_release);
    DosBeep(1500, 50);
    DosBeep(1600, 50);
    DosBeep(1700, 50);
}
