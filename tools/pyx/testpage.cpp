// pyx-testpage -- the simulated scanner's test page (colour bars, a gray
// ramp, fine lines, large text, a checker strip) as a true-colour image file,
// for trying out pyx operations and for the gallery.
//
//   pyx-testpage [--width PIXELS] OUTPUT
//
// The page is 216 x 160 mm; it is sampled at the resolution that gives the
// width asked for (default 640 pixels), each pixel the page's mean colour
// over its area.
#include "spimstk/spimstk.h"

#include <imageio/imageio.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    long width = 640;
    std::string out;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "--width" || a == "-w") && i + 1 < argc) {
            char *end = nullptr;
            width = std::strtol(argv[++i], &end, 10);
            if (*end || width < 16 || width > 20000) {
                std::fprintf(stderr, "pyx-testpage: --width: 16 to 20000 pixels\n");
                return 2;
            }
        } else if (a == "--help" || a == "-h") {
            std::printf("Usage: pyx-testpage [--width PIXELS] OUTPUT\n");
            return 0;
        } else if (out.empty()) {
            out = a;
        } else {
            std::fprintf(stderr, "pyx-testpage: unexpected argument \"%s\"\n", a.c_str());
            return 2;
        }
    }
    if (out.empty()) {
        std::fprintf(stderr, "Usage: pyx-testpage [--width PIXELS] OUTPUT\n");
        return 2;
    }

    const auto page = spimstk::make_test_page();
    const double pitch = page->width_mm() / static_cast<double>(width);
    const auto height = static_cast<LONG>(std::lround(page->height_mm() / pitch));
    const auto cx = static_cast<LONG>(width);
    // Pixels per metre from the pitch in millimetres.
    const auto res = static_cast<LONG>(std::lround(1000.0 / pitch));
    HIMAGE img = nullptr;
    if (PyxCreateImage(&img, cx, height, 24, res, res, PYX_IMAGETYPE_TRUECOLOR) != 0) {
        std::fprintf(stderr, "pyx-testpage: not enough memory\n");
        return 1;
    }
    std::vector<BYTE> rgb(3 * static_cast<std::size_t>(cx));
    for (LONG y = 0; y < height; ++y) {
        page->sample(y * pitch, (y + 1) * pitch, 0.0, pitch, cx, rgb.data());
        BYTE *row = PyxGetImageDataAddr(img, y);
        for (LONG x = 0; x < cx; ++x) { // red, green, blue to blue, green, red
            row[3 * x] = rgb[3 * x + 2];
            row[3 * x + 1] = rgb[3 * x + 1];
            row[3 * x + 2] = rgb[3 * x];
        }
    }
    const imageio::Result r = imageio::write_file(img, out);
    PyxDeleteImage(img);
    if (!r) {
        std::fprintf(stderr, "pyx-testpage: %s\n", r.message.c_str());
        return 1;
    }
    return 0;
}
