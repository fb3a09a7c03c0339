// spimstk-info -- what the simulated scanner offers, asked the way a person
// checking the device would ask it: open "SPI$MSTK", read its records, try
// each mode it names and print what it answers.
//
//   spimstk-info                 every scanner class with every family
//   spimstk-info --scanner-class=7 --scanner-family=9 --scanner-switch=0x40
//                                one model, configured like the host does
#include "spimstk/spimstk.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// The time-out the module puts into every mode it builds, seconds.
constexpr USHORT kTimeOutS = 30;

// Sends one SPI request whose packet is a whole T: len carries the packet size in and the length
// the device reports back out, and no separate data buffer is passed.
template <class T> APIRET request(HFILE h, ULONG fn, T *packet)
{
    ULONG len = sizeof(T);
    return DosDevIOCtl(h, IOCTL_SPI, fn, packet, len, &len, nullptr, 0, nullptr);
}

// The same for requests that carry no packet, such as the stop sent before closing.
APIRET request(HFILE h, ULONG fn)
{
    ULONG len = 0;
    return DosDevIOCtl(h, IOCTL_SPI, fn, nullptr, 0, &len, nullptr, 0, nullptr);
}

// Asks the device to take one mode at the given resolution and prints the result as one listing
// line. A resolution of 0 leaves the choice to the device's fallback resolution for that mode.
void show_mode(HFILE h, USHORT mode, USHORT hres)
{
    DEVPARAMS dp{};
    dp.usScanMode = mode;
    dp.usHRes = dp.usVRes = hres;
    dp.usTimeOut = kTimeOutS;
    // The parameters are read back after the set, so the line shows what the device actually took,
    // not what was asked for.
    APIRET rc = request(h, SPI_SETDEVPARAMS, &dp);
    if (rc == 0) rc = request(h, SPI_QUERYDEVPARAMS, &dp);
    if (rc) {
        std::printf("    0x%04X  request failed, rc %u\n", mode, rc);
        return;
    }
    // A request that went through can still be refused in the reply's status word, for example
    // when a family-9 switch stands at another mode; that is printed apart from a failed request.
    if (dp.cp.usError) {
        std::printf("    0x%04X  %-16s refused, status %u\n", mode, spimstk::mode_name(mode),
                    dp.cp.usError);
        return;
    }
    DEVCAPAS dc{};
    dc.usScanMode = dp.usScanMode;
    char range[32] = "";
    // The resolution range is an extra: when the capabilities query fails or is refused, the line
    // is printed without it.
    if (request(h, SPI_QUERYDEVCAPAS, &dc) == 0 && dc.cp.usError == 0)
        std::snprintf(range, sizeof range, "(takes %u..%u dpi)", dc.usMinHRes, dc.usMaxHRes);
    std::printf("    0x%04X  %-16s %3u x %3u dpi  %5u bytes per line  %s\n", dp.usScanMode,
                spimstk::mode_name(dp.usScanMode), dp.usHRes, dp.usVRes, dp.u.cBytesPerLine, range);
}

// Installs a device for cfg, opens it exclusively, prints its records and then one line per mode
// it offers. It returns 1 only when the open fails, 0 otherwise, and always uninstalls before
// returning.
int list_model(const spimstk::Config &cfg)
{
    spimstk::install(cfg);
    HFILE h = 0;
    ULONG action = 0;
    APIRET rc = DosOpen(spimstk::kDeviceName, &h, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS,
                        OPEN_FLAGS_FAIL_ON_ERROR | OPEN_SHARE_DENYREADWRITE | OPEN_ACCESS_READWRITE,
                        nullptr);
    if (rc) {
        std::printf("%s cannot be opened: rc %u\n", spimstk::kDeviceName, rc);
        spimstk::uninstall();
        return 1;
    }
    SPIINFO si{};
    DEVINFO di{};
    DEVCAPAS dc{};
    // The three return codes are not checked: a failed query leaves its zeroed record, which
    // prints as zeros.
    request(h, SPI_QUERYSPIINFO, &si);
    request(h, SPI_QUERYDEVINFO, &di);
    request(h, SPI_QUERYDEVCAPAS, &dc);
    const spimstk::ScannerClass *sc = spimstk::scanner_class(di.usScannerTypeSPI);
    // The minor versions are printed with a trailing 0, so driver 1.2 shows as "1.20"; the
    // manufacturer text is capped at 80 characters.
    std::printf("class %u (%s), family %u: width %u mm, SPI %u.%u0, driver %u.%u0, "
                "manufacturer \"%.80s\", I/O %Xh/%u, IRQ %u, DMA %u, modes 0x%04X\n",
                di.usScannerTypeSPI, sc ? sc->name : "?", di.bScannerTypeMustek, dc.usScanWidthMM,
                si.bSpiMajorVer, si.bSpiMinorVer, si.bDrvMajorVer, si.bDrvMinorVer, si.szManufactId,
                di.usIOBase, di.usIOLength, di.bIRQLvl, di.bDMAChan, dc.usScanMode);
    switch (di.bScannerTypeMustek) {
    case spimstk::kFamilyMask:
        // Walks the single mode bits upward and shows each one the capability mask names; the bit
        // check stops the loop should the shift run past the top bit.
        for (USHORT bit = SPIMODE_MONO_TXT; bit && bit <= SPIMODE_0800;
             bit = static_cast<USHORT>(bit << 1))
            if (dc.usScanMode & bit) show_mode(h, bit, 0);
        break;
    case spimstk::kFamilySwitch: {
        DEVPARAMS dp{};
        // A switch device offers just the mode its switch stands at, so the current parameters
        // name the one mode to show.
        request(h, SPI_QUERYDEVPARAMS, &dp);
        std::printf("  mode switch at:\n");
        show_mode(h, dp.usScanMode, dp.usHRes);
        break;
    }
    case spimstk::kFamilyFixed:
        for (int mode : {SPIMODE_COLOR16M, SPIMODE_GRAY256, SPIMODE_MONO_TXT}) {
            // Highest resolution first, as the module's table lists them.
            const auto list =
                spimstk::resolutions(spimstk::kFamilyFixed, static_cast<USHORT>(mode));
            // The resolution list is ascending, so it is walked backwards.
            for (auto r = list.rbegin(); r != list.rend(); ++r)
                show_mode(h, static_cast<USHORT>(mode), *r);
        }
        break;
    }
    request(h, SPI_STOPSCAN);
    DosClose(h);
    spimstk::uninstall();
    return 0;
}

} // namespace

// With no --scanner- argument every class is listed with every family; with at least one, only the
// model those arguments describe.
int main(int argc, char **argv)
{
    spimstk::Config cfg;
    std::string error;
    bool one = false;
    for (int i = 1; i < argc; ++i) one |= std::string_view(argv[i]).starts_with("--scanner-");
    // parse_args removes every --scanner- argument, so anything left in argv beyond the program
    // name is an argument this tool does not take.
    if (!spimstk::parse_args(argc, argv, cfg, &error) || argc > 1) {
        if (!error.empty()) std::fprintf(stderr, "spimstk-info: %s\n", error.c_str());
        std::fprintf(stderr, "usage: spimstk-info [--scanner-KEY=VALUE...]\n%s",
                     spimstk::options_help().c_str());
        return 2;
    }
    if (one) return list_model(cfg);
    int rc = 0;
    // scanner_class returns nullptr past the last class, which ends the loop.
    for (USHORT c = 0; spimstk::scanner_class(c); ++c)
        for (BYTE family : spimstk::kFamilies) {
            spimstk::Config m = cfg;
            m.scannerClass = c;
            m.family = family;
            // Each model starts from a copy of the parsed settings, so options other than class
            // and family still apply to all of them; rc becomes 1 if any open failed.
            rc |= list_model(m);
            std::printf("\n");
        }
    return rc;
}
