// saneframe.h -- whole scans through the module's own code (its test frame,
// live view and reading thread from tests/scnmustk) with "SPI$MSTK" on a
// SANE device, and the comparison of the image with scanimage's PNM.
#pragma once

#include "../scnmustk/scanframe.h"
#include "sanetest.h"

#include <pmsim.h>
#include <spisane/spisane.h>

#include <string>
#include <vector>

namespace zevtest {

class SaneFrame : public ScanFrame
{
  protected:
    void SetUp() override
    {
        ZEV_REQUIRE_SANE_TEST_BACKEND();
        ScanFrame::SetUp();
    }

    void TearDown() override
    {
        ScanFrame::TearDown();
        spisane::uninstall();
    }

    static spisane::Config device(const std::string &name, USHORT dpi,
                                  std::vector<std::pair<std::string, std::string>> options = {})
    {
        spisane::Config c;
        c.device = name;
        c.resolution = dpi;
        c.options = std::move(options);
        return c;
    }

    // Instance creation and the frame window, as ScanFrame::open does them,
    // on the SANE device; the area is the device's whole width and
    // `lengthMM`.
    void open_sane(const spisane::Config &c, USHORT modeBit, USHORT lengthMM)
    {
        sdev = spisane::install(c);
        open_instance(modeBit, lengthMM);
    }

    // Starts the scan and lets it run to its end; false when it did not
    // start or did not end in time.
    bool scan_to_end()
    {
        start();
        if (s.ulError || !s.fScanProcessActive) return false;
        const bool ended = wait_for([&] { return ScnSharedLoad(&s, SS_STATUS) == 0; });
        ScnWaitReadThread();
        tick();
        return ended && !s.fScanProcessActive;
    }

    // Message box ids shown so far.
    static std::vector<ULONG> boxes()
    {
        std::vector<ULONG> ids;
        for (const auto &b : zev::pm::message_box_transcript()) ids.push_back(b.idWindow);
        return ids;
    }

    // Pixels of the image (rows 0..rows-1, the top scan line in row 0) that
    // differ from the PNM, within the width both have.
    int differing(const Pnm &pnm, LONG rows) const
    {
        IMAGEINFO info{};
        if (PyxGetImageInfo(s.hImage, &info) != 0) return -1;
        const LONG w = std::min<LONG>(info.cx, pnm.width);
        rows = std::min<LONG>({rows, info.cy, pnm.height});
        const bool wide = pnm.maxval > 255;
        int wrong = 0;
        for (LONG y = 0; y < rows; ++y) {
            const BYTE *img = PyxGetImageDataAddr(s.hImage, y);
            const unsigned char *p = pnm.row(y);
            for (LONG x = 0; x < w; ++x) {
                switch (info.bitsperpixel) {
                case 1: { // set bit white; PBM's 1 is black
                    const int a = (img[x / 8] >> (7 - x % 8)) & 1;
                    const int b = (p[x / 8] >> (7 - x % 8)) & 1;
                    wrong += a == b;
                    break;
                }
                case 24:
                    for (int c = 0; c < 3; ++c)
                        wrong += img[3 * x + 2 - c] != p[(3 * x + c) * (wide ? 2 : 1)];
                    break;
                default:
                    wrong += img[x] != p[x * (wide ? 2 : 1)];
                    break;
                }
            }
        }
        return wrong;
    }

    IMAGEINFO image_info() const
    {
        IMAGEINFO info{};
        PyxGetImageInfo(s.hImage, &info);
        return info;
    }

    std::shared_ptr<spisane::Device> sdev;
};

// scanimage's options for a scan of the module: the device's whole width
// (the test backend's 200 mm), `lengthMM` from the top.
inline std::vector<std::string> peer_args(const char *mode, int depth, USHORT dpi, USHORT lengthMM,
                                          std::vector<std::string> more = {})
{
    std::vector<std::string> a = {std::string("--mode=") + mode,
                                  "--depth=" + std::to_string(depth),
                                  "--resolution=" + std::to_string(dpi),
                                  "-l",
                                  "0",
                                  "-t",
                                  "0",
                                  "-x",
                                  "200",
                                  "-y",
                                  std::to_string(lengthMM)};
    a.insert(a.end(), more.begin(), more.end());
    return a;
}

} // namespace zevtest
