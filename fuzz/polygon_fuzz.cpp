// polygon_fuzz.cpp -- the polygon fill with any vertices, counts and image
// sizes: vertices outside the image and images of other depths are refused,
// and nothing is written outside the image or into a row's padding.

#include <pyx/pyx.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

struct Reader
{
    const uint8_t *p;
    size_t n;
    unsigned byte() { return n ? (--n, *p++) : 0u; }
    unsigned word() { return byte() | (byte() << 8); }
};

// The fill prints one line per span; the harness sends them nowhere.
struct QuietStdout
{
    int saved = -1;
    QuietStdout()
    {
        std::fflush(stdout);
        const int null = open("/dev/null", O_WRONLY);
        if (null < 0) return;
        saved = dup(1);
        dup2(null, 1);
        close(null);
    }
    ~QuietStdout()
    {
        std::fflush(stdout);
        if (saved >= 0) {
            dup2(saved, 1);
            close(saved);
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Reader in{data, size};
    const LONG cx = 1 + static_cast<LONG>(in.word() % 200);
    const LONG cy = 1 + static_cast<LONG>(in.word() % 200);
    const unsigned kind = in.byte();
    const LONG bpp = (kind & 7) == 1 ? 1 : (kind & 7) == 2 ? 4 : (kind & 7) == 3 ? 24 : 8;
    const LONG count = static_cast<LONG>(in.byte() % 24);
    std::vector<POINTL> pts(static_cast<size_t>(count));
    const bool wild = (kind & 8) != 0; // some vertices outside the image
    for (auto &pt : pts) {
        const unsigned x = in.word(), y = in.word();
        pt.x = wild ? static_cast<LONG>(x % static_cast<unsigned>(cx + 20)) - 10
                    : static_cast<LONG>(x % static_cast<unsigned>(cx));
        pt.y = wild ? static_cast<LONG>(y % static_cast<unsigned>(cy + 20)) - 10
                    : static_cast<LONG>(y % static_cast<unsigned>(cy));
    }

    HIMAGE h = nullptr;
    if (PyxCreateImage(&h, cx, cy, bpp, 0, 0, bpp == 24 ? 4 : bpp == 1 ? 1 : 3) != 0) return 0;
    LONG rc;
    {
        QuietStdout quiet;
        rc = PyxFillPolygon(h, count, pts.data());
    }
    bool inside = true;
    for (const auto &pt : pts) inside &= pt.x >= 0 && pt.y >= 0 && pt.x < cx && pt.y < cy;
    if (count < 3) {
        if (rc != 1) std::abort();
    } else if (bpp != 8) {
        if (rc != PYXERR_PARAM) std::abort();
    } else if (!inside) {
        if (rc != PYXERR_RANGE) std::abort();
    } else if (rc != 0) {
        std::abort();
    }
    // Every vertex of a drawn polygon is set, and no padding byte is.
    IMAGEINFO info;
    PyxGetImageInfo(h, &info);
    for (LONG y = 0; y < cy; ++y) {
        const BYTE *r = PyxGetImageDataAddr(h, y);
        const LONG used = (cx * bpp + 7) / 8;
        for (LONG b = used; b < info.bytesperline; ++b)
            if (r[b] != 0) std::abort();
    }
    if (rc == 0)
        for (const auto &pt : pts)
            if (PyxGetImageDataAddr(h, pt.y)[pt.x] != 255) std::abort();
    PyxDeleteImage(h);
    return 0;
}
