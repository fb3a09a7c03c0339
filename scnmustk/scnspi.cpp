// scnspi.cpp -- the client of the scanner driver "SPI$MSTK": opening and
// closing, the eight requests, the scan-mode table and the debug log.
//
// Each operation clears ulError, issues its requests in a fixed order and
// stops at the first request whose return code is not 0. A failed request
// is logged to "mustek.dbg" with the line that issued it. Nothing is
// retried.
#include "scnmustk.h"

#include <pmdos.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

std::atomic<HFILE> hScnDev{0};

const SCANMODE ScanModes[SCN_MODES] = {
    {SPIMODE_MONO_TXT, "Mono TXT (=> 1 Bit)"},
    {SPIMODE_COLOR_HT, "Colour HT"},
    {SPIMODE_COLOR_TXT, "Colour TXT"},
    {SPIMODE_MONO_HT, "Mono HT (=> 1 Bit)"},
    {SPIMODE_GRAY16, "16 Grayscales (=> 4 Bit)"},
    {SPIMODE_GRAY64, "64 Grayscales (=> 8 Bit)"},
    {SPIMODE_GRAY256, "256 Grayscales (=> 8 Bit)"},
    {SPIMODE_0080, "Modus 0080"},
    {SPIMODE_COLOR4K, "4096 Colours (=> 24 Bit)"},
    {SPIMODE_COLOR256K, "256K Colours (=> 24 Bit)"},
    {SPIMODE_COLOR16M, "16M Colours (=> 24 Bit)"},
    {SPIMODE_0800, "Modus 0800"},
    {SPIMODE_NONE, "-----"},
};

namespace {

// The modes of scanner type 1, each with the ScanModes row that names it.
struct FixedMode
{
    USHORT id;
    LONG ndx;
};
constexpr FixedMode modes[3] = {
    {SPIMODE_COLOR16M, 10},
    {SPIMODE_GRAY256, 6},
    {SPIMODE_MONO_TXT, 0},
};

constexpr const char kDeviceName[] = "SPI$MSTK";
constexpr ULONG kOpenFlags = 0x0001; // open if it exists, fail if not
constexpr ULONG kOpenMode = 0x2012;  // fail-on-error, deny read and write, read-write

APIRET issue(ULONG function, void *packet, ULONG length, int line, bool log = true)
{
    ULONG parmLen = length;
    const APIRET rc = DosDevIOCtl(hScnDev.load(), IOCTL_SPI, function, packet, length, &parmLen,
                                  nullptr, 0, nullptr);
    if (rc != NO_ERROR && log)
        dprintf("MUSTEK: %s(%d): DosDevIOCtl() rc %u.\n", __FILE_NAME__, line,
                static_cast<unsigned>(rc));
    return rc;
}

// A request, logged on failure with the line that issued it.
#define SPI_REQUEST(function, packet) issue(function, packet, sizeof(*(packet)), __LINE__)
#define SPI_COMMAND(function) issue(function, nullptr, 0, __LINE__)

void close_device()
{
    if (const HFILE h = hScnDev.exchange(0)) DosClose(h);
}

void copy_name(CHAR (&dst)[64], PCSZ src)
{
    std::strncpy(dst, src, sizeof dst - 1);
    dst[sizeof dst - 1] = '\0';
}

} // namespace

void dprintf(const char *fmt, ...)
{
    FILE *f = std::fopen("mustek.dbg", "a");
    if (!f) return;
    va_list args;
    va_start(args, fmt);
    std::vfprintf(f, fmt, args);
    va_end(args);
    std::fclose(f);
}

// The open goes into a scratch handle, so that a failed open never loses
// the value of hScnDev; a handle still open from before is then closed with
// the failure, as after a failed reset.
void ScnSPIOpen(SCANNER *s)
{
    s->ulError = 0;
    HFILE h = 0;
    ULONG action = 0;
    const APIRET rc = DosOpen(kDeviceName, &h, &action, 0, 0, kOpenFlags, kOpenMode, nullptr);
    if (rc != NO_ERROR) {
        dprintf("MUSTEK: %s(%d): DosOpen() rc %u.\n", __FILE_NAME__, __LINE__,
                static_cast<unsigned>(rc));
        s->ulError = SCNERR_OPEN;
    } else {
        // A handle of this module still open would hold the device, so the
        // open could not have succeeded: hScnDev is free here.
        hScnDev = h;
        if (SPI_COMMAND(SPI_RESET) != NO_ERROR) s->ulError = SCNERR_OPEN;
    }
    if (s->ulError != 0) close_device();
}

// The driver's texts are outside data: the last byte of each text field is
// made a terminator, so that whoever shows them cannot read past the packet.
void ScnSPIGetSPIInfo(SCANNER *s, SPIINFO *si)
{
    s->ulError = 0;
    if (SPI_REQUEST(SPI_QUERYSPIINFO, si) != NO_ERROR) {
        s->ulError = SCNERR_DRIVER;
        return;
    }
    si->szManufactId[sizeof si->szManufactId - 1] = '\0';
    s->ulError = si->cp.usError;
}

void ScnSPIGetDevInfo(SCANNER *s, DEVINFO *di)
{
    s->ulError = 0;
    if (SPI_REQUEST(SPI_QUERYDEVINFO, di) != NO_ERROR) {
        s->ulError = SCNERR_DRIVER;
        return;
    }
    di->szInterfaceId[sizeof di->szInterfaceId - 1] = '\0';
    s->ulError = di->cp.usError;
}

// usScanMode is a row of ScanModes, not a mode bit; row 0 asks about all
// modes. A row beyond the table is refused without a request.
void ScnSPIGetDevCapas(SCANNER *s, USHORT usScanMode, DEVCAPAS *dc)
{
    s->ulError = 0;
    if (usScanMode >= SCN_MODES) {
        s->ulError = SCNERR_DRIVER;
        return;
    }
    dc->usScanMode = usScanMode == 0 ? 0 : ScanModes[usScanMode].usId;
    if (SPI_REQUEST(SPI_QUERYDEVCAPAS, dc) != NO_ERROR) {
        s->ulError = SCNERR_DRIVER;
        return;
    }
    s->ulError = dc->cp.usError;
}

namespace {

// Hardware families (DEVINFO.bScannerTypeMustek): how the mode table is made.
constexpr BYTE kFamilyFixed = 1;  // a fixed list of modes and resolutions
constexpr BYTE kFamilyMask = 4;   // the device names its modes in a capability mask
constexpr BYTE kFamilySwitch = 9; // one mode, chosen with the switch on the device

// The device time-out the module puts into every mode row it builds, seconds.
constexpr USHORT kModeTimeOut = 30;

// Family 1: rows 4k to 4k + 3 are modes[k] at 400, 300, 200 and 100 dpi.
constexpr int kFixedResolutions = 4;
constexpr int kFixedTopDpi = 400, kFixedDpiStep = 100;

// Set the row's parameters, then read back what the device made of them.
bool set_and_query(DEVPARAMS &dp)
{
    APIRET rc = SPI_REQUEST(SPI_SETDEVPARAMS, &dp);
    if (rc == NO_ERROR) rc = SPI_REQUEST(SPI_QUERYDEVPARAMS, &dp);
    return rc == NO_ERROR;
}

// Every mode the capability mask names gets its row, available when the
// device takes it; rows of other modes are left as they are.
void modes_from_mask(SCANNER *s)
{
    DEVCAPAS dc{};
    dc.usScanMode = 0;
    if (SPI_REQUEST(SPI_QUERYDEVCAPAS, &dc) != NO_ERROR) {
        s->ulError = SCNERR_DRIVER;
        return;
    }
    for (int i = 0; i < SCN_MODE_NONE; ++i) {
        if (!(ScanModes[i].usId & dc.usScanMode)) continue;
        SCNMODE &m = s->Mode[i];
        m.dp.usScanMode = ScanModes[i].usId;
        copy_name(m.szName, ScanModes[i].szName);
        m.dp.usTimeOut = kModeTimeOut;
        if (!set_and_query(m.dp)) {
            s->ulError = SCNERR_DRIVER;
            return;
        }
        m.fAvailable = m.dp.cp.usError == 0 ? 1 : 0;
    }
}

// The set request carries an all-zero packet: mode 0 asks the device to
// keep the mode it stands in; only the query's answer is used, and only
// that mode's row is available.
void mode_from_switch(SCANNER *s)
{
    DEVPARAMS dp{};
    if (!set_and_query(dp)) {
        s->ulError = SCNERR_DRIVER;
        return;
    }
    for (int i = 0; i < SCN_MODE_NONE; ++i) {
        SCNMODE &m = s->Mode[i];
        if (ScanModes[i].usId == dp.usScanMode) {
            m.fAvailable = 1;
            m.dp = dp;
            copy_name(m.szName, ScanModes[i].szName);
        } else {
            m.fAvailable = 0;
        }
    }
}

void fixed_modes(SCANNER *s)
{
    for (int i = 0; i < SCN_MODE_NONE; ++i) {
        const int k = i / kFixedResolutions;
        const auto r = static_cast<USHORT>(kFixedTopDpi - (i % kFixedResolutions) * kFixedDpiStep);
        SCNMODE &m = s->Mode[i];
        m.dp.usScanMode = modes[k].id;
        m.dp.usTimeOut = kModeTimeOut;
        m.dp.usVRes = r;
        m.dp.usHRes = r;
        if (!set_and_query(m.dp)) {
            s->ulError = SCNERR_DRIVER;
            return;
        }
        std::snprintf(m.szName, sizeof m.szName, "(%d dpi) %s", m.dp.usHRes,
                      ScanModes[modes[k].ndx].szName);
        m.fAvailable = 1;
    }
}

// The chosen mode stays if its row is available, else the first available
// row, else the empty row.
void keep_or_choose_mode(SCANNER *s)
{
    if (s->usMode < SCN_MODES && s->Mode[s->usMode].fAvailable) return;
    USHORT first = SCN_MODE_NONE;
    for (USHORT i = 0; i < SCN_MODE_NONE; ++i)
        if (s->Mode[i].fAvailable) {
            first = i;
            break;
        }
    s->usMode = first;
}

} // namespace

void ScnSPIGetDevParams(SCANNER *s)
{
    s->ulError = 0;
    s->Mode[SCN_MODE_NONE].fAvailable = 1;

    switch (s->di.bScannerTypeMustek) {
    case kFamilyMask:
        modes_from_mask(s);
        break;
    case kFamilySwitch:
        mode_from_switch(s);
        break;
    case kFamilyFixed:
        fixed_modes(s);
        break;
    default:
        s->ulError = SCNERR_DRIVER;
        break;
    }

    if (s->ulError == 0) {
        if (SPI_COMMAND(SPI_STOPSCAN) != NO_ERROR)
            s->ulError = SCNERR_DRIVER;
        else
            keep_or_choose_mode(s);
    }
    if (s->ulError != 0) close_device();
}

// A mode index that names no row (settings read before any table build)
// sends the empty row 12 instead of reading past the table.
void ScnSPISetDevParams(SCANNER *s)
{
    s->ulError = 0;
    const SCNMODE &row = s->Mode[s->usMode < SCN_MODES ? s->usMode : SCN_MODE_NONE];
    DEVPARAMS dp = row.dp;
    APIRET rc = SPI_REQUEST(SPI_SETDEVPARAMS, &dp);
    if (rc == NO_ERROR) rc = SPI_REQUEST(SPI_QUERYDEVPARAMS, &dp);
    if (rc != NO_ERROR) s->ulError = SCNERR_DRIVER;
    if (s->ulError == 0 &&
        (dp.usScanMode != row.dp.usScanMode || dp.usHRes != row.dp.usHRes || dp.cp.usError != 0))
        s->ulError = SCNERR_MODEMISMATCH;
    if (SPI_COMMAND(SPI_STOPSCAN) != NO_ERROR) s->ulError = SCNERR_DRIVER;
}

void ScnSPIWarmUp(SCANNER *s)
{
    s->ulError = 0;
    DEVPARAMS dp{};
    APIRET rc = SPI_REQUEST(SPI_QUERYDEVPARAMS, &dp);
    if (rc == NO_ERROR) rc = SPI_REQUEST(SPI_SETDEVPARAMS, &dp);
    s->ulError = rc != NO_ERROR ? SCNERR_DRIVER : dp.cp.usError;
}

void ScnSPIStartScan(SCANNER *s)
{
    IMAGEINFO info{};
    LONG bytesPerRow = 0;
    if (s->hImage && PyxGetImageInfo(s->hImage, &info) == 0) bytesPerRow = info.bytesperline;
    dprintf("# of bytes per scanline: %ld    # of bytes per bitmapline: %ld\n",
            static_cast<long>(s->ss.usBytesPerLine), static_cast<long>(bytesPerRow));

    s->ulError = 0;
    ScnSPIClose(s);
    ScnSPIOpen(s);
    ScnSPISetDevParams(s);
    if (s->ulError != 0) return;
    if (SPI_REQUEST(SPI_STARTSCAN, &s->ss) != NO_ERROR) {
        s->ulError = SCNERR_DRIVER;
        return;
    }
    s->ulError = s->ss.cp.usError;
}

void ScnSPIStopScan(SCANNER *s)
{
    s->ulError = 0;
    if (SPI_COMMAND(SPI_STOPSCAN) != NO_ERROR) s->ulError = SCNERR_DRIVER;
}

void ScnSPIReset(SCANNER *s)
{
    s->ulError = 0;
    if (issue(SPI_RESET, nullptr, 0, __LINE__, false) != NO_ERROR) s->ulError = SCNERR_DRIVER;
}

APIRET ScnSPIRead(BYTE *buf, ULONG bufSize, ULONG *ioBytes)
{
    *ioBytes = bufSize;
    return DosRead(hScnDev.load(), buf, bufSize, ioBytes);
}

void ScnSPIClose(SCANNER *s)
{
    s->ulError = 0;
    close_device();
}
