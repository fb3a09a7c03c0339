// The eight requests of the simulated scanner: records, parameter round
// trips per family, statuses, faults and the request log.
#include "session.h"

#include <cstring>

namespace {

using namespace spimstk;
using zevtest::instant;
using zevtest::Session;

// Starts from the instant configuration and sets only the scanner class and the family, so each
// test below varies the model and leaves every other setting alone.
Config model(USHORT cls, BYTE family)
{
    Config c = instant();
    c.scannerClass = cls;
    c.family = family;
    return c;
}

TEST(DeviceRecords, InfoDevInfoAndCapabilities)
{
    Config c = model(4, 4);
    c.spiMajor = 2;
    c.spiMinor = 1;
    c.manufacturer = "";
    Session s(c);
    SPIINFO si;
    // The record is filled with 0xEE first, so the checks on usError and the manufacturer's first
    // byte pass only if the device wrote those fields itself.
    std::memset(&si, 0xEE, sizeof si);
    ASSERT_EQ(s.req(SPI_QUERYSPIINFO, si), NO_ERROR);
    EXPECT_EQ(+si.cp.usError, 0);
    EXPECT_EQ(si.bSpiMajorVer, 2);
    EXPECT_EQ(si.bSpiMinorVer, 1);
    EXPECT_EQ(si.szManufactId[0], '\0');

    DEVINFO di{};
    ASSERT_EQ(s.req(SPI_QUERYDEVINFO, di), NO_ERROR);
    // model(4, 4) set both the class and the family to 4, and they come back as the SPI scanner
    // type and the family byte.
    EXPECT_EQ(+di.usScannerTypeSPI, 4);
    EXPECT_EQ(di.bScannerTypeMustek, 4);
    EXPECT_EQ(+di.usIOBase, 0x2AB);
    // Without unterminatedTexts, the interface text has a zero byte somewhere inside its field.
    EXPECT_NE(std::memchr(di.szInterfaceId, 0, sizeof di.szInterfaceId), nullptr);

    DEVCAPAS dc{};
    ASSERT_EQ(s.req(SPI_QUERYDEVCAPAS, dc), NO_ERROR);
    EXPECT_EQ(+dc.cp.usError, 0);
    EXPECT_EQ(+dc.usScanMode, 0x0079);
    EXPECT_EQ(+dc.usScanWidthMM, 105);
    EXPECT_EQ(+dc.usMinHRes, 100);
    EXPECT_EQ(+dc.usMaxHRes, 800);

    // Clearing the record and naming one mode makes the capabilities query about that mode alone:
    // GRAY16 comes back with 4 bits per plane.
    dc = {};
    dc.usScanMode = SPIMODE_GRAY16;
    ASSERT_EQ(s.req(SPI_QUERYDEVCAPAS, dc), NO_ERROR);
    EXPECT_EQ(+dc.usScanMode, SPIMODE_GRAY16);
    EXPECT_EQ(dc.bBitsPerPlane, 4);
    dc = {};
    dc.usScanMode = SPIMODE_COLOR16M; // not on a grey scanner
    ASSERT_EQ(s.req(SPI_QUERYDEVCAPAS, dc), NO_ERROR);
    // A mode the grey class does not offer still gets NO_ERROR from the call; the refusal shows
    // only in the packet's status.
    EXPECT_EQ(+dc.cp.usError, kStatusBadParams);
}

TEST(DeviceRecords, UnterminatedTextsFillTheirFields)
{
    Config c = instant();
    c.unterminatedTexts = true;
    Session s(c);
    SPIINFO si{};
    DEVINFO di{};
    s.req(SPI_QUERYSPIINFO, si);
    s.req(SPI_QUERYDEVINFO, di);
    // With the option on, both texts fill their whole fields with no zero byte, so a reader must
    // bound them by the field size.
    EXPECT_EQ(std::memchr(si.szManufactId, 0, sizeof si.szManufactId), nullptr);
    EXPECT_EQ(std::memchr(di.szInterfaceId, 0, sizeof di.szInterfaceId), nullptr);
}

TEST(DeviceRequests, BadCategoryFunctionOrLengthFail)
{
    Session s(instant());
    DEVPARAMS dp{};
    ULONG len = sizeof dp;
    // Category 0x80 and function 8 are outside what the device answers, and both end as
    // ERROR_BAD_COMMAND.
    EXPECT_EQ(DosDevIOCtl(s.h, 0x80, SPI_QUERYDEVPARAMS, &dp, sizeof dp, &len, nullptr, 0, nullptr),
              ERROR_BAD_COMMAND);
    EXPECT_EQ(DosDevIOCtl(s.h, IOCTL_SPI, 8, &dp, sizeof dp, &len, nullptr, 0, nullptr),
              ERROR_BAD_COMMAND);
    // The packet must be present and 34 bytes long: 33 bytes, or a null pointer with 34, gives
    // ERROR_INVALID_PARAMETER.
    EXPECT_EQ(DosDevIOCtl(s.h, IOCTL_SPI, SPI_QUERYDEVPARAMS, &dp, 33, &len, nullptr, 0, nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(
        DosDevIOCtl(s.h, IOCTL_SPI, SPI_QUERYDEVPARAMS, nullptr, 34, &len, nullptr, 0, nullptr),
        ERROR_INVALID_PARAMETER);
}

// Family 4: each offered mode is taken at the resolution asked for (the
// nearest one it has), or at its default when none is asked for.
TEST(DeviceParams, Family4RoundTrip)
{
    Session s(model(7, 4));
    DEVPARAMS dp = s.set(SPIMODE_GRAY256);
    EXPECT_EQ(+dp.cp.usError, 0);
    EXPECT_EQ(+dp.usScanMode, SPIMODE_GRAY256);
    // With no resolution given, GRAY256 takes its default of 400 dpi; the 105-mm head then gives
    // 105 / 25.4 * 400 = 1653 pixels at one byte each.
    EXPECT_EQ(+dp.usHRes, 400);
    EXPECT_EQ(+dp.usVRes, 400);
    EXPECT_EQ(+dp.usTimeOut, 30);
    EXPECT_EQ(+dp.u.cBytesPerLine, 1653);
    EXPECT_EQ(dp.bBitsPerPlane, 8);

    dp = s.set(SPIMODE_COLOR16M, 200, 200);
    // COLOR16M at 200 dpi gives 826 pixels at three bytes each, so 2478.
    EXPECT_EQ(+dp.u.cBytesPerLine, 2478);
    dp = s.set(SPIMODE_COLOR4K, 300);
    EXPECT_EQ(+dp.usHRes, 200); // 4096 colours go no higher
    dp = s.set(SPIMODE_MONO_HT, 130);
    EXPECT_EQ(+dp.usHRes, 100);
    // 130 dpi is not offered for MONO_HT, so the nearest offered value, 100, is used; 413 pixels
    // at one bit each round up to 52 bytes.
    EXPECT_EQ(+dp.u.cBytesPerLine, 52);
}

TEST(DeviceParams, Family4RefusesModesOutsideItsMaskAndConfiguredOnes)
{
    Config c = model(7, 4);
    c.modeMask = 0x0451;
    c.refusedModes = SPIMODE_GRAY16;
    Session s(c);
    EXPECT_EQ(+s.set(SPIMODE_GRAY256).cp.usError, 0);
    EXPECT_EQ(+s.set(SPIMODE_GRAY16).cp.usError, kStatusBadParams);
    EXPECT_EQ(+s.set(SPIMODE_COLOR4K).cp.usError, kStatusBadParams);
    // Two mode bits at once are refused, even though GRAY256 and MONO_TXT are each accepted alone.
    EXPECT_EQ(s.set(SPIMODE_GRAY256 | SPIMODE_MONO_TXT).cp.usError, kStatusBadParams);
    // The refusal sticks to the query until a set succeeds; the parameters
    // stay those of the last good set.
    DEVPARAMS dp{};
    s.req(SPI_QUERYDEVPARAMS, dp);
    EXPECT_EQ(+dp.cp.usError, kStatusBadParams);
    EXPECT_EQ(+dp.usScanMode, SPIMODE_GRAY256);
    EXPECT_EQ(+s.set(SPIMODE_MONO_TXT).cp.usError, 0);
}

TEST(DeviceParams, Family9AnswersOtherModesWithTheSwitchStatus)
{
    Config c = model(7, 9);
    // Family 9 stands in the mode of its switch, and a set accepts only that mode or 0.
    c.switchMode = SPIMODE_GRAY256;
    Session s(c);
    DEVPARAMS dp{};
    ASSERT_EQ(s.req(SPI_QUERYDEVPARAMS, dp), NO_ERROR);
    EXPECT_EQ(+dp.usScanMode, SPIMODE_GRAY256);
    EXPECT_EQ(+dp.u.cBytesPerLine, 1653);

    EXPECT_EQ(+s.set(SPIMODE_COLOR16M).cp.usError, kStatusModeSwitch);
    dp = s.set(0, 200); // mode 0 keeps the mode and takes the resolution
    EXPECT_EQ(+dp.cp.usError, 0);
    EXPECT_EQ(+dp.usScanMode, SPIMODE_GRAY256);
    EXPECT_EQ(+dp.usHRes, 200);

    // The user moves the switch: the device now stands in the new mode.
    s.dev->set_mode_switch(SPIMODE_COLOR16M);
    dp = {};
    s.req(SPI_QUERYDEVPARAMS, dp);
    EXPECT_EQ(+dp.usScanMode, SPIMODE_COLOR16M);
    // Once the switch moves, the 200 dpi set earlier is dropped and the new mode reports 400 dpi.
    EXPECT_EQ(+dp.usHRes, 400);
    EXPECT_EQ(+s.set(SPIMODE_GRAY256).cp.usError, kStatusModeSwitch);
}

TEST(DeviceParams, Family1TakesItsFixedListAt100To400Dpi)
{
    Session s(model(7, 1));
    for (USHORT mode :
         {USHORT(SPIMODE_COLOR16M), USHORT(SPIMODE_GRAY256), USHORT(SPIMODE_MONO_TXT)})
        for (USHORT r : {USHORT(400), USHORT(300), USHORT(200), USHORT(100)}) {
            const DEVPARAMS dp = s.set(mode, r, r);
            EXPECT_EQ(+dp.cp.usError, 0);
            EXPECT_EQ(+dp.usScanMode, mode);
            EXPECT_EQ(+dp.usHRes, r);
            // Family 1 reports 1650 bytes for each of these modes at every tested resolution, so
            // its line length does not follow the mode or the dpi.
            EXPECT_EQ(+dp.u.cBytesPerLine, 1650);
        }
    EXPECT_EQ(s.set(SPIMODE_GRAY16, 300).cp.usError, kStatusBadParams);
}

TEST(DeviceParams, BytesPerLineOverrideIsReported)
{
    // 0 and 65535 are the two ends of the USHORT range, and each is reported exactly as
    // configured.
    for (int v : {0, 65535}) {
        Config c = instant();
        c.bytesPerLineOverride = v;
        Session s(c);
        EXPECT_EQ(+s.set(SPIMODE_GRAY256).u.cBytesPerLine, v);
    }
}

TEST(DeviceFaults, OpenRefusedHeldAndReturnCodes)
{
    Config c = instant();
    // The fault names the operation, then the occurrence it hits, then a mode, a return code and a
    // status; here the 1 hits only the first open.
    c.faults.push_back({kOpOpen, 1, 0, ERROR_OPEN_FAILED, 0});
    // false leaves the opening to the test, so the first s.open() below is the first open the
    // fault counts.
    Session s(c, false);
    EXPECT_EQ(s.open(), ERROR_OPEN_FAILED);
    EXPECT_EQ(s.open(), NO_ERROR); // only the first open fails
    s.close();

    Config held = instant();
    held.heldElsewhere = true;
    Session t(held, false);
    EXPECT_EQ(t.open(), ERROR_SHARING_VIOLATION);
}

TEST(DeviceFaults, ReturnCodesAndStatusesByRequest)
{
    Config c = instant();
    // A fault that has a status but no return code lets the request succeed and puts 768 in the
    // packet's status.
    c.faults.push_back({SPI_QUERYDEVCAPAS, 0, 0, 0, 768});
    // The 2 hits only the second set, so the first and third sets succeed.
    c.faults.push_back({SPI_SETDEVPARAMS, 2, 0, ERROR_GEN_FAILURE, 0});
    // This fault carries GRAY64 and hits the parameter query once that mode is set; the set to
    // GRAY64 itself keeps status 0.
    c.faults.push_back({SPI_QUERYDEVPARAMS, 0, SPIMODE_GRAY64, 0, 1280});
    Session s(c);
    DEVCAPAS dc{};
    EXPECT_EQ(s.req(SPI_QUERYDEVCAPAS, dc), NO_ERROR);
    EXPECT_EQ(+dc.cp.usError, 768);
    EXPECT_EQ(+dc.usScanWidthMM, 105); // the reply is there all the same
    DEVPARAMS dp{};
    dp.usScanMode = SPIMODE_GRAY256;
    EXPECT_EQ(s.req(SPI_SETDEVPARAMS, dp), NO_ERROR);
    EXPECT_EQ(s.req(SPI_SETDEVPARAMS, dp), ERROR_GEN_FAILURE);
    EXPECT_EQ(s.req(SPI_SETDEVPARAMS, dp), NO_ERROR);
    dp.usScanMode = SPIMODE_GRAY64;
    EXPECT_EQ(s.req(SPI_SETDEVPARAMS, dp), NO_ERROR);
    EXPECT_EQ(+dp.cp.usError, 0);
    EXPECT_EQ(s.req(SPI_QUERYDEVPARAMS, dp), NO_ERROR);
    EXPECT_EQ(+dp.cp.usError, 1280);
}

TEST(DeviceLog, RecordsOpensRequestsWithPacketsAndCloses)
{
    Session s(instant());
    DEVPARAMS dp{};
    dp.usScanMode = SPIMODE_GRAY256;
    s.req(SPI_SETDEVPARAMS, dp);
    s.cmd(SPI_STOPSCAN);
    s.close();
    const auto log = s.dev->log();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].kind, LogEntry::Open);
    // The open entry stores the open flags in function and the open mode in arg.
    EXPECT_EQ(log[0].function, zevtest::kModuleOpenFlags);
    EXPECT_EQ(log[0].arg, zevtest::kModuleOpenMode);
    EXPECT_EQ(log[1].kind, LogEntry::IOCtl);
    EXPECT_EQ(log[1].function, ULONG(SPI_SETDEVPARAMS));
    ASSERT_EQ(log[1].in.size(), 34u);
    ASSERT_EQ(log[1].out.size(), 34u);
    EXPECT_EQ(log[1].in[4], 0x40);    // usScanMode, little-endian
    EXPECT_EQ(log[1].in[16], 0);      // cBytesPerLine as sent
    // A successful set writes back only a zero status, so the packet returns byte for byte as it
    // was sent.
    EXPECT_EQ(log[1].out, log[1].in); // a set answers with its status only
    EXPECT_EQ(log[2].function, ULONG(SPI_STOPSCAN));
    EXPECT_TRUE(log[2].in.empty());
    EXPECT_EQ(log[3].kind, LogEntry::Close);
    // request_order lists only the IOCtl functions and leaves out the open and the close.
    EXPECT_EQ(s.dev->request_order(), (std::vector<ULONG>{SPI_SETDEVPARAMS, SPI_STOPSCAN}));
}

} // namespace
