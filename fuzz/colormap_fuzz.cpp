// colormap_fuzz.cpp -- colour-map files from outside: any file either loads
// by the rules (a byte past the end reads as 255) or is refused with
// PYXERR_FORMAT; nothing outside the file's bytes or the returned array is
// touched. The input becomes an in-memory file handed over by its path.

#include <pyx/pyx.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int byte_at(const uint8_t *data, size_t size, size_t i)
{
    return i < size ? data[i] : 255;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const int fd = memfd_create("colormap", 0);
    if (fd < 0) return 0;
    if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)) {
        close(fd);
        return 0;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);

    LONG count = -1;
    RGBCOLOR *colors = nullptr;
    const LONG rc = PyxLoadColorMap(path.c_str(), &count, &colors);
    const int magic = byte_at(data, size, 0) | (byte_at(data, size, 1) << 8);
    if (magic != PYX_COLORMAP_MAGIC) {
        if (rc != PYXERR_FORMAT || colors) std::abort();
    } else {
        if (rc != 0 || !colors) std::abort();
        if (count != (byte_at(data, size, 2) | (byte_at(data, size, 3) << 8))) std::abort();
        for (LONG i = 0; i < count; ++i) {
            const size_t at = 4 + 4 * static_cast<size_t>(i);
            if (colors[i].blue != byte_at(data, size, at) ||
                colors[i].green != byte_at(data, size, at + 1) ||
                colors[i].red != byte_at(data, size, at + 2))
                std::abort();
        }
        // What was loaded saves and loads back to itself.
        if (ftruncate(fd, 0) == 0 && PyxSaveColorMap(path.c_str(), count, colors) == 0) {
            LONG again = -1;
            RGBCOLOR *back = nullptr;
            if (PyxLoadColorMap(path.c_str(), &again, &back) != 0 || again != count) std::abort();
            for (LONG i = 0; i < count; ++i)
                if (back[i].blue != colors[i].blue || back[i].green != colors[i].green ||
                    back[i].red != colors[i].red)
                    std::abort();
            _freemem(back);
        }
        _freemem(colors);
    }
    close(fd);
    return 0;
}
