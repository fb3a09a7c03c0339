// hash.cpp -- the colour hash: a chained hash from 24-bit colours to 32-bit
// values, and the colour histogram of an image built in it.
//
// Entries live in one array addressed by index, grown by whole chunks of
// COLORHASH_CHUNK entries, so a chain stays valid when the array moves and an
// image with many colours causes few reallocations. New entries go to the
// head of their bucket's chain.

#include "colour.h"

using namespace pyx;

namespace {

constexpr std::size_t kChunkBytes = COLORHASH_CHUNK * sizeof(COLORHASHENTRY);
static_assert(sizeof(COLORHASHENTRY) == 12);
static_assert(sizeof(HSBCOLOR) == 4);

void clear_links(COLORHASHENTRY *e, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) e[i] = COLORHASHENTRY{0, 0, -1};
}

// An empty hash with one chunk of entries, or null when memory runs out.
COLORHASH *new_hash()
{
    auto *h = static_cast<COLORHASH *>(_allocmem(sizeof(COLORHASH)));
    if (!h) return nullptr;
    *h = COLORHASH{};
    h->buckets = static_cast<LONG *>(_allocmem(COLORHASH_BUCKETS * sizeof(LONG)));
    // Every hash gets a whole chunk, also one built from an image of at most
    // 256 colours: entries may be added to any hash later, and growth is
    // decided by the newest chunk being full.
    h->entries = static_cast<COLORHASHENTRY *>(_allocmem(kChunkBytes));
    if (!h->buckets || !h->entries) {
        PyxDeleteColorHash(h);
        return nullptr;
    }
    for (LONG i = 0; i < COLORHASH_BUCKETS; ++i) h->buckets[i] = -1;
    clear_links(h->entries, COLORHASH_CHUNK);
    h->nchunks = 1;
    return h;
}

bool valid_bucket(LONG bucket)
{
    return bucket >= 0 && bucket < COLORHASH_BUCKETS;
}

// Adds an entry at the head of the bucket's chain; the index of the new
// entry, or -1 when the array cannot grow.
LONG add_entry(COLORHASH *h, LONG key, LONG bucket, LONG value)
{
    if (h->nchunkused >= COLORHASH_CHUNK) {
        const std::size_t chunks = static_cast<std::size_t>(h->nchunks) + 1;
        auto *grown = static_cast<COLORHASHENTRY *>(_reallocmem(h->entries, chunks * kChunkBytes));
        if (!grown) return -1;
        clear_links(grown + (chunks - 1) * COLORHASH_CHUNK, COLORHASH_CHUNK);
        h->entries = grown;
        h->nchunks = static_cast<LONG>(chunks);
        h->nchunkused = 0;
    }
    const LONG index = h->nused;
    h->entries[index] = COLORHASHENTRY{key, value, h->buckets[bucket]};
    h->buckets[bucket] = index;
    ++h->nused;
    ++h->nchunkused;
    ++h->ncolors;
    return index;
}

} // namespace

LONG PyxAllocColorHash(COLORHASH **ppHash)
{
    if (!ppHash) return PYXERR_PARAM;
    *ppHash = new_hash();
    return *ppHash ? 0 : PYXERR_NOMEM;
}

LONG PyxLookupColor(const COLORHASH *pHash, LONG key, LONG bucket, LONG *pValue)
{
    if (pValue) *pValue = -1;
    if (!pHash || !pValue || !valid_bucket(bucket)) return PYXERR_PARAM;
    for (LONG i = pHash->buckets[bucket]; i >= 0; i = pHash->entries[i].next) {
        if (pHash->entries[i].key == key) {
            *pValue = pHash->entries[i].value;
            break;
        }
    }
    return 0;
}

LONG PyxAddToColorHash(COLORHASH *pHash, LONG key, LONG bucket, LONG value)
{
    if (!pHash || !valid_bucket(bucket)) return -1;
    return add_entry(pHash, key, bucket, value) < 0 ? -1 : 0;
}

LONG PyxDeleteColorHash(COLORHASH *pHash)
{
    if (!pHash) return 0;
    _freemem(pHash->buckets);
    _freemem(pHash->entries);
    _freemem(pHash);
    return 0;
}

LONG PyxCreateColorHash(PRGMON *pMon, HIMAGE hImage, COLORHASH **ppHash, LONG *pColors)
{
    Progress progress(pMon);
    if (ppHash) *ppHash = nullptr;
    if (!hImage || !ppHash || !pColors) return PYXERR_PARAM;
    PYXIMAGE *img = image_of(hImage);
    *pColors = 0;
    COLORHASH *h = new_hash();
    if (!h) return PYXERR_NOMEM;
    Mem<BYTE> rgb(3 * static_cast<std::size_t>(img->cx));
    if (!rgb) {
        PyxDeleteColorHash(h);
        return PYXERR_NOMEM;
    }

    // Neighbouring pixels often share a colour: remember the entry of the
    // last colour seen and skip the chain walk for a repeat.
    LONG lastKey = -1;
    LONG lastEntry = -1;
    const RgbRows rows(hImage);
    for (LONG y = 0; y < img->cy; ++y) {
        rows.read(y, rgb.get());
        const BYTE *p = rgb.get();
        for (LONG x = 0; x < img->cx; ++x, p += 3) {
            const LONG key = COLORHASH_KEY(p[0], p[1], p[2]);
            if (key != lastKey) {
                const LONG bucket = COLORHASH_BUCKET(key);
                LONG i = h->buckets[bucket];
                while (i >= 0 && h->entries[i].key != key) i = h->entries[i].next;
                if (i < 0) {
                    i = add_entry(h, key, bucket, 0);
                    if (i < 0) {
                        PyxDeleteColorHash(h);
                        return PYXERR_NOMEM;
                    }
                    ++*pColors;
                }
                lastKey = key;
                lastEntry = i;
            }
            ++h->entries[lastEntry].value;
        }
        if (progress.step(static_cast<ULONG>(y + 1), static_cast<ULONG>(img->cy))) {
            PyxDeleteColorHash(h);
            return PYXERR_CANCEL;
        }
    }
    *ppHash = h;
    return 0;
}
