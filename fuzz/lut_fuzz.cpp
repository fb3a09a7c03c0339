// lut_fuzz.cpp -- the correction-table file "zevprint.lut" from outside: any
// contents and any length drive a 4-bit, 8-colour conversion to a result
// whose indices all name one of the eight colours; bytes past the file's end
// are never read. The input is written as the file in a private directory
// that the process works in.

#include <pyx/pyx.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

// A small true-colour picture with every component value somewhere.
HIMAGE make_source()
{
    HIMAGE h = nullptr;
    if (PyxCreateImage(&h, 37, 9, 24, 0, 0, PYX_IMAGETYPE_TRUECOLOR) != 0) std::abort();
    for (LONG y = 0; y < 9; ++y) {
        BYTE *row = PyxGetImageDataAddr(h, y);
        for (LONG x = 0; x < 37 * 3; ++x) row[x] = static_cast<BYTE>(x * 7 + y * 29);
    }
    return h;
}

char g_dir[] = "/tmp/lut_fuzz_XXXXXX";

void remove_dir()
{
    std::remove("zevprint.lut");
    if (chdir("/") == 0) rmdir(g_dir);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static HIMAGE src = [] {
        if (!mkdtemp(g_dir) || chdir(g_dir) != 0) std::abort();
        std::atexit(remove_dir);
        return make_source();
    }();
    std::FILE *f = std::fopen("zevprint.lut", "wb");
    if (!f) std::abort();
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);

    static const RGBCOLOR pal[8] = {{0, 0, 0},     {255, 0, 0},   {0, 255, 0},     {0, 0, 255},
                                    {40, 90, 200}, {200, 90, 40}, {128, 128, 128}, {255, 255, 255}};
    HIMAGE h = nullptr;
    if (PyxConvertToPalette(nullptr, src, &h, 0, 0, 3, 1, 0, 8, pal) != 0) std::abort();
    const auto *img = static_cast<const PYXIMAGE *>(h);
    if (img->bitsperpixel != 4) std::abort();
    for (LONG y = 0; y < img->cy; ++y) {
        const BYTE *row = PyxGetImageDataAddr(h, y);
        for (LONG x = 0; x < img->cx; ++x) {
            const int idx = (x & 1) ? row[x / 2] & 15 : row[x / 2] >> 4;
            if (idx >= 8) std::abort();
        }
    }
    PyxDeleteImage(h);
    return 0;
}
