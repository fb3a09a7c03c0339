// models.cpp -- what each scanner class and hardware family can do: widths,
// modes, resolutions and the length of a raw line. FORMATS.md says why
// each format has the length it has here.
#include "spimstk/spimstk.h"

#include <cstdlib>

namespace spimstk {

namespace {

constexpr ScannerClass kClasses[] = {
    {0, 64, Kind::BlackWhite, "64 mm Schwarz/weiß-Scanner"},
    {1, 105, Kind::BlackWhite, "105 mm Schwarz/weiß-Scanner"},
    {2, 128, Kind::BlackWhite, "128 mm Schwarz/weiß-Scanner"},
    {3, 216, Kind::BlackWhite, "216 mm Schwarz/weiß-Scanner"},
    {4, 105, Kind::Gray, "105 mm Graustufen-Scanner"},
    {5, 216, Kind::Gray, "216 mm Graustufen-Scanner"},
    {6, 64, Kind::Colour, "64 mm Farb-Scanner"},
    {7, 105, Kind::Colour, "105 mm Farb-Scanner"},
    {8, 216, Kind::Colour, "216 mm Farb-Scanner"},
};

constexpr USHORT kMaskBlackWhite = SPIMODE_MONO_TXT | SPIMODE_MONO_HT;
constexpr USHORT kMaskGray = kMaskBlackWhite | SPIMODE_GRAY16 | SPIMODE_GRAY64 | SPIMODE_GRAY256;
constexpr USHORT kMaskColour = kMaskGray | SPIMODE_COLOR_HT | SPIMODE_COLOR_TXT | SPIMODE_COLOR4K |
                               SPIMODE_COLOR256K | SPIMODE_COLOR16M;
constexpr USHORT kMaskFamily1 = SPIMODE_COLOR16M | SPIMODE_GRAY256 | SPIMODE_MONO_TXT;

// The class a class number without a text (a newer driver's) works like:
// the 105-mm colour scanner.
constexpr USHORT kStandInClass = 7;

// 4096 colours go up to 200 dpi only; that is also where they start.
constexpr USHORT kColour4KMaxDpi = 200;

// Pixels of a line w millimetres wide at r dpi, rounded down.
unsigned pixels(unsigned widthMM, unsigned dpi)
{
    return widthMM * dpi * 10u / 254u;
}

USHORT clamp16(unsigned v)
{
    return static_cast<USHORT>(v > 0xFFFF ? 0xFFFF : v);
}

} // namespace

const ScannerClass *scanner_class(USHORT type)
{
    return type < std::size(kClasses) ? &kClasses[type] : nullptr;
}

USHORT offered_modes(BYTE family, USHORT scannerClass)
{
    if (family == kFamilyFixed) return kMaskFamily1;
    if (family != kFamilyMask && family != kFamilySwitch) return 0;
    // A class number the information dialog has no text for (a newer
    // driver's) behaves like the 105-mm colour scanner.
    const ScannerClass *c = scanner_class(scannerClass);
    if (!c) c = scanner_class(kStandInClass);
    switch (c->kind) {
    case Kind::BlackWhite:
        return kMaskBlackWhite;
    case Kind::Gray:
        return kMaskGray;
    case Kind::Colour:
        return kMaskColour;
    }
    return 0;
}

USHORT default_switch_mode(USHORT scannerClass)
{
    const ScannerClass *c = scanner_class(scannerClass);
    if (!c) c = scanner_class(kStandInClass);
    switch (c->kind) {
    case Kind::BlackWhite:
        return SPIMODE_MONO_TXT;
    case Kind::Gray:
        return SPIMODE_GRAY256;
    case Kind::Colour:
        return SPIMODE_COLOR16M;
    }
    return SPIMODE_MONO_TXT;
}

std::vector<USHORT> resolutions(BYTE family, USHORT mode)
{
    if (family == kFamilyFixed) {
        if (mode == SPIMODE_COLOR16M || mode == SPIMODE_GRAY256 || mode == SPIMODE_MONO_TXT)
            return {100, 200, 300, 400};
        return {};
    }
    if (family != kFamilyMask && family != kFamilySwitch) return {};
    switch (mode) {
    case SPIMODE_COLOR4K:
        return {50, 100, 150, 200};
    // Above 400 dpi the optics deliver 400 dpi and the module interpolates.
    case SPIMODE_GRAY16:
    case SPIMODE_GRAY256:
    case SPIMODE_COLOR16M:
        return {100, 200, 300, 400, 500, 600, 700, 800};
    default:
        return {100, 200, 300, 400};
    }
}

USHORT default_resolution(BYTE family, USHORT mode)
{
    if (family != kFamilyFixed && mode == SPIMODE_COLOR4K) return kColour4KMaxDpi;
    return kOpticalDpi;
}

BYTE bits_per_plane(USHORT mode)
{
    switch (mode) {
    case SPIMODE_GRAY16:
    case SPIMODE_COLOR4K:
        return 4;
    case SPIMODE_GRAY64:
    case SPIMODE_COLOR256K:
        return 6;
    case SPIMODE_GRAY256:
    case SPIMODE_COLOR16M:
    case SPIMODE_0080:
    case SPIMODE_0800:
        return 8;
    default:
        return 1;
    }
}

BYTE planes(USHORT mode)
{
    switch (mode) {
    case SPIMODE_COLOR_HT:
    case SPIMODE_COLOR_TXT:
    case SPIMODE_COLOR4K:
    case SPIMODE_COLOR256K:
    case SPIMODE_COLOR16M:
        return 3;
    default:
        return 1;
    }
}

const char *mode_name(USHORT mode)
{
    switch (mode) {
    case SPIMODE_MONO_TXT:
        return "line art";
    case SPIMODE_COLOR_HT:
        return "colour halftone";
    case SPIMODE_COLOR_TXT:
        return "colour line art";
    case SPIMODE_MONO_HT:
        return "halftone";
    case SPIMODE_GRAY16:
        return "16 grey levels";
    case SPIMODE_GRAY64:
        return "64 grey levels";
    case SPIMODE_GRAY256:
        return "256 grey levels";
    case SPIMODE_0080:
        return "mode 0080";
    case SPIMODE_COLOR4K:
        return "4096 colours";
    case SPIMODE_COLOR256K:
        return "256K colours";
    case SPIMODE_COLOR16M:
        return "16M colours";
    case SPIMODE_0800:
        return "mode 0800";
    default:
        return "unknown";
    }
}

USHORT bytes_per_line(BYTE family, USHORT mode, USHORT hres, USHORT widthMM)
{
    if (family == kFamilyFixed) {
        // Three bytes per raw pixel at a third of 400 dpi; the interpolated
        // line (3m - 2 pixels at 400 dpi) stays within the head's width.
        const unsigned p400 = pixels(widthMM, kOpticalDpi);
        const unsigned m = p400 >= 6 ? p400 / 3 - 1 : 1;
        return clamp16(3 * m);
    }
    const unsigned px = pixels(widthMM, hres);
    const unsigned px400 = pixels(widthMM, kOpticalDpi);
    switch (mode) {
    case SPIMODE_MONO_TXT:
    case SPIMODE_MONO_HT:
        return clamp16((px + 7) / 8);
    case SPIMODE_COLOR_HT:
    case SPIMODE_COLOR_TXT:
        return clamp16(3 * ((px + 7) / 8));
    case SPIMODE_GRAY16:
        return clamp16(((hres > kOpticalDpi ? px400 : px) + 1) / 2);
    case SPIMODE_GRAY256:
        return clamp16(hres > kOpticalDpi ? px400 : px);
    case SPIMODE_COLOR4K:
        return clamp16(3 * (px / 2) + 2 * (px % 2));
    case SPIMODE_COLOR256K:
        return clamp16(3 * px);
    case SPIMODE_COLOR16M:
        if (hres <= 200) return clamp16(3 * px);
        // The interleaved stream: two bytes per 400-dpi position, whole
        // groups of eight bytes.
        return clamp16((2 * px400) / 8 * 8);
    default:
        return clamp16(px); // 64 grey levels and the two unnamed modes: a byte a pixel
    }
}

} // namespace spimstk
