// The colour hash and the colour histogram of an image.

#include "colour_fixtures.h"

#include <gtest/gtest.h>

#include <map>

using namespace colourtest;

namespace {

// Owns a hash and deletes it at scope exit. Deleting a null hash is accepted and returns 0.
struct Hash
{
    COLORHASH *h = nullptr;
    ~Hash() { PyxDeleteColorHash(h); }
};

LONG lookup(const COLORHASH *h, LONG key)
{
    // Starts at 7 so that a lookup which wrote nothing would show. A missing key comes back as -1.
    LONG v = 7;
    EXPECT_EQ(PyxLookupColor(h, key, COLORHASH_BUCKET(key), &v), 0);
    return v;
}

} // namespace

TEST(ColorHash, EmptyHashLayout)
{
    Hash hash;
    ASSERT_EQ(PyxAllocColorHash(&hash.h), 0);
    const COLORHASH &h = *hash.h;
    EXPECT_EQ(h.reserved, 0);
    EXPECT_EQ(h.ncolors, 0);
    EXPECT_EQ(h.nused, 0);
    EXPECT_EQ(h.nchunkused, 0);
    // A fresh hash has one chunk of COLORHASH_CHUNK entries, none linked, and every bucket holds
    // -1 for an empty chain.
    EXPECT_EQ(h.nchunks, 1);
    for (LONG i = 0; i < COLORHASH_BUCKETS; ++i) ASSERT_EQ(h.buckets[i], -1);
    for (LONG i = 0; i < COLORHASH_CHUNK; ++i) ASSERT_EQ(h.entries[i].next, -1);
    EXPECT_EQ(lookup(hash.h, 0x123456), -1);
}

TEST(ColorHash, ChainsListNewestFirstAndLookupFindsFirst)
{
    Hash hash;
    ASSERT_EQ(PyxAllocColorHash(&hash.h), 0);
    // 5 and 5 + 20023 share a bucket.
    ASSERT_EQ(PyxAddToColorHash(hash.h, 5, 5, 50), 0);
    ASSERT_EQ(PyxAddToColorHash(hash.h, 5 + 20023, 5, 60), 0);
    ASSERT_EQ(PyxAddToColorHash(hash.h, 5, 5, 70), 0); // no check for an existing key
    // Each add goes in front of its bucket's chain. buckets[5] names the newest entry (2), which
    // links to 1, then to 0, and -1 ends the chain.
    EXPECT_EQ(hash.h->buckets[5], 2);
    EXPECT_EQ(hash.h->entries[2].next, 1);
    EXPECT_EQ(hash.h->entries[1].next, 0);
    EXPECT_EQ(hash.h->entries[0].next, -1);
    // The lookup walks from the newest entry, so the second key 5 (value 70) hides the first one
    // (50).
    EXPECT_EQ(lookup(hash.h, 5), 70);
    EXPECT_EQ(lookup(hash.h, 5 + 20023), 60);
    EXPECT_EQ(lookup(hash.h, 5 + 2 * 20023), -1);
    EXPECT_EQ(hash.h->ncolors, 3);
    EXPECT_EQ(hash.h->nused, 3);
    // A bucket outside the table is refused instead of read.
    LONG v = 0;
    EXPECT_EQ(PyxLookupColor(hash.h, 5, 20023, &v), PYXERR_PARAM);
    // A refused lookup still writes -1 to the output.
    EXPECT_EQ(v, -1);
    // An add with a negative bucket is refused and returns -1.
    EXPECT_EQ(PyxAddToColorHash(hash.h, 5, -1, 1), -1);
}

TEST(ColorHash, GrowsByChunksKeepingIndices)
{
    Hash hash;
    ASSERT_EQ(PyxAllocColorHash(&hash.h), 0);
    // Fills the first chunk exactly, so no second chunk is needed yet.
    for (LONG k = 0; k < COLORHASH_CHUNK; ++k)
        ASSERT_EQ(PyxAddToColorHash(hash.h, k, COLORHASH_BUCKET(k), k * 3), 0);
    EXPECT_EQ(hash.h->nchunks, 1);
    EXPECT_EQ(hash.h->nchunkused, COLORHASH_CHUNK);
    // One more add opens a second chunk. Earlier entries keep their indices, the new entry sits at
    // index COLORHASH_CHUNK, and the rest of the new chunk stays unlinked.
    ASSERT_EQ(PyxAddToColorHash(hash.h, 0xFFFFFF, COLORHASH_BUCKET(0xFFFFFF), 9), 0);
    EXPECT_EQ(hash.h->nchunks, 2);
    EXPECT_EQ(hash.h->nchunkused, 1);
    EXPECT_EQ(hash.h->nused, COLORHASH_CHUNK + 1);
    EXPECT_EQ(hash.h->ncolors, COLORHASH_CHUNK + 1);
    EXPECT_EQ(hash.h->entries[COLORHASH_CHUNK].key, 0xFFFFFF);
    EXPECT_EQ(hash.h->entries[COLORHASH_CHUNK + 1].next, -1);
    EXPECT_EQ(hash.h->entries[2 * COLORHASH_CHUNK - 1].next, -1);
    // Samples every 997th key of the first chunk instead of checking all of them.
    for (LONG k = 0; k < COLORHASH_CHUNK; k += 997) {
        EXPECT_EQ(hash.h->entries[k].key, k);
        EXPECT_EQ(lookup(hash.h, k), k * 3);
    }
    EXPECT_EQ(lookup(hash.h, 0xFFFFFF), 9);
}

TEST(CreateColorHash, ThreeBlackOneWhite)
{
    Image img = make(2, 2, 24, PYX_IMAGETYPE_TRUECOLOR);
    // Bytes 3 to 5 of row 1 are pixel (1, 1), which makes it the only white pixel in an otherwise
    // zeroed image.
    std::memset(img.row(1) + 3, 255, 3);
    Hash hash;
    LONG colors = -1;
    ASSERT_EQ(PyxCreateColorHash(nullptr, img.h, &hash.h, &colors), 0);
    EXPECT_EQ(colors, 2);
    EXPECT_EQ(hash.h->ncolors, 2);
    // The value stored for a key is its pixel count, here three black pixels.
    EXPECT_EQ(lookup(hash.h, 0), 3);
    EXPECT_EQ(lookup(hash.h, 0xFFFFFF), 1);
    EXPECT_EQ(hash.h->entries[0].key, 0); // first pixel seen first
}

TEST(CreateColorHash, MatchesAMapCountForEveryFormat)
{
    std::mt19937 rng(17);
    for (Format f : kFormats) {
        Image img = random_image(rng, 37, 19, f);
        // Masking with 0xC0 leaves four levels per channel, at most 64 colours in 703 pixels, so
        // many keys count more than one pixel.
        if (f.bpp == 24) // fewer colours so that counts repeat
            for (LONG y = 0; y < 19; ++y)
                for (LONG x = 0; x < 37 * 3; ++x) img.row(y)[x] &= 0xC0;
        // The reference count per key is built from the colours that PyxGetImagePixel reports.
        std::map<LONG, LONG> want;
        for (LONG y = 0; y < 19; ++y)
            for (LONG x = 0; x < 37; ++x) {
                LONG index;
                RGBCOLOR c;
                PyxGetImagePixel(img.h, x, y, &index, &c);
                ++want[COLORHASH_KEY(c.blue, c.green, c.red)];
            }
        Hash hash;
        LONG colors = 0;
        ASSERT_EQ(PyxCreateColorHash(nullptr, img.h, &hash.h, &colors), 0);
        EXPECT_EQ(colors, static_cast<LONG>(want.size()));
        EXPECT_EQ(hash.h->ncolors, colors);
        for (auto [key, count] : want) EXPECT_EQ(lookup(hash.h, key), count);
        // Any hash takes further entries, also one from an image of few colours.
        for (LONG k = 0; k < 300; ++k)
            ASSERT_EQ(PyxAddToColorHash(hash.h, 0x1000000 + k, COLORHASH_BUCKET(0x1000000 + k), k),
                      0);
    }
}

TEST(CreateColorHash, CancelDeletesTheHash)
{
    Image img = make(3, 5, 8, PYX_IMAGETYPE_GRAY);
    Monitor m;
    m.cancelAt = 2;
    // The non-null sentinel shows that cancelling resets the output pointer to null.
    COLORHASH *h = reinterpret_cast<COLORHASH *>(8);
    LONG colors = 0;
    EXPECT_EQ(PyxCreateColorHash(&m.mon, img.h, &h, &colors), PYXERR_CANCEL);
    EXPECT_EQ(h, nullptr);
    // The cancelled run expects three monitor calls ending with total 0, while the full pass below
    // expects six.
    EXPECT_EQ(m.calls, 3);
    EXPECT_EQ(m.lastTotal, 0u);
    Monitor full;
    ASSERT_EQ(PyxCreateColorHash(&full.mon, img.h, &h, &colors), 0);
    EXPECT_EQ(full.calls, 6);
    PyxDeleteColorHash(h);
    EXPECT_EQ(PyxDeleteColorHash(nullptr), 0);
}

TEST(ColourGolden, ColorHash)
{
    std::mt19937 rng(99);
    std::uint32_t crc = 0;
    // Thirty rounds over every format, with widths and heights from 1 to 40.
    for (int round = 0; round < 30; ++round)
        for (Format f : kFormats) {
            Image img = random_image(rng, 1 + LONG(rng() % 40), 1 + LONG(rng() % 40), f);
            // About half of the 24-bit images are masked to eight levels per channel, so that
            // colours repeat.
            if (f.bpp == 24 && rng() % 2)
                for (LONG y = 0; y < img->cy; ++y)
                    for (LONG x = 0; x < img->cx * 3; ++x) img.row(y)[x] &= 0xE0;
            Hash hash;
            LONG colors = 0;
            const LONG rc = PyxCreateColorHash(nullptr, img.h, &hash.h, &colors);
            crc = crc_value(rc, crc_value(colors, crc));
            // Folds in the return code, the colour count, the first five LONG fields of the hash,
            // the bucket table and the used entries only.
            crc = crc32(hash.h, 5 * sizeof(LONG), crc);
            crc = crc32(hash.h->buckets, COLORHASH_BUCKETS * sizeof(LONG), crc);
            crc = crc32(hash.h->entries,
                        static_cast<std::size_t>(hash.h->nused) * sizeof(COLORHASHENTRY), crc);
        }
    // The value depends on the generator sequence. Any change in the number or order of rng calls
    // changes the images and so this checksum.
    EXPECT_EQ(crc, 0x317E987Au);
}
