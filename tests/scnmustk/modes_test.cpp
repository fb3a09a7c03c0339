// The scan-mode table: each family's build, its requests, the
// reconciliation of the restored mode index, and making a mode current.
#include "client.h"

#include <set>

namespace {

using namespace zevtest;
using spimstk::Config;

// Collects the indexes of the rows whose fAvailable is set, in table order, so each case can
// compare the whole available set with one vector.
std::vector<int> available(const SCANNER &s)
{
    std::vector<int> rows;
    for (int i = 0; i < SCN_MODES; ++i)
        if (s.Mode[i].fAvailable) rows.push_back(i);
    return rows;
}

// The 13 rows carry one bit each: rows 0 to 11 the bits 0x0001 to 0x0800 in rising order, and row
// 12 the bit 0x8000. The unary plus turns the USHORT into an int so a failure prints a number.
TEST(ScanModesTable, BitsAndNamesInOrder)
{
    const USHORT bits[13] = {0x0001, 0x0002, 0x0004, 0x0008, 0x0010, 0x0020, 0x0040,
                             0x0080, 0x0100, 0x0200, 0x0400, 0x0800, 0x8000};
    for (int i = 0; i < 13; ++i) EXPECT_EQ(+ScanModes[i].usId, bits[i]) << i;
    EXPECT_STREQ(ScanModes[0].szName, "Mono TXT (=> 1 Bit)");
    EXPECT_STREQ(ScanModes[5].szName, "64 Grayscales (=> 8 Bit)");
    EXPECT_STREQ(ScanModes[9].szName, "256K Colours (=> 24 Bit)");
    EXPECT_STREQ(ScanModes[11].szName, "Modus 0800");
    EXPECT_STREQ(ScanModes[12].szName, "-----");
}

// What a host sees of the table: the same rows in the same order, the
// dialog texts being the table's own, and a short name for every row that
// is a mode to ask for.
TEST(ScanModesTable, HostViewMirrorsTheTableWithUniqueNames)
{
    const ZEVSCANMODE *rows = nullptr;
    // ZevQueryScanModes returns the row count whether or not it is given a place for the pointer,
    // as the call with nullptr shows.
    ASSERT_EQ(ZevQueryScanModes(&rows), ULONG{SCN_MODES});
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(ZevQueryScanModes(nullptr), ULONG{SCN_MODES});
    std::set<std::string> names;
    for (int i = 0; i < SCN_MODES; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].usId, ScanModes[i].usId);
        EXPECT_EQ(rows[i].pszText, ScanModes[i].szName);
        // Rows 7, 11 and SCN_MODE_NONE have no short name, so the 13 rows leave 10 names. Each
        // name must be new to the set and use only lowercase letters, digits and hyphens.
        const bool unnamed = i == 7 || i == 11 || i == SCN_MODE_NONE;
        EXPECT_EQ(rows[i].pszOption == nullptr, unnamed);
        if (!rows[i].pszOption) continue;
        const std::string name = rows[i].pszOption;
        EXPECT_TRUE(names.insert(name).second) << name;
        EXPECT_EQ(name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-"),
                  std::string::npos)
            << name;
    }
    EXPECT_EQ(names.size(), 10u);
    EXPECT_STREQ(rows[6].pszOption, "gray256");
    EXPECT_STREQ(rows[10].pszOption, "color16m");
}

TEST_F(Client, Family4MaskMakesItsRowsAvailableWithPlainNames)
{
    // Mask 0x0451 is 0x0400 + 0x0040 + 0x0010 + 0x0001, the bits of rows 10, 6, 4 and 0 by the
    // table. Row 12 is available besides, with an empty name rather than the table's "-----".
    Config c = model(7, 4);
    c.modeMask = 0x0451;
    install(c);
    ScnSPIOpen(&s);
    ScnSPIGetDevInfo(&s, &s.di);
    dev->clear_log();
    ScnSPIGetDevParams(&s);
    EXPECT_EQ(s.ulError, 0u);
    EXPECT_EQ(available(s), (std::vector<int>{0, 4, 6, 10, 12}));
    EXPECT_STREQ(s.Mode[0].szName, "Mono TXT (=> 1 Bit)");
    EXPECT_STREQ(s.Mode[4].szName, "16 Grayscales (=> 4 Bit)");
    EXPECT_STREQ(s.Mode[10].szName, "16M Colours (=> 24 Bit)");
    EXPECT_STREQ(s.Mode[12].szName, "");
    EXPECT_EQ(+s.Mode[6].dp.usTimeOut, 30);
    EXPECT_EQ(+s.Mode[6].dp.usHRes, 400);
    EXPECT_EQ(+s.Mode[6].dp.u.cBytesPerLine, 1653);
    EXPECT_EQ(+s.Mode[10].dp.u.cBytesPerLine, 3304);
    // One capas request, then a set and a query for each of the mask's four rows, then one stop.
    // So log[1] is the first set, the one for row 0.
    EXPECT_EQ(requests(), (Names{"capas", "set", "query", "set", "query", "set", "query", "set",
                                 "query", "stop"}));
    // The first set of a row carries its bit and the time-out, nothing else.
    const auto log = dev->log();
    EXPECT_EQ(log[1].in[4], 0x01);
    EXPECT_EQ(log[1].in[10], 30);
    EXPECT_EQ(log[1].in[6] | log[1].in[7], 0);
}

TEST_F(Client, Family4RefusedRowIsNotAvailableTheOthersAre)
{
    Config c = model(7, 4);
    c.modeMask = 0x0451;
    // The device refuses SPIMODE_GRAY16, so row 4, the 16-grayscale row, drops out while the other
    // rows of mask 0x0451 stay.
    c.refusedModes = SPIMODE_GRAY16;
    install(c);
    create();
    EXPECT_EQ(s.ulError, 0u);
    EXPECT_EQ(available(s), (std::vector<int>{0, 6, 10, 12}));
}

TEST_F(Client, Family4UnknownBitsInTheMaskAreIgnored)
{
    Config c = model(7, 4);
    // Of 0x7041 only 0x0040 and 0x0001 are in the table, giving rows 6 and 0 next to row 12.
    c.modeMask = 0x7041; // 0x1000..0x4000 name no row
    install(c);
    create();
    EXPECT_EQ(s.ulError, 0u);
    EXPECT_EQ(available(s), (std::vector<int>{0, 6, 12}));
}

TEST_F(Client, Family9OnlyTheSwitchRowWithTheWholePacket)
{
    Config c = model(4, 9);
    // Family 9 builds only the row whose bit the device reports as its switch. SPIMODE_GRAY256 is
    // row 6, which also becomes the current mode. The row's packet equals the device's current
    // parameters from usScanMode on; the time-out and vertical resolution are checked on their
    // own.
    c.switchMode = SPIMODE_GRAY256;
    install(c);
    create();
    EXPECT_EQ(s.ulError, 0u);
    EXPECT_EQ(available(s), (std::vector<int>{6, 12}));
    EXPECT_EQ(s.usMode, 6);
    EXPECT_STREQ(s.Mode[6].szName, "256 Grayscales (=> 8 Bit)");
    const DEVPARAMS dp = dev->current_params();
    EXPECT_EQ(std::memcmp(&s.Mode[6].dp.usScanMode, &dp.usScanMode, sizeof dp - 4), 0);
    EXPECT_EQ(+s.Mode[6].dp.usTimeOut, 30);
    EXPECT_EQ(+s.Mode[6].dp.usVRes, 400);
    const Names all = requests();
    // Only the last three requests are fixed: a set, a query and a stop.
    const Names tail(all.end() - 3, all.end());
    EXPECT_EQ(tail, (Names{"set", "query", "stop"}));
}

TEST_F(Client, Family9UnknownSwitchBitLeavesOnlyRow12)
{
    Config c = model(7, 9);
    // 0x1000 names no row, so only row 12 is built, and the restored index 3 is reconciled to 12.
    c.switchMode = 0x1000;
    install(c);
    create("3,30,105,100,1,120,55,1,1");
    EXPECT_EQ(s.ulError, 0u);
    EXPECT_EQ(available(s), (std::vector<int>{12}));
    EXPECT_EQ(s.usMode, 12);
    // Row 12 sends nothing the device takes.
    ScnSPISetDevParams(&s);
    EXPECT_EQ(s.ulError, ULONG(SCNERR_MODEMISMATCH));
}

TEST_F(Client, Family1TwelveRowsOfModeAndResolution)
{
    install(model(7, 1));
    ScnSPIOpen(&s);
    ScnSPIGetDevInfo(&s, &s.di);
    dev->clear_log();
    ScnSPIGetDevParams(&s);
    EXPECT_EQ(s.ulError, 0u);
    EXPECT_EQ(available(s), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    const char *names[12] = {
        "(400 dpi) 16M Colours (=> 24 Bit)",   "(300 dpi) 16M Colours (=> 24 Bit)",
        "(200 dpi) 16M Colours (=> 24 Bit)",   "(100 dpi) 16M Colours (=> 24 Bit)",
        "(400 dpi) 256 Grayscales (=> 8 Bit)", "(300 dpi) 256 Grayscales (=> 8 Bit)",
        "(200 dpi) 256 Grayscales (=> 8 Bit)", "(100 dpi) 256 Grayscales (=> 8 Bit)",
        "(400 dpi) Mono TXT (=> 1 Bit)",       "(300 dpi) Mono TXT (=> 1 Bit)",
        "(200 dpi) Mono TXT (=> 1 Bit)",       "(100 dpi) Mono TXT (=> 1 Bit)"};
    // Row i takes its mode from bits[i / 4] and its resolution from 400 - (i % 4) * 100. For i = 6
    // that is SPIMODE_GRAY256 at 200 dpi, matching names[6].
    const USHORT bits[3] = {SPIMODE_COLOR16M, SPIMODE_GRAY256, SPIMODE_MONO_TXT};
    for (int i = 0; i < 12; ++i) {
        EXPECT_STREQ(s.Mode[i].szName, names[i]);
        EXPECT_EQ(+s.Mode[i].dp.usScanMode, bits[i / 4]);
        EXPECT_EQ(+s.Mode[i].dp.usHRes, 400 - (i % 4) * 100);
        EXPECT_EQ(+s.Mode[i].dp.usVRes, 400 - (i % 4) * 100);
        EXPECT_EQ(+s.Mode[i].dp.u.cBytesPerLine, 1650);
    }
    Names want;
    // Twelve set/query pairs, one per row, then a single stop.
    for (int i = 0; i < 12; ++i) want.insert(want.end(), {"set", "query"});
    want.push_back("stop");
    EXPECT_EQ(requests(), want);
}

// The driver's status is not looked at for type 1: rows stay available.
TEST_F(Client, Family1IgnoresStatuses)
{
    Config c = model(7, 1);
    // The query returns rc 0 with a non-zero status. Family 1 still builds its twelve rows, plus
    // row 12.
    c.faults.push_back({SPI_QUERYDEVPARAMS, 0, 0, 0, 1792});
    install(c);
    create();
    EXPECT_EQ(s.ulError, 0u);
    EXPECT_EQ(available(s).size(), 13u);
}

TEST_F(Client, RestoredModeIndexIsReconciled)
{
    struct Case
    {
        BYTE family;
        USHORT switchMode;
        const char *settings;
        USHORT mode;
    };
    // Family 9 with SPIMODE_COLOR16M offers rows 10 and 12, so a restored 7 becomes 10, while 12
    // and 10 stay. Family 4 keeps 3 and turns the out-of-table 40 into its first available row, 0.
    // Family 1 has every row, so 5 stays.
    const Case cases[] = {
        {9, SPIMODE_COLOR16M, "7,30,105,100,1,120,55,1,1", 10},
        {9, SPIMODE_COLOR16M, "12,30,105,100,1,120,55,1,1", 12}, // row 12 is always available
        {9, SPIMODE_COLOR16M, "10,30,105,100,1,120,55,1,1", 10},
        {4, 0, "40,30,105,100,1,120,55,1,1", 0}, // damaged: first available row
        {4, 0, "3,45,64,150,0,90,30,0,1", 3},
        {1, 0, "5,30,105,100,1,120,55,1,1", 5},
    };
    for (const Case &c : cases) {
        Config cfg = model(7, c.family);
        cfg.switchMode = c.switchMode;
        install(cfg);
        // The record is reset before each case and the device closed after it, so no rows or mode
        // from the previous build carry over.
        s = SCANNER{};
        create(c.settings);
        EXPECT_EQ(s.ulError, 0u);
        EXPECT_EQ(s.usMode, c.mode) << c.settings << " family " << int(c.family);
        ScnSPIClose(&s);
    }
}

TEST_F(Client, BuildFailures)
{
    struct Case
    {
        const char *what;
        BYTE family;
        spimstk::RequestFault fault;
        std::vector<int> rows; // available afterwards
    };
    // Each case injects one failure at a different step. The rows built before the failure stay
    // available and row 12 always remains. The stop case fails after every row was built, leaving
    // all of family 4's rows but 7 and 11.
    const Case cases[] = {
        {"capas", 4, {SPI_QUERYDEVCAPAS, 0, 0, ERROR_GEN_FAILURE, 0}, {12}},
        {"third set", 4, {SPI_SETDEVPARAMS, 3, 0, ERROR_GEN_FAILURE, 0}, {0, 1, 12}},
        {"query", 9, {SPI_QUERYDEVPARAMS, 0, 0, ERROR_GEN_FAILURE, 0}, {12}},
        {"fifth query", 1, {SPI_QUERYDEVPARAMS, 5, 0, ERROR_GEN_FAILURE, 0}, {0, 1, 2, 3, 12}},
        {"stop",
         4,
         {SPI_STOPSCAN, 0, 0, ERROR_GEN_FAILURE, 0},
         {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 12}},
    };
    for (const Case &c : cases) {
        // mustek.dbg is removed before each case, and each case then expects exactly one debug log
        // entry.
        std::remove("mustek.dbg");
        Config cfg = model(7, c.family);
        cfg.faults.push_back(c.fault);
        install(cfg);
        s = SCANNER{};
        // Index 40 lies beyond the table. After a failed build it must still be 40, whereas a
        // successful build turns it into 0.
        s.usMode = 40;
        ScnSPIOpen(&s);
        ScnSPIGetDevInfo(&s, &s.di);
        ScnSPIGetDevParams(&s);
        EXPECT_EQ(s.ulError, ULONG(SCNERR_DRIVER)) << c.what;
        EXPECT_EQ(hScnDev.load(), 0u) << c.what; // the device is closed
        EXPECT_EQ(requests().back(), "close") << c.what;
        EXPECT_EQ(s.usMode, 40) << c.what; // not reconciled
        EXPECT_EQ(available(s), c.rows) << c.what;
        EXPECT_EQ(debug_log().size(), 1u) << c.what;
        // A mode index beyond the table sends the empty row, not past it.
        ScnSPIOpen(&s);
        ScnSPISetDevParams(&s);
        EXPECT_NE(s.ulError, 0u);
        ScnSPIClose(&s);
    }
}

TEST_F(Client, UnsupportedScannerTypeClosesTheDevice)
{
    install(model(7, 4));
    ScnSPIOpen(&s);
    // Type 2 is none of the families 1, 4 and 9 used here. The build sends nothing but close,
    // leaves only row 12 and writes no debug entry.
    s.di.bScannerTypeMustek = 2;
    dev->clear_log();
    ScnSPIGetDevParams(&s);
    EXPECT_EQ(s.ulError, ULONG(SCNERR_DRIVER));
    EXPECT_EQ(requests(), (Names{"close"}));
    EXPECT_EQ(available(s), (std::vector<int>{12}));
    EXPECT_TRUE(debug_log().empty());
}

TEST_F(Client, DriverLineLengthsOfZeroAndMaximumAreKeptAsReported)
{
    // Both ends of the 16-bit line length reach the current row unchanged, with no error.
    for (int v : {0, 65535}) {
        Config c = model(7, 4);
        c.bytesPerLineOverride = v;
        install(c);
        s = SCANNER{};
        create();
        EXPECT_EQ(s.ulError, 0u);
        EXPECT_EQ(+s.Mode[s.usMode].dp.u.cBytesPerLine, v);
        ScnSPIClose(&s);
    }
}

TEST_F(Client, SetDevParamsMakesTheRowCurrent)
{
    install(model(7, 4));
    // Row 6 is the SPIMODE_GRAY256 row. Making it current takes one set, one query and one stop,
    // after which the device reports that mode.
    create("6,30,105,100,1,120,55,1,1");
    dev->clear_log();
    ScnSPISetDevParams(&s);
    EXPECT_EQ(s.ulError, 0u);
    EXPECT_EQ(requests(), (Names{"set", "query", "stop"}));
    EXPECT_EQ(+dev->current_params().usScanMode, SPIMODE_GRAY256);
}

TEST_F(Client, SetDevParamsMismatches)
{
    struct Case
    {
        const char *what;
        USHORT mode, hres;
        spimstk::RequestFault fault;
        ULONG error;
    };
    // Row 3 is overwritten by hand with each case's mode and resolution. The three mismatches
    // (resolution changed, mode refused, status on the query) give SCNERR_MODEMISMATCH. A failing
    // return code on set or stop gives SCNERR_DRIVER.
    const Case cases[] = {
        // 4096 colours go to 200 dpi: the device answers 200 to 300.
        {"resolution", SPIMODE_COLOR4K, 300, {}, SCNERR_MODEMISMATCH},
        {"mode refused", SPIMODE_0800, 400, {}, SCNERR_MODEMISMATCH},
        {"status", SPIMODE_GRAY256, 400, {SPI_QUERYDEVPARAMS, 0, 0, 0, 768}, SCNERR_MODEMISMATCH},
        {"set rc",
         SPIMODE_GRAY256,
         400,
         {SPI_SETDEVPARAMS, 0, 0, ERROR_GEN_FAILURE, 0},
         SCNERR_DRIVER},
        {"stop rc",
         SPIMODE_COLOR4K,
         300,
         {SPI_STOPSCAN, 0, 0, ERROR_GEN_FAILURE, 0},
         SCNERR_DRIVER},
    };
    for (const Case &c : cases) {
        Config cfg = model(7, 4);
        if (c.fault.op != spimstk::kOpOpen) cfg.faults.push_back(c.fault);
        install(cfg);
        s = SCANNER{};
        ScnSPIOpen(&s);
        s.usMode = 3;
        s.Mode[3].dp.usScanMode = c.mode;
        s.Mode[3].dp.usHRes = s.Mode[3].dp.usVRes = c.hres;
        dev->clear_log();
        ScnSPISetDevParams(&s);
        EXPECT_EQ(s.ulError, c.error) << c.what;
        const Names order = requests();
        EXPECT_EQ(order.back(), "stop") << c.what;         // sent whatever happened
        EXPECT_EQ(+s.Mode[3].dp.usHRes, c.hres) << c.what; // the row is not changed
        EXPECT_NE(hScnDev.load(), 0u) << c.what;           // and the device stays open
        ScnSPIClose(&s);
    }
}

} // namespace
