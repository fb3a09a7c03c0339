// Tests of the in-place flips: every format and width against a
// pixel-by-pixel reference, spare bits, padding, and the monitor protocol.

#include <gtest/gtest.h>
#include <pyx/pyx.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// One progress report, holding the current and total values that the monitor passed in a single
// call.
struct Call {
    ULONG current, total;
};

// Records every monitor call. mon.usrdata points back at this object, so a Recorder must stay
// where it was built: a copied or moved Recorder would leave the callback writing into the old
// object.
struct Recorder {
    PRGMON mon{};
    std::vector<Call> calls;
    ULONG cancelAt = 0; // answer non-zero when current reaches it

    Recorder()
    {
        mon.watch = [](PRGMON *m) -> LONG {
            auto *self = static_cast<Recorder *>(m->usrdata);
            self->calls.push_back({m->current, m->total});
            // Returns 1 only on the call whose current equals cancelAt, and 0 otherwise. Non-zero
            // is what tells the flip to stop; a cancelAt of 0 never cancels.
            return self->cancelAt != 0 && m->current == self->cancelAt;
        };
        mon.usrdata = this;
    }
};

// Makes an image of type 4 for 24 bits and type 3 otherwise. It fills all datasize bytes, padding
// and spare bits included, from a generator seeded with seed, so the same seed always gives the
// same image.
HIMAGE random_image(LONG cx, LONG cy, LONG bpp, unsigned seed)
{
    HIMAGE h = nullptr;
    EXPECT_EQ(PyxCreateImage(&h, cx, cy, bpp, 0, 0, bpp == 24 ? 4 : 3), 0);
    std::mt19937 rng(seed);
    BYTE *p = PyxGetImageDataAddr(h, 0);
    const LONG size = static_cast<PYXIMAGE *>(h)->datasize;
    for (LONG i = 0; i < size; ++i) p[i] = static_cast<BYTE>(rng());
    return h;
}

// Copies the whole data block, padding included, so that a later comparison also covers the bytes
// beyond the pixels.
std::vector<BYTE> bytes_of(HIMAGE h)
{
    const auto *img = static_cast<PYXIMAGE *>(h);
    const BYTE *p = PyxGetImageDataAddr(h, 0);
    return {p, p + img->datasize};
}

struct Pixel {
    LONG index;
    RGBCOLOR colour;
    bool operator==(const Pixel &o) const
    {
        return index == o.index && colour.blue == o.colour.blue && colour.green == o.colour.green &&
               colour.red == o.colour.red;
    }
};

// Reads a pixel's index and colour through the library, so pixels of any depth compare the same
// way.
Pixel pixel(HIMAGE h, LONG x, LONG y)
{
    Pixel p{};
    PyxGetImagePixel(h, x, y, &p.index, &p.colour);
    return p;
}

TEST(FlipHorizontal, MatchesPixelReferenceForEveryFormatAndWidth)
{
    for (LONG bpp : {1, 4, 8, 24}) {
        for (LONG cx = 1; cx <= 41; ++cx) {
            HIMAGE h = random_image(cx, 3, bpp, static_cast<unsigned>(cx * 31 + bpp));
            HIMAGE before = nullptr;
            // The copy is the pixel reference for the mirror check, while raw keeps the exact
            // bytes so the padding can be compared.
            ASSERT_EQ(PyxCopyImage(h, &before), 0);
            const std::vector<BYTE> raw = bytes_of(h);
            ASSERT_EQ(PyxFlipImageHorizontal(nullptr, h), 0);

            const auto *img = static_cast<PYXIMAGE *>(h);
            const LONG used = (cx * bpp + 7) / 8; // bytes holding pixels
            for (LONG y = 0; y < 3; ++y) {
                for (LONG x = 0; x < cx; ++x)
                    ASSERT_TRUE(pixel(h, x, y) == pixel(before, cx - 1 - x, y))
                        << "bpp=" << bpp << " cx=" << cx << " x=" << x;
                const BYTE *r = PyxGetImageDataAddr(h, y);
                // Spare bits of the last used byte come out zero...
                const int spareBits = static_cast<int>(used * 8 - cx * bpp);
                // Worked example: cx = 13 and bpp = 1 give used = 2 and 16 - 13 = 3 spare bits, so
                // the low-bit mask is 0x07. Byte-aligned widths have no spare bits and skip this
                // check.
                if (spareBits > 0) {
                    EXPECT_EQ(r[used - 1] & ((1 << spareBits) - 1), 0);
                }
                // ...and the padding beyond it is left alone.
                for (LONG b = used; b < img->bytesperline; ++b)
                    ASSERT_EQ(r[b], raw[static_cast<size_t>(y * img->bytesperline + b)]);
            }
            PyxDeleteImage(before);
            PyxDeleteImage(h);
        }
    }
}

// Thirteen 1-bit pixels fill two bytes with three spare bits, which is small enough to trace by
// hand.
TEST(FlipHorizontal, ThirteenPixelBilevelRow)
{
    HIMAGE h = nullptr;
    ASSERT_EQ(PyxCreateImage(&h, 13, 1, 1, 0, 0, 1), 0);
    BYTE *r = PyxGetImageDataAddr(h, 0);
    r[0] = 0xC1; // pixels 0, 1, 7
    r[1] = 0x1F; // pixels 11, 12 and the three spare bits set
    ASSERT_EQ(PyxFlipImageHorizontal(nullptr, h), 0);
    // Pixel k becomes pixel 12 - k: set pixels 0, 1, 5, 11, 12.
    EXPECT_EQ(r[0], 0xC4);
    // The three spare bits that were set in the input come out cleared.
    EXPECT_EQ(r[1], 0x18);
    PyxDeleteImage(h);
}

TEST(FlipHorizontal, OddFourBitTwiceIsIdentityAndLastNibbleZero)
{
    HIMAGE h = random_image(7, 4, 4, 77);
    const auto *img = static_cast<PYXIMAGE *>(h);
    // Seven 4-bit pixels take 28 bits, so byte 3 holds pixel 6 in its high nibble and a spare low
    // nibble. That nibble is cleared first because the flip zeroes it, and otherwise the double
    // flip could not reproduce the original bytes.
    for (LONG y = 0; y < img->cy; ++y) PyxGetImageDataAddr(h, y)[3] &= 0xF0;
    const std::vector<BYTE> original = bytes_of(h);
    ASSERT_EQ(PyxFlipImageHorizontal(nullptr, h), 0);
    EXPECT_EQ(PyxGetImageDataAddr(h, 1)[3] & 0x0F, 0);
    ASSERT_EQ(PyxFlipImageHorizontal(nullptr, h), 0);
    EXPECT_EQ(bytes_of(h), original);
    PyxDeleteImage(h);
}

TEST(FlipVertical, TwiceIsIdentityForEveryFormat)
{
    for (LONG bpp : {1, 4, 8, 24}) {
        for (LONG cy : {1, 2, 5, 8}) {
            HIMAGE h = random_image(11, cy, bpp, static_cast<unsigned>(bpp + cy));
            const std::vector<BYTE> original = bytes_of(h);
            ASSERT_EQ(PyxFlipImageVertical(nullptr, h), 0);
            const LONG bpl = static_cast<PYXIMAGE *>(h)->bytesperline;
            // After one flip, row 0 holds what was the last row, which starts at byte (cy - 1) *
            // bpl of the original.
            EXPECT_EQ(std::memcmp(PyxGetImageDataAddr(h, 0), original.data() + (cy - 1) * bpl,
                                  static_cast<size_t>(bpl)),
                      0);
            ASSERT_EQ(PyxFlipImageVertical(nullptr, h), 0);
            EXPECT_EQ(bytes_of(h), original);
            PyxDeleteImage(h);
        }
    }
}

TEST(FlipMonitor, ReportsRowsAndCloses)
{
    HIMAGE h = random_image(5, 5, 8, 1);
    Recorder rv;
    // For five rows the monitor reports total 2, which is cy / 2, with current 1 and then 2. A
    // closing call with both values 0 follows.
    ASSERT_EQ(PyxFlipImageVertical(&rv.mon, h), 0);
    ASSERT_EQ(rv.calls.size(), 3u);
    EXPECT_EQ(rv.calls[0].current, 1u);
    EXPECT_EQ(rv.calls[0].total, 2u);
    EXPECT_EQ(rv.calls[1].current, 2u);
    EXPECT_EQ(rv.calls[2].current, 0u);
    EXPECT_EQ(rv.calls[2].total, 0u);

    Recorder rh;
    ASSERT_EQ(PyxFlipImageHorizontal(&rh.mon, h), 0);
    // The horizontal flip reports each of the five rows, current 1 to 5 of total 5, and then the
    // closing call, six calls in all.
    ASSERT_EQ(rh.calls.size(), 6u);
    EXPECT_EQ(rh.calls[4].current, 5u);
    EXPECT_EQ(rh.calls[4].total, 5u);
    EXPECT_EQ(rh.calls[5].total, 0u);
    PyxDeleteImage(h);

    // One row: nothing to exchange, only the closing call.
    HIMAGE one = random_image(5, 1, 24, 2);
    Recorder r1;
    EXPECT_EQ(PyxFlipImageVertical(&r1.mon, one), 0);
    // One row gives cy / 2 = 0, so no progress call comes before the closing one.
    ASSERT_EQ(r1.calls.size(), 1u);
    EXPECT_EQ(r1.calls[0].current, 0u);
    PyxDeleteImage(one);
}

TEST(FlipMonitor, CancelStopsAfterTheFinishedRow)
{
    HIMAGE h = random_image(4, 6, 8, 9);
    const std::vector<BYTE> original = bytes_of(h);
    Recorder r;
    r.cancelAt = 2;
    // The monitor answers non-zero when current reaches 2. The flip returns PYXERR_CANCEL, but the
    // closing call still comes, which makes three calls.
    EXPECT_EQ(PyxFlipImageHorizontal(&r.mon, h), PYXERR_CANCEL);
    ASSERT_EQ(r.calls.size(), 3u);
    EXPECT_EQ(r.calls.back().current, 0u);
    // Rows 0 and 1 are mirrored, the rest untouched.
    const BYTE *row1 = PyxGetImageDataAddr(h, 1);
    // Four 8-bit pixels give 4 bytes a row, so original row 1 starts at byte 4. Its pixel 3
    // becomes pixel 0 after the mirror.
    EXPECT_EQ(row1[0], original[4 + 3]);
    // Byte 8 starts row 2, and 16 bytes cover rows 2 to 5, which stay as they were.
    EXPECT_EQ(std::memcmp(PyxGetImageDataAddr(h, 2), original.data() + 8, 16), 0);

    Recorder rv;
    rv.cancelAt = 1;
    // Cancelling on the first report of the vertical flip leaves one progress call and the closing
    // call.
    EXPECT_EQ(PyxFlipImageVertical(&rv.mon, h), PYXERR_CANCEL);
    EXPECT_EQ(rv.calls.size(), 2u);
    PyxDeleteImage(h);
}

} // namespace
