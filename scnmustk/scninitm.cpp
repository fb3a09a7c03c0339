// scninitm.cpp -- the instance record and the settings string.
//
// The settings string holds nine numbers in a fixed order. Reading it back
// works like the scanf it replaces, number by number: the first number that
// is missing, is not a number or does not fit 32 bits ends the reading,
// and the fields from there on keep what they held (the defaults, at
// instance creation). Two more guards: a width or length of 0 or less is
// not taken, since the scan image's size is computed from them, and a mode
// index is taken as it stands, because the mode-table build moves an index
// that names no available row.
#include "scnmustk.h"

#include <cstdint>
#include <cstdio>

SCANNER Scanner;

namespace {

// One "%d" as scanf reads it: blanks, an optional sign, digits. false when
// there is no number or it does not fit 32 bits.
bool read_int(const char *&p, LONG &out)
{
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
    bool neg = false;
    if (*p == '+' || *p == '-') neg = *p++ == '-';
    if (*p < '0' || *p > '9') return false;
    std::int64_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + (*p - '0');
        if (v > std::int64_t{INT32_MAX} + 1) return false;
    }
    if (neg) v = -v;
    if (v > INT32_MAX || v < INT32_MIN) return false;
    out = static_cast<LONG>(v);
    return true;
}

USHORT low16(LONG v)
{
    return static_cast<USHORT>(static_cast<ULONG>(v) & 0xFFFF);
}

} // namespace

void ProfileStringExtract(SCANNER *s, PSZ psz)
{
    if (!s || !psz) return;
    const char *p = psz;
    for (int field = 0; field < 9; ++field) {
        if (field > 0 && *p++ != ',') return;
        LONG v;
        if (!read_int(p, v)) return;
        switch (field) {
        case 0:
            s->usMode = low16(v);
            break;
        case 1:
            s->usTimeout = low16(v);
            break;
        case 2:
            if (v > 0) s->cxSel = v;
            break;
        case 3:
            if (v > 0) s->cySel = v;
            break;
        case 4:
            s->fWarmUp = low16(v);
            break;
        case 5:
            s->usWarmUpFirst = low16(v);
            break;
        case 6:
            s->usWarmUpNext = low16(v);
            break;
        case 7:
            s->fDisplay = static_cast<BOOL>(v);
            break;
        case 8:
            s->fImageScroll = static_cast<BOOL>(v);
            break;
        }
    }
}

// The buffer is the 64 bytes of the settings string; nine numbers of the
// widest kind would not fit, so the text is cut there rather than written
// past the buffer.
void ProfileStringBuild(SCANNER *s, PSZ psz)
{
    if (!s || !psz) return;
    std::snprintf(psz, SCN_PROFILE_LEN, "%d,%d,%d,%d,%d,%d,%d,%d,%d", s->usMode, s->usTimeout,
                  s->cxSel, s->cySel, static_cast<LONG>(s->fWarmUp), s->usWarmUpFirst,
                  s->usWarmUpNext, static_cast<LONG>(s->fDisplay),
                  static_cast<LONG>(s->fImageScroll));
}
