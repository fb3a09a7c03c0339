// zevhost's document windows: scans and image files become documents, the
// window menu lists them, tiling arranges them, and the "Datei" menu keeps
// the recently used files across runs.

#include "scenario.h"

#include <imageio/imageio.h>
#include <mdi.h>

#include <filesystem>
#include <fstream>

namespace scenario {
namespace {

namespace fs = std::filesystem;
using namespace zevhost;

class Documents : public Scenario
{
  protected:
    std::string write(const std::string &name, const std::string &text)
    {
        const std::string p = (dir.path() / name).string();
        std::ofstream(p) << text;
        return p;
    }

    // A picture whose top-left quarter is white and the rest one colour.
    std::string picture(const std::string &name, RGBCOLOR colour)
    {
        HIMAGE h = nullptr;
        EXPECT_EQ(PyxCreateImage(&h, 80, 60, 24, 3780, 3780, PYX_IMAGETYPE_TRUECOLOR), 0);
        for (LONG y = 0; y < 60; ++y)
            for (LONG x = 0; x < 80; ++x) {
                const RGBCOLOR c = (x < 40 && y < 30) ? RGBCOLOR{255, 255, 255} : colour;
                PyxSetImagePixel(h, x, y, 0, &c);
            }
        const std::string p = (dir.path() / name).string();
        EXPECT_TRUE(imageio::write_file(h, p));
        PyxDeleteImage(h);
        return p;
    }

    // How many of 25 points spread over a document's picture show the
    // image's own colour there (row 0 of a scan is its bottom line).
    static int matching_points(HWND frame, HIMAGE image)
    {
        IMAGEINFO info{};
        PyxGetImageInfo(image, &info);
        HWND c = WinWindowFromID(frame, FID_CLIENT);
        RECTL r;
        WinQueryWindowRect(c, &r);
        LONG w = r.xRight, h = info.cy * r.xRight / info.cx;
        if (h > r.yTop) {
            h = r.yTop;
            w = info.cx * r.yTop / info.cy;
        }
        const LONG x0 = (r.xRight - w) / 2, y0 = (r.yTop - h) / 2;
        int same = 0;
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 5; ++j) {
                POINTL p{x0 + (2 * i + 1) * w / 10, y0 + (2 * j + 1) * h / 10};
                LONG index = 0;
                RGBCOLOR colour{};
                PyxGetImagePixel(image, (p.x - x0) * info.cx / w, (p.y - y0) * info.cy / h, &index,
                                 &colour);
                const ULONG want = ULONG{colour.red} << 16 | ULONG{colour.green} << 8 | colour.blue;
                WinMapWindowPoints(c, HWND_DESKTOP, &p, 1);
                same += zev::gpi::desktop_pel(p.x, p.y) == want;
            }
        return same;
    }

    static std::string title(HWND h)
    {
        char b[100] = "";
        WinQueryWindowText(h, sizeof b, b);
        return b;
    }
    std::string item(USHORT id)
    {
        char b[300] = "";
        WinSendMsg(WinWindowFromID(host->main_frame(), FID_MENU), MM_QUERYITEMTEXT,
                   MPFROM2SHORT(id, sizeof b), MPFROMP(b));
        return b;
    }
    static SWP pos(HWND h)
    {
        SWP s{};
        WinQueryWindowPos(h, &s);
        return s;
    }
    // A pel of a document's client, at a fraction of its width and height
    // from the centre (the picture is centred and fills the height).
    ULONG pel(HWND frame, int dx8, int dy8)
    {
        HWND c = WinWindowFromID(frame, FID_CLIENT);
        RECTL r;
        WinQueryWindowRect(c, &r);
        POINTL p{r.xRight / 2 + dx8 * r.xRight / 8, r.yTop / 2 + dy8 * r.yTop / 8};
        WinMapWindowPoints(c, HWND_DESKTOP, &p, 1);
        return zev::gpi::desktop_pel(p.x, p.y);
    }
};

TEST_F(Documents, ThreeScansBecomeTiledDocuments)
{
    ASSERT_NO_FATAL_FAILURE(start(config(), false));
    std::string scan = "key ctrl+s\nwait 200\nidle\nkey ctrl+n\n";
    const std::string shot = (dir.path() / "three-scans.png").string();
    const std::string script =
        write("s.txt", "open\nkey ctrl+e\nspin 6112 30\nspin 6113 20\nclick 6120\nclick 1\n" +
                           scan + scan + scan + "close\ntile\nmainmenu " +
                           std::to_string(IDM_HOSTWINDOWS + 2) + "\nscreenshot " + shot + "\n");
    std::string error;
    ASSERT_EQ(zevhost::run_script(*host, script, &error), 0) << error;
    ASSERT_EQ(host->images().size(), 3u);
    const std::vector<HWND> docs = host->documents();
    ASSERT_EQ(docs.size(), 3u);
    EXPECT_EQ(title(docs[0]), "Scan 3");
    EXPECT_EQ(title(docs[2]), "Scan 1");
    // Tiled: the newest across the top, the other two side by side below.
    RECTL rc;
    WinQueryWindowRect(host->main_client(), &rc);
    EXPECT_EQ(pos(docs[0]).cx, rc.xRight);
    EXPECT_EQ(pos(docs[1]).y, 0);
    EXPECT_EQ(pos(docs[2]).x, rc.xRight / 2);
    // The window menu names them, the one chosen from it is active.
    EXPECT_EQ(item(IDM_HOSTWINDOWS), "~1 Scan 3");
    EXPECT_EQ(item(IDM_HOSTWINDOWS + 2), "~3 Scan 1");
    EXPECT_EQ(item(IDM_HOSTWINDOWS + 3), "");
    EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), docs[2]);
    EXPECT_TRUE(fs::exists(shot));
    // Each shows its scan upright, in the scan's colours.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_GE(matching_points(docs[i], host->images()[2 - i]), 23) << i;

    // Closing one takes it out of the chain and the menu.
    ASSERT_EQ(zevhost::run_script(*host, write("c.txt", "closedoc 1\n"), &error), 0) << error;
    ASSERT_EQ(host->documents().size(), 2u);
    EXPECT_EQ(item(IDM_HOSTWINDOWS + 1), "~2 Scan 1");
    EXPECT_EQ(zevhost::run_script(*host, write("d.txt", "activate 5\n"), &error), 2);
}

TEST_F(Documents, FilesShowTheirPictureAndStayInTheHistory)
{
    const std::string user = (dir.path() / "user.ini").string();
    host->use_history_file(user);
    const std::string red = picture("rot.png", RGBCOLOR{0, 0, 255});
    const std::string blue = picture("blau.bmp", RGBCOLOR{255, 0, 0});
    std::string error;
    ASSERT_TRUE(host->open_file(red, &error)) << error;
    ASSERT_TRUE(host->open_file(blue, &error)) << error;
    EXPECT_FALSE(host->open_file((dir.path() / "fehlt.png").string(), &error));
    host->tile_documents();
    const std::vector<HWND> docs = host->documents();
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(title(docs[0]), "blau.bmp");
    // The picture upright: the coloured part lower right, the white quarter
    // top left.
    EXPECT_EQ(pel(docs[1], 1, -2), 0xFF0000u);
    EXPECT_EQ(pel(docs[1], -1, 2), 0xFFFFFFu);
    EXPECT_EQ(pel(docs[0], 1, -2), 0x0000FFu);
    EXPECT_EQ(pel(docs[0], -1, 2), 0xFFFFFFu);
    EXPECT_EQ(item(IDM_HOSTHISTORY), "~1 " + blue);
    EXPECT_EQ(item(IDM_HOSTHISTORY + 1), "~2 " + red);

    // The next run finds them in the "Datei" menu and opens one from there.
    host.reset();
    zev::pm::reset();
    use_virtual_clock(true);
    host = std::make_unique<zevhost::Host>();
    host->use_history_file(user);
    EXPECT_EQ(item(IDM_HOSTHISTORY), "~1 " + blue);
    ASSERT_TRUE(host->choose_menu(IDM_HOSTHISTORY + 1));
    ASSERT_EQ(host->documents().size(), 1u);
    EXPECT_EQ(title(host->documents()[0]), "rot.png");
    EXPECT_EQ(item(IDM_HOSTHISTORY), "~1 " + red);
    // A file that went away leaves the history when it cannot be opened.
    fs::remove(blue);
    EXPECT_TRUE(host->choose_menu(IDM_HOSTHISTORY + 1));
    EXPECT_EQ(item(IDM_HOSTHISTORY + 1), "");
    EXPECT_EQ(host->documents().size(), 1u);
}

} // namespace
} // namespace scenario
