// lines_fuzz.cpp -- every line routine on random lines of random length
// (0 to 65535 bytes) into rows of random width: nothing may be read or
// written outside the two buffers, and the fast paths give the scalar
// code's bytes.

#include "expand.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 5) return 0;
    static const LINEPROC routines[] = {
        copy_line,      expand_c8,      expand_c8_300,  expand_c8_400,  expand_c8_500,  expand_c8_600,
        expand_c8_700,  expand_c8_800,  expand_c6,      expand_c4,      expand_c4_300,  expand_c4_400,
        expand_c4_500,  expand_c4_600,  expand_c4_700,  expand_c4_800,  expand_c1,      expand_m8_500,
        expand_m8_600,  expand_m8_700,  expand_m8_800,  expand_m6,      expand_m4_500,  expand_m4_600,
        expand_m4_700,  expand_m4_800,  cg8400t_c8_100, cg8400t_c8_200, cg8400t_c8_300, cg8400t_c8_400,
        cg8400t_m8_100, cg8400t_m8_200, cg8400t_m8_300, cg8400t_m8_400, cg8400t_m1_100, cg8400t_m1_200,
        cg8400t_m1_300, cg8400t_m1_400,
    };
    const size_t count = sizeof routines / sizeof routines[0];
    const LINEPROC proc = routines[data[0] % count];
    const size_t rowSize = (size_t{data[1]} << 8 | data[2]) * 3 + data[3] % 4;
    const size_t wanted = size_t{data[4]} << 8; // a long line made from the input
    data += 5;
    size -= 5;
    std::vector<BYTE> line(std::min<size_t>(size + wanted, 65535));
    for (size_t j = 0; j < line.size(); ++j) line[j] = size ? data[j % size] : static_cast<BYTE>(j);
    // The fast paths and the plain scalar code must agree to the byte, in
    // what they write and in what they leave alone.
    std::vector<BYTE> row(rowSize, 0x5A), plain(rowSize, 0x5A);
    const ULONG written = proc(row.data(), line.data(), static_cast<ULONG>(line.size()), static_cast<ULONG>(row.size()));
    if (written > row.size()) __builtin_trap();
    scn_line_fast_paths(false);
    const ULONG plainWritten =
        proc(plain.data(), line.data(), static_cast<ULONG>(line.size()), static_cast<ULONG>(plain.size()));
    scn_line_fast_paths(true);
    if (plainWritten != written || plain != row) __builtin_trap();
    return 0;
}
