// The reading thread against a scripted driver: how blocks are cut into
// lines, where it stops, and that it never writes outside the image.

#include "../spimstk/testdir.h"

#include <eventlog.h>
#include <pmdos.h>
#include <scnwin.h>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

namespace {

// Hands out the scripted blocks one read at a time, then 0 bytes.
class ScriptedDevice : public zev::dos::CharDevice
{
  public:
    std::deque<std::vector<BYTE>> blocks;
    APIRET readRc = NO_ERROR; // returned once the blocks are used up
    int reads = 0;

    APIRET open(ULONG, ULONG) override { return NO_ERROR; }
    APIRET ioctl(ULONG, ULONG, void *, ULONG, ULONG *, void *, ULONG, ULONG *) override
    {
        return NO_ERROR;
    }
    APIRET read(void *buffer, ULONG cb, ULONG *pcbActual) override
    {
        ++reads;
        *pcbActual = 0;
        if (blocks.empty()) return readRc;
        std::vector<BYTE> b = std::move(blocks.front());
        blocks.pop_front();
        const ULONG n = std::min<ULONG>(cb, static_cast<ULONG>(b.size()));
        std::copy_n(b.begin(), n, static_cast<BYTE *>(buffer));
        *pcbActual = n;
        return NO_ERROR;
    }
    void close() override {}
};

// Lines whose every byte is the line's number plus one.
std::vector<BYTE> lines(ULONG first, ULONG count, ULONG width, ULONG extra = 0)
{
    std::vector<BYTE> b;
    for (ULONG i = 0; i < count; ++i) b.insert(b.end(), width, static_cast<BYTE>(first + i + 1));
    b.insert(b.end(), extra, BYTE{0xEE});
    return b;
}

class ScanThread : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        zev::clear_events();
        zev::dos::register_device("SPI$MSTK", dev);
    }
    void TearDown() override
    {
        ScnSPIClose(&s);
        if (s.hImage) PyxDeleteImage(s.hImage);
        zev::dos::unregister_device("SPI$MSTK");
    }

    // An 8-bit gray image of cx x cy, mode 256 grey levels at 400 dpi of a
    // type-4 scanner (rows are plain copies), raw lines of w bytes.
    void prepare(LONG cx, LONG cy, USHORT w, BYTE family = 4, USHORT mode = SPIMODE_GRAY256)
    {
        ASSERT_EQ(PyxCreateImage(&s.hImage, cx, cy, 8, 15748, 15748, PYX_IMAGETYPE_GRAY), 0);
        s.di.bScannerTypeMustek = family;
        s.usMode = 0;
        s.Mode[0].dp.usScanMode = mode;
        s.Mode[0].dp.usHRes = 400;
        s.ss.usBytesPerLine = w;
        s.ss.usStatus = 1;
        ScnSPIOpen(&s);
        ASSERT_EQ(s.ulError, 0u);
    }

    BYTE at(LONG row, LONG x) { return PyxGetImageDataAddr(s.hImage, row)[x]; }
    int beeps()
    {
        int n = 0;
        for (const auto &e : zev::events()) n += e.kind == "DosBeep";
        return n;
    }

    zevtest::TestDir dir;
    std::shared_ptr<ScriptedDevice> dev = std::make_shared<ScriptedDevice>();
    SCANNER s{};
};

TEST_F(ScanThread, WholeLinesOfABlockAndTheRestDropped)
{
    prepare(208, 10, 208);
    dev->blocks.push_back(lines(0, 4, 208, 168)); // 1000 bytes
    dev->blocks.push_back(lines(4, 2, 208));
    ScanReadThread(&s);
    EXPECT_EQ(ScnSharedLoad(&s, SS_XFERRED), 6);
    EXPECT_EQ(ScnSharedLoad(&s, SS_STATUS), 0);
    for (LONG r = 0; r < 6; ++r) EXPECT_EQ(at(r, 207), r + 1) << r;
    EXPECT_EQ(at(6, 0), 0);
    EXPECT_EQ(dev->reads, 3);
    EXPECT_EQ(beeps(), 3);
}

TEST_F(ScanThread, StopsAtTheImagesLastRow)
{
    prepare(208, 3, 208);
    dev->blocks.push_back(lines(0, 5, 208));
    dev->blocks.push_back(lines(5, 5, 208));
    ScanReadThread(&s);
    EXPECT_EQ(ScnSharedLoad(&s, SS_XFERRED), 3);
    EXPECT_EQ(at(2, 0), 3);
    EXPECT_EQ(dev->reads, 1); // the image is full: no more reads
    EXPECT_EQ(ScnSharedLoad(&s, SS_STATUS), 0);
}

TEST_F(ScanThread, LongerLinesAreCutToTheRow)
{
    prepare(100, 4, 300); // rows of 100 bytes, lines of 300
    dev->blocks.push_back(lines(0, 4, 300));
    ScanReadThread(&s);
    EXPECT_EQ(ScnSharedLoad(&s, SS_XFERRED), 4);
    for (LONG r = 0; r < 4; ++r) EXPECT_EQ(at(r, 99), r + 1);
}

TEST_F(ScanThread, EndsAtOnceWithoutDataOrLineLength)
{
    struct Case
    {
        const char *what;
        USHORT w;
        APIRET rc;
        int reads;
    };
    for (const Case c : {Case{"first read brings nothing", 208, NO_ERROR, 1},
                         Case{"first read fails", 208, ERROR_READ_FAULT, 1},
                         Case{"lines of 0 bytes", 0, NO_ERROR, 0}}) {
        SCOPED_TRACE(c.what);
        TearDown();
        s = SCANNER{};
        dev = std::make_shared<ScriptedDevice>();
        SetUp();
        dev->readRc = c.rc;
        prepare(208, 5, c.w);
        ScanReadThread(&s);
        EXPECT_EQ(dev->reads, c.reads);
        EXPECT_EQ(ScnSharedLoad(&s, SS_XFERRED), 0);
        EXPECT_EQ(ScnSharedLoad(&s, SS_STATUS), 0);
        EXPECT_EQ(at(0, 0), 0);
        EXPECT_EQ(beeps(), 3);
    }
}

TEST_F(ScanThread, ModeWithoutRoutineLeavesRowsBlankButCounts)
{
    prepare(208, 5, 208, 1, SPIMODE_GRAY16); // type 1 has no 16-grey routine
    dev->blocks.push_back(lines(0, 3, 208));
    ScanReadThread(&s);
    EXPECT_EQ(ScnSharedLoad(&s, SS_XFERRED), 3);
    EXPECT_EQ(at(0, 0), 0);
    EXPECT_EQ(at(2, 100), 0);
}

} // namespace
