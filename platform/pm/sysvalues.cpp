// sysvalues.cpp -- system values, alarms, system pointers and string
// comparison.

#include "draw.h"
#include "eventlog.h"
#include "pm_internal.h"

#include <cctype>

using namespace zev::pm::detail;
namespace draw = zev::pm::draw;

// ============================================================================
// system values, alarms, pointers, strings

LONG WinQuerySysValue(HWND, LONG iSysValue)
{
    // Sizes chosen for a 1024 x 768 desktop with the "Helv" stand-in font.
    switch (iSysValue) {
    case SV_CXSCREEN:
        // The screen size follows the drawing layer's desktop instead of a fixed number.
        return draw::desktop_size().cx;
    case SV_CYSCREEN:
        return draw::desktop_size().cy;
    case SV_CXBORDER:
    case SV_CYBORDER:
        return 1;
    case SV_CXDLGFRAME:
    case SV_CYDLGFRAME:
        return 3;
    case SV_CYTITLEBAR:
        return 20;
    case SV_CXSIZEBORDER:
    case SV_CYSIZEBORDER:
        return 4;
    case SV_CYMENU:
        return 20;
    case SV_CXICON:
    case SV_CYICON:
        return 32;
    case SV_CXPOINTER:
    case SV_CYPOINTER:
        return 32;
    case SV_CXMINMAXBUTTON:
    case SV_CYMINMAXBUTTON:
        return 20;
    default:
        // Any value not listed returns 0.
        return 0;
    }
}

BOOL WinAlarm(HWND, ULONG rgfType)
{
    // Only these three alarm kinds are accepted, and each is recorded as an event by its name. Any
    // other kind returns FALSE and records nothing.
    const char *name = rgfType == WA_NOTE      ? "WA_NOTE"
                       : rgfType == WA_ERROR   ? "WA_ERROR"
                       : rgfType == WA_WARNING ? "WA_WARNING"
                                               : nullptr;
    if (!name) return FALSE;
    zev::record_event("WinAlarm", name);
    return TRUE;
}

namespace {
// A system pointer handle is this base plus its SPTR_ index, so it is never zero and maps back to
// a name.
constexpr HPOINTER kSysPointerBase = 0x7F000000;
const char *pointer_name(HPOINTER h)
{
    // Only five pointers are known; any other handle has no name.
    switch (h - kSysPointerBase) {
    case SPTR_ARROW:
        return "SPTR_ARROW";
    case SPTR_TEXT:
        return "SPTR_TEXT";
    case SPTR_WAIT:
        return "SPTR_WAIT";
    case SPTR_SIZE:
        return "SPTR_SIZE";
    case SPTR_MOVE:
        return "SPTR_MOVE";
    default:
        return nullptr;
    }
}
} // namespace

HPOINTER WinQuerySysPointer(HWND, LONG iptr, BOOL)
{
    HPOINTER h = kSysPointerBase + static_cast<ULONG>(iptr);
    // Zero, negative and unknown indexes give NULLHANDLE.
    return (iptr > 0 && pointer_name(h)) ? h : NULLHANDLE;
}

BOOL WinSetPointer(HWND, HPOINTER hptrNew)
{
    const char *name = pointer_name(hptrNew);
    // NULLHANDLE is accepted and recorded as "none". Any other handle must be a known system
    // pointer, or the current pointer stays unchanged.
    if (hptrNew && !name) return FALSE;
    state().pointer = hptrNew;
    zev::record_event("WinSetPointer", name ? name : "none");
    return TRUE;
}

HPOINTER WinQueryPointer(HWND)
{
    return state().pointer;
}

ULONG WinCompareStrings(HAB, ULONG, ULONG, PCSZ psz1, PCSZ psz2, ULONG)
{
    // The code page, country and flag arguments are ignored. The first differing character
    // decides, so "abc" against "ABD" gives WCS_LT. A string that is a prefix of the other
    // compares less, because its terminator is smaller.
    if (!psz1 || !psz2) return WCS_ERROR;
    // Case-blind comparison of the Latin letters, as file names are compared.
    for (;; ++psz1, ++psz2) {
        int a = std::toupper(static_cast<unsigned char>(*psz1));
        int b = std::toupper(static_cast<unsigned char>(*psz2));
        if (a != b) return a < b ? WCS_LT : WCS_GT;
        if (!a) return WCS_EQ;
    }
}
