// limits.cpp -- the limits every reader works within, and the checks of a
// file's claimed size against them and against what its bytes can hold.
//
// The limits are one process-wide record: a command-line tool sets them once
// from its options, a library user through set_limits, anyone through the
// environment. ReadOptions copies them when it is made, so a read in flight
// is never changed under it.

#include "common.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace imageio {

namespace {

// Guards gLimitsSet and gLimits together, so a limits() call racing set_limits sees either the old
// record or the new one, never a mix.
std::mutex gLimitsLock;
// Once true, the environment is never read again; set_limits sets it too, so limits values set
// before the first limits() call are not overwritten from the environment.
bool gLimitsSet = false;
Limits gLimits;

// Starts from the defaults of Limits; a variable that is unset or that parse_limit refuses keeps
// its default. Pixels take decimal suffixes and sizes binary ones: "2M" gives 2000000 pixels but
// 2097152 bytes.
Limits from_environment()
{
    Limits l;
    if (const char *v = std::getenv("IMAGEIO_LIMIT_PIXELS"))
        if (const auto n = parse_limit(v, false)) l.maxPixels = *n;
    if (const char *v = std::getenv("IMAGEIO_LIMIT_SIZE"))
        if (const auto n = parse_limit(v, true)) l.maxInputBytes = static_cast<std::size_t>(*n);
    return l;
}

} // namespace

Limits limits()
{
    // The copy is made under the lock, so the caller keeps a stable record even if set_limits runs
    // later.
    std::lock_guard lock(gLimitsLock);
    if (!gLimitsSet) {
        gLimits = from_environment();
        gLimitsSet = true;
    }
    return gLimits;
}

void set_limits(const Limits &l)
{
    std::lock_guard lock(gLimitsLock);
    gLimits = l;
    gLimitsSet = true;
}

std::optional<std::uint64_t> parse_limit(const std::string &text, bool bytes)
{
    // A leading digit is required, which refuses an empty string, a sign or leading space that
    // strtoull would otherwise accept (it reads "-5" as a huge number).
    if (text.empty() || text[0] < '0' || text[0] > '9') return std::nullopt;
    char *end = nullptr;
    errno = 0;
    const unsigned long long n = std::strtoull(text.c_str(), &end, 10);
    // ERANGE marks a number beyond unsigned long long; zero is refused because a limit of zero
    // would refuse every file.
    if (errno != 0 || n == 0) return std::nullopt;
    // Only one suffix letter with nothing after it is accepted: "3k" with bytes true gives 3072,
    // while "3 k" or "3kb" gives nothing.
    const std::string suffix(end);
    const std::uint64_t k = bytes ? 1024 : 1000;
    std::uint64_t scale = 1;
    if (suffix == "k" || suffix == "K")
        scale = k;
    else if (suffix == "M" || suffix == "m")
        scale = k * k;
    else if (suffix == "G" || suffix == "g")
        scale = k * k * k;
    else if (!suffix.empty())
        return std::nullopt;
    // Refuses a product that would wrap past 64 bits instead of returning a small wrapped value.
    if (n > UINT64_MAX / scale) return std::nullopt;
    return n * scale;
}

namespace detail {

Result create_image(Format format, std::int64_t cx, std::int64_t cy, LONG bitsperpixel,
                    LONG imagetype, LONG xres, LONG yres, const ReadOptions &options,
                    ImageHolder &image)
{
    // The limits are checked before PyxCreateImage, so no allocation is attempted for an image
    // beyond them.
    if (Result r = check_size(format, cx, cy, bitsperpixel, options); !r) return r;
    const LONG rc = PyxCreateImage(image.out(), static_cast<LONG>(cx), static_cast<LONG>(cy),
                                   bitsperpixel, xres, yres, imagetype);
    if (rc != 0) {
        return fail(rc, std::string(format_name(format)) + ": cannot allocate an image of " +
                            std::to_string(cx) + " x " + std::to_string(cy) + " pixels");
    }
    return ok();
}

Result check_size(Format format, std::int64_t cx, std::int64_t cy, LONG bitsperpixel,
                  const ReadOptions &options)
{
    // A zero or negative side counts as a damaged file, not as a limit.
    if (cx <= 0 || cy <= 0) {
        return corrupt(format, "the image has no pixels (width " + std::to_string(cx) +
                                   ", height " + std::to_string(cy) + ")");
    }
    const std::string dims = std::to_string(cx) + " x " + std::to_string(cy) + " pixels";
    const auto pixels = static_cast<std::uint64_t>(cx) * static_cast<std::uint64_t>(cy);
    if (pixels > options.maxPixels) {
        return fail(PYXERR_NOMEM, std::string(format_name(format)) + ": an image of " + dims +
                                      " is more than the limit of " +
                                      std::to_string(options.maxPixels) + " pixels");
    }
    const std::int64_t size = data_size(cx, cy, bitsperpixel);
    // A negative size from data_size is refused as too large.
    if (size < 0 || static_cast<std::uint64_t>(size) > options.maxImageBytes) {
        return fail(PYXERR_NOMEM, std::string(format_name(format)) + ": an image of " + dims +
                                      " is larger than the limit of " +
                                      std::to_string(options.maxImageBytes) + " bytes");
    }
    return ok();
}

// needBytes is the least the file's bytes could encode. For example, a sequential JPEG of 1000 x
// 1000 gray has 125 x 125 = 15625 blocks at 2 bits each, so it needs 3907 bytes; a file of 2000
// bytes is refused as corrupt.
Result check_claim(Format format, std::int64_t cx, std::int64_t cy, std::uint64_t needBytes,
                   std::size_t haveBytes)
{
    if (needBytes <= haveBytes) return ok();
    return corrupt(format, "a file of " + std::to_string(haveBytes) +
                               " bytes cannot hold an image of " + std::to_string(cx) + " x " +
                               std::to_string(cy) + " pixels (it needs at least " +
                               std::to_string(needBytes) + " bytes)");
}

} // namespace detail

} // namespace imageio
