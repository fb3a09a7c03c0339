// pmgpi.h -- graphics of the platform stand-in: a 32-bit desktop framebuffer,
// presentation spaces on window areas and on memory device contexts, bitmaps
// of 1, 4, 8 and 24 bits, block transfers, lines, boxes, fill patterns,
// inversion and text.
//
// Coordinates are pels with the origin at the bottom-left and y growing up,
// on the desktop as in a bitmap. Rectangles (RECTL) exclude xRight and yTop;
// the two corners given to GpiBox and the end points of GpiLine are drawn.
//
// All calls belong to the window thread. Every handle comes from a table; a
// null, stale or foreign handle makes the call return its failure value
// (FALSE, GPI_ERROR, GPI_ALTERROR, HBM_ERROR, DEV_ERROR, NULLHANDLE) and
// touches nothing.
#pragma once

#include "pmtypes.h"

#include <span>

// ---------------------------------------------------------------------------
// Results
#define GPI_ERROR 0
#define GPI_OK 1
#define GPI_HITS 2
#define GPI_ALTERROR (-1)
#define HBM_ERROR ((HBITMAP)0xFFFFFFFFu)
#define DEV_ERROR 0
#define DEV_OK 1

// ---------------------------------------------------------------------------
// Colours. In the default (index) mode a colour is one of the values below;
// after GpiCreateLogColorTable(..., LCOLF_RGB, ...) non-negative values are
// 0xRRGGBB and the negative values keep their meaning.
#define CLR_ERROR (-255)
#define CLR_DEFAULT (-3) // foreground: CLR_NEUTRAL, background: CLR_BACKGROUND
#define CLR_WHITE (-2)
#define CLR_BLACK (-1)
#define CLR_BACKGROUND 0 // the window background (SYSCLR_WINDOW)
#define CLR_BLUE 1
#define CLR_RED 2
#define CLR_PINK 3
#define CLR_GREEN 4
#define CLR_CYAN 5
#define CLR_YELLOW 6
#define CLR_NEUTRAL 7 // the window text colour (SYSCLR_WINDOWTEXT)
#define CLR_DARKGRAY 8
#define CLR_DARKBLUE 9
#define CLR_DARKRED 10
#define CLR_DARKPINK 11
#define CLR_DARKGREEN 12
#define CLR_DARKCYAN 13
#define CLR_BROWN 14
#define CLR_PALEGRAY 15

// System colours: what windows, frames and controls are drawn in.
#define SYSCLR_WINDOWTEXT (-17)
#define SYSCLR_BACKGROUND (-18) // the desktop
#define SYSCLR_WINDOW (-19)
#define SYSCLR_WINDOWSTATICTEXT (-20)
#define SYSCLR_WINDOWFRAME (-21)
#define SYSCLR_ACTIVETITLE (-22)
#define SYSCLR_INACTIVETITLE (-23)
#define SYSCLR_ACTIVETITLETEXT (-24)
#define SYSCLR_INACTIVETITLETEXT (-25)
#define SYSCLR_ACTIVEBORDER (-26)
#define SYSCLR_INACTIVEBORDER (-27)
#define SYSCLR_MENU (-28)
#define SYSCLR_MENUTEXT (-29)
#define SYSCLR_MENUHILITE (-30)
#define SYSCLR_MENUHILITEBGND (-31)
#define SYSCLR_MENUDISABLEDTEXT (-32)
#define SYSCLR_DIALOGBACKGROUND (-33)
#define SYSCLR_ENTRYFIELD (-34)
#define SYSCLR_HILITEBACKGROUND (-35)
#define SYSCLR_HILITEFOREGROUND (-36)
#define SYSCLR_SCROLLBAR (-37)
#define SYSCLR_SHADOW (-38)
#define SYSCLR_BUTTONDARK (-39)
#define SYSCLR_BUTTONMIDDLE (-40)
#define SYSCLR_BUTTONLIGHT (-41)
#define SYSCLR_BUTTONDEFAULT (-42)
#define SYSCLR_TITLETEXT (-43)
#define SYSCLR_HELPBACKGROUND (-44)
#define SYSCLR_HELPTEXT (-45)
#define SYSCLR_ICONTEXT (-46)
#define SYSCLR_APPWORKSPACE (-47)
#define SYSCLR_FIRST SYSCLR_APPWORKSPACE // lowest system colour value
#define SYSCLR_LAST SYSCLR_WINDOWTEXT    // highest system colour value

// GpiCreateLogColorTable
#define LCOL_RESET 0x0001
#define LCOLF_DEFAULT 0
#define LCOLF_RGB 2

// Fill patterns. Set bits of a pattern take the foreground colour; clear bits
// take the background colour when the background mix is BM_OVERPAINT and are
// left alone with BM_LEAVEALONE (the default). DENSE1 is the densest.
#define PATSYM_DEFAULT 0 // solid
#define PATSYM_DENSE1 1
#define PATSYM_DENSE2 2
#define PATSYM_DENSE3 3
#define PATSYM_DENSE4 4
#define PATSYM_DENSE5 5
#define PATSYM_DENSE6 6
#define PATSYM_DENSE7 7
#define PATSYM_DENSE8 8
#define PATSYM_VERT 9
#define PATSYM_HORIZ 10
#define PATSYM_DIAG1 11 // thin rising diagonals
#define PATSYM_DIAG2 12 // wide rising diagonals
#define PATSYM_DIAG3 13 // thin falling diagonals
#define PATSYM_DIAG4 14 // wide falling diagonals
#define PATSYM_NOSHADE 15
#define PATSYM_SOLID 16
#define PATSYM_HALFTONE 17 // checkerboard
#define PATSYM_BLANK 64

// Foreground mixes (GpiSetMix) and background mixes (GpiSetBackMix).
#define FM_DEFAULT 0 // overpaint
#define FM_OR 1
#define FM_OVERPAINT 2
#define FM_XOR 4
#define FM_LEAVEALONE 5
#define FM_AND 6
#define FM_INVERT 10 // invert the target, whatever the colour
#define BM_DEFAULT 0 // leave alone
#define BM_OVERPAINT 2
#define BM_LEAVEALONE 5

// GpiBox, GpiFullArc
#define DRO_FILL 1
#define DRO_OUTLINE 2
#define DRO_OUTLINEFILL 3

// Circles and ellipses: GpiFullArc draws around the current position with
// the half axes P x multiplier and Q x multiplier (16.16 fixed point); R and S
// (shear) are not done.
typedef LONG FIXED;
#define MAKEFIXED(intpart, fractpart) ((FIXED)(((intpart) << 16) | (fractpart)))
typedef struct _ARCPARAMS
{
    LONG lP;
    LONG lQ;
    LONG lR;
    LONG lS;
} ARCPARAMS;
typedef ARCPARAMS *PARCPARAMS;

// ---------------------------------------------------------------------------
// Device contexts and presentation spaces
#define OD_MEMORY 8
typedef PSZ *PDEVOPENDATA;

#define PU_PELS 0x0008
#define GPIT_NORMAL 0x0000
#define GPIT_MICRO 0x1000
#define GPIA_NOASSOC 0x0000
#define GPIA_ASSOC 0x4000

// ---------------------------------------------------------------------------
// Bitmaps. Scan lines run from the bottom up; each is padded to 4 bytes;
// 24-bit pels are blue, green, red. A colour table of RGB2 entries follows the
// header at offset cbFix, 2^cBitCount entries (or cclrUsed when set).
#pragma pack(push, 1)
typedef struct _RGB2
{
    BYTE bBlue;
    BYTE bGreen;
    BYTE bRed;
    BYTE fcOptions;
} RGB2;
typedef RGB2 *PRGB2;

typedef struct _BITMAPINFOHEADER2
{
    ULONG cbFix; // 16 to 64; fields past cbFix count as 0
    ULONG cx;
    ULONG cy;
    USHORT cPlanes;   // 1
    USHORT cBitCount; // 1, 4, 8 or 24
    ULONG ulCompression;
    ULONG cbImage;
    ULONG cxResolution;
    ULONG cyResolution;
    ULONG cclrUsed;
    ULONG cclrImportant;
    USHORT usUnits;
    USHORT usReserved;
    USHORT usRecording;
    USHORT usRendering;
    ULONG cSize1;
    ULONG cSize2;
    ULONG ulColorEncoding;
    ULONG ulIdentifier;
} BITMAPINFOHEADER2;
typedef BITMAPINFOHEADER2 *PBITMAPINFOHEADER2;

typedef struct _BITMAPINFO2
{
    ULONG cbFix;
    ULONG cx;
    ULONG cy;
    USHORT cPlanes;
    USHORT cBitCount;
    ULONG ulCompression;
    ULONG cbImage;
    ULONG cxResolution;
    ULONG cyResolution;
    ULONG cclrUsed;
    ULONG cclrImportant;
    USHORT usUnits;
    USHORT usReserved;
    USHORT usRecording;
    USHORT usRendering;
    ULONG cSize1;
    ULONG cSize2;
    ULONG ulColorEncoding;
    ULONG ulIdentifier;
    RGB2 argbColor[1]; // the colour table, as long as the header says
} BITMAPINFO2;
typedef BITMAPINFO2 *PBITMAPINFO2;
#pragma pack(pop)
static_assert(sizeof(RGB2) == 4);
static_assert(sizeof(BITMAPINFOHEADER2) == 64);
static_assert(offsetof(BITMAPINFO2, argbColor) == 64);

#define CBM_INIT 0x0004 // GpiCreateBitmap: set the bits from pbInitData

// GpiBitBlt raster operations: bit 7-0 give the result for each combination
// of pattern (weight 4), source (2) and destination (1).
#define ROP_SRCCOPY 0x00CC
#define ROP_SRCPAINT 0x00EE
#define ROP_SRCAND 0x0088
#define ROP_SRCINVERT 0x0066
#define ROP_SRCERASE 0x0044
#define ROP_NOTSRCCOPY 0x0033
#define ROP_NOTSRCERASE 0x0011
#define ROP_MERGECOPY 0x00C0
#define ROP_MERGEPAINT 0x00BB
#define ROP_PATCOPY 0x00F0
#define ROP_PATPAINT 0x00FB
#define ROP_PATINVERT 0x005A
#define ROP_DSTINVERT 0x0055
#define ROP_ZERO 0x0000
#define ROP_ONE 0x00FF

// GpiBitBlt: how rows and columns dropped by a shrinking stretch combine.
// Only BBO_IGNORE is done; the others are taken as BBO_IGNORE.
#define BBO_OR 0
#define BBO_AND 1
#define BBO_IGNORE 2

// ---------------------------------------------------------------------------
// Text. WinDrawText flags: one horizontal and one vertical alignment, plus
// options. With DT_WORDBREAK only the words that fit on one line are drawn and
// their length returned, so callers draw several lines in a loop; a line also
// ends at '\n' (the count then includes "\n" or "\r\n"). Texts are UTF-8; a
// byte that does not start a valid UTF-8 sequence is taken as Latin-1.
#define DT_LEFT 0x0000u
#define DT_QUERYEXTENT 0x0002u // set the rectangle to the text's extent, draw nothing
#define DT_UNDERSCORE 0x0010u
#define DT_STRIKEOUT 0x0020u
#define DT_TEXTATTRS 0x0040u // use the PS's colours instead of the arguments
#define DT_EXTERNALLEADING 0x0080u
#define DT_CENTER 0x0100u
#define DT_RIGHT 0x0200u
#define DT_TOP 0x0000u
#define DT_VCENTER 0x0400u
#define DT_BOTTOM 0x0800u
#define DT_HALFTONE 0x1000u // draw every second pel only (disabled look)
#define DT_MNEMONIC 0x2000u // "~x" draws x underlined
#define DT_WORDBREAK 0x4000u
#define DT_ERASERECT 0x8000u // fill the rectangle with the background first

// GpiQueryTextBox corners, relative to the start of the base line.
#define TXTBOX_TOPLEFT 0
#define TXTBOX_BOTTOMLEFT 1
#define TXTBOX_TOPRIGHT 2
#define TXTBOX_BOTTOMRIGHT 3
#define TXTBOX_CONCAT 4
#define TXTBOX_COUNT 5

// Our own font metrics record (the fields that layout needs), in pels.
typedef struct _FONTMETRICS
{
    CHAR szFacename[32];
    LONG lEmHeight;        // the em size in pels
    LONG lMaxAscender;     // above the base line
    LONG lMaxDescender;    // below the base line, positive
    LONG lMaxBaselineExt;  // ascender + descender: the height of one line
    LONG lInternalLeading; // lMaxBaselineExt - lEmHeight
    LONG lExternalLeading; // recommended gap between lines
    LONG lAveCharWidth;    // average width of "a" to "z" and "A" to "Z"
    LONG lMaxCharInc;      // widest advance of the Latin-1 characters
    LONG lXHeight;
    LONG sNominalPointSize; // in tenths of a point
} FONTMETRICS;
typedef FONTMETRICS *PFONTMETRICS;

#ifdef __cplusplus
extern "C" {
#endif

// Device contexts: only memory device contexts (OD_MEMORY) exist. A device
// context cannot be closed while a presentation space is associated with it.
HDC DevOpenDC(HAB hab, LONG lType, PCSZ pszToken, LONG lCount, PDEVOPENDATA pdopData, HDC hdcComp);
LONG DevCloseDC(HDC hdc);

// Micro presentation spaces in pels (PU_PELS | GPIT_MICRO, with GPIA_ASSOC to
// associate with hdc at once). psizlSize is accepted and ignored.
HPS GpiCreatePS(HAB hab, HDC hdc, const SIZEL *psizlSize, ULONG flOptions);
BOOL GpiAssociate(HPS hps, HDC hdc); // NULLHANDLE dissociates
BOOL GpiDestroyPS(HPS hps);          // window-area spaces are released by the window system

// Bitmaps. GpiCreateBitmap makes a bitmap of pbmpNew's size and bit count;
// with CBM_INIT its bits come from pbInitData described by pbmiInfoTable.
// A bitmap is selected into at most one memory presentation space, and cannot
// be deleted while selected.
HBITMAP GpiCreateBitmap(HPS hps, const BITMAPINFOHEADER2 *pbmpNew, ULONG flOptions,
                        const BYTE *pbInitData, const BITMAPINFO2 *pbmiInfoTable);
HBITMAP GpiSetBitmap(HPS hps, HBITMAP hbm); // previous bitmap or NULLHANDLE; HBM_ERROR
BOOL GpiDeleteBitmap(HBITMAP hbm);
BOOL GpiQueryBitmapInfoHeader(HBITMAP hbm, BITMAPINFOHEADER2 *pbmpData);
// Scan lines lScanStart.. of the bitmap selected in hps; returns the number
// of lines set or read, GPI_ALTERROR on error. Lines past the bitmap's top are
// skipped. The data's layout is pbmi's cBitCount and cx (0: the bitmap's cx).
LONG GpiSetBitmapBits(HPS hps, LONG lScanStart, LONG lScans, const BYTE *pbBuffer,
                      const BITMAPINFO2 *pbmi);
// Reading 1-, 4- or 8-bit lines from a colour bitmap picks the nearest entry
// of the caller's colour table in pbmi.
LONG GpiQueryBitmapBits(HPS hps, LONG lScanStart, LONG lScans, BYTE *pbBuffer, BITMAPINFO2 *pbmi);

// Block transfer. aptlPoints: target lower-left and upper-right (exclusive),
// source lower-left and, with lCount 4, source upper-right (exclusive; the
// source is stretched or shrunk to the target by nearest pels). A 1-bit
// source is drawn with the target's foreground colour for set bits and its
// background colour for clear bits. hpsSource may be NULLHANDLE when the
// operation does not use the source.
LONG GpiBitBlt(HPS hpsTarget, HPS hpsSource, LONG lCount, const POINTL *aptlPoints, LONG lRop,
               ULONG flOptions);

// Attributes
BOOL GpiCreateLogColorTable(HPS hps, ULONG flOptions, LONG lFormat, LONG lStart, LONG lCount,
                            const LONG *alTable);
BOOL GpiSetColor(HPS hps, LONG lColor);
LONG GpiQueryColor(HPS hps);
BOOL GpiSetBackColor(HPS hps, LONG lColor);
LONG GpiQueryBackColor(HPS hps);
BOOL GpiSetMix(HPS hps, LONG lMixMode);
BOOL GpiSetBackMix(HPS hps, LONG lMixMode);
BOOL GpiSetPattern(HPS hps, LONG lPatternSymbol);
LONG GpiQueryPattern(HPS hps);
// The RGB value (0xRRGGBB) of any colour value in this space's colour mode,
// or CLR_ERROR.
LONG GpiQueryRGBColor(HPS hps, ULONG flOptions, LONG lColor);

// Drawing
BOOL GpiErase(HPS hps); // fills the whole space with CLR_BACKGROUND
BOOL GpiMove(HPS hps, const POINTL *pptl);
BOOL GpiQueryCurrentPosition(HPS hps, POINTL *pptl);
LONG GpiLine(HPS hps, const POINTL *pptl);
LONG GpiBox(HPS hps, LONG lControl, const POINTL *pptl, LONG lHRound, LONG lVRound);
LONG GpiPolyLine(HPS hps, LONG lCount, const POINTL *aptlPoints);
BOOL GpiSetArcParams(HPS hps, const ARCPARAMS *parcpArcParams);
LONG GpiFullArc(HPS hps, LONG lControl, FIXED fxMultiplier);
LONG GpiSetPel(HPS hps, const POINTL *pptl);
LONG GpiQueryPel(HPS hps, const POINTL *pptl); // 0xRRGGBB in any colour mode, or CLR_ERROR
LONG GpiCharStringAt(HPS hps, const POINTL *pptl, LONG lCount, PCSZ pchString);
LONG GpiCharString(HPS hps, LONG lCount, PCSZ pchString);
BOOL GpiQueryTextBox(HPS hps, LONG lCount1, PCSZ pchString, LONG lCount2, POINTL *aptlPoints);
BOOL GpiQueryFontMetrics(HPS hps, LONG lMetricsLength, FONTMETRICS *pfmMetrics);

// Window drawing helpers (rectangles in the space's coordinates).
BOOL WinFillRect(HPS hps, const RECTL *prcl, LONG lColor);
BOOL WinInvertRect(HPS hps, const RECTL *prcl);
LONG WinDrawText(HPS hps, LONG cchText, PCSZ lpchText, RECTL *prcl, LONG clrFore, LONG clrBack,
                 ULONG flCmd);
LONG WinQuerySysColor(HWND hwndDesktop, LONG clr, LONG lReserved); // 0xRRGGBB

#ifdef __cplusplus
}
#endif

// ---------------------------------------------------------------------------
// For the window system, the host and the tests.
namespace zev::gpi {

// A presentation space on a window: its origin is the window's bottom-left
// pel; drawing is clipped to the clip rectangles (desktop coordinates, the
// visible parts of the window; an empty list means nothing is visible) and to
// the window's rectangle. Released with release_window_ps, never with
// GpiDestroyPS.
HPS create_window_ps(const RECTL &window, std::span<const RECTL> clip);
BOOL set_window_ps_clip(HPS hps, const RECTL &window, std::span<const RECTL> clip);
BOOL release_window_ps(HPS hps);
// The window rectangle a window presentation space was made for.
BOOL query_window_ps(HPS hps, RECTL *window);

// The font of a presentation space from a presentation-parameter text such as
// "8.Helv" or "10.System Proportional" (points, a dot, a face name). Every face
// is drawn with DejaVu Sans (Bold when the name says "Bold"), at 96 pels per
// inch: 8 points are 11 pels, 10 points 13 pels.
BOOL set_font(HPS hps, PCSZ pszFontNameSize);

// Layout help with the space's current font: the advance width of a text
// (cch -1: up to its zero) and the height of one line, in pels.
LONG text_width(HPS hps, LONG cch, PCSZ psz);
LONG text_height(HPS hps);

// System colours can be changed (for instance by a test or a theme).
BOOL set_system_color(LONG lSysColor, ULONG rgb);

// The desktop framebuffer, 0x00RRGGBB pels, row 0 at the bottom. Resizing
// clears it to SYSCLR_BACKGROUND; presentation spaces stay valid.
void reset_desktop(LONG cx = 1024, LONG cy = 768);
SIZEL desktop_size();
ULONG desktop_pel(LONG x, LONG y); // 0 outside the desktop

// Writes the desktop, or the part of it inside *rect, as an 8-bit RGB PNG.
// Returns false (and writes nothing or removes the partial file) on failure.
bool write_screenshot(const char *path, const RECTL *rect = nullptr);

} // namespace zev::gpi
