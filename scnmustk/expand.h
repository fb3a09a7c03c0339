// expand.h -- scan-line conversion: one raw scan line into one image row.
//
// Every routine takes the destination row, the raw line, the line's byte
// count and the row's byte count, and returns the number of bytes written.
// The routines are reentrant: any number of threads may convert lines at
// the same time, each into its own rows.
// A routine reads nothing outside the raw line and writes nothing past the
// row: output longer than the row is cut to it, a shorter output leaves the
// rest of the row as it was. Where a conversion needs a sample beyond the
// line's end, it takes the nearest earlier sample of the same colour inside
// the line (0 when the line has none).
#pragma once

#include <pyx/pyx.h>

typedef ULONG (*LINEPROC)(BYTE *pDst, const BYTE *pSrc, ULONG cbSrc, ULONG cbDst);

// Plain copy of the raw line.
ULONG copy_line(BYTE *pDst, const BYTE *pSrc, ULONG cbSrc, ULONG cbDst);

// Scanner types 4 and 9: colour.
ULONG expand_c8(BYTE *pDst, const BYTE *pSrc, ULONG cbSrc, ULONG cbDst);
ULONG expand_c8_300(BYTE *pDst, const BYTE *pSrc, ULONG cbSrc, ULONG cbDst);
ULONG expand_c8_400(BYTE *pDst, const BYTE *pSrc, ULONG cbSrc, ULONG cbDst);
ULONG expand_c8_500(BYTE *pDst, const BYTE *pSrc, ULONG cbSrc, ULONG cbDst);
ULONG expand_c8_600(BYTE *pDst, const BYTE *pSrc, ULONG cbSrc, ULONG cbDst);
ULONG expand_c8_700(BYTE *pDst, const BYTE *pSrc, ULONG cbSrc, ULONG cbDst);
ULONG expand_c8_800(BYTE *pDst, const BYTE *pSrc, ULONG cbSrc, ULONG cbDst);
ULONG expand_c6(BYTE *pDst, const BYTE *pSrc, ULONG cbSrc, ULONG cbDst);
ULONG expand_c4(BYTE *pDst, const BYTE *pSrc, ULONG cbSrc, ULONG cbDst);
ULONG expand_c4_300(BYTE *pDst, const BYTE *pSrc, ULONG cbSrc, ULONG cbDst);
ULONG expand_c4_400(BYTE *pDst, const BYTE *pSrc, ULONG cbSrc, ULONG cbDst);
ULONG expand_c4_500(BYTE *pDst, const BYTE *pSrc, ULONG cbSrc, ULONG cbDst);
ULONG expand_c4_600(BYTE *pDst, const BYTE *pSrc, ULONG cbSrc, ULONG cbDst);
ULONG expand_c4_700(BYTE *pDst, const BYTE *pSrc, ULONG cbSrc, ULONG cbDst);
ULONG expand_c4_800(BYTE *pDst, const BYTE *pSrc, ULONG cbSrc, ULONG cbDst);
ULONG expand_c1(BYTE *pDst, const BYTE *pSrc, ULONG cbSrc, ULONG cbDst);

// Scanner types 4 and 9: gray.
ULONG expand_m8_500(BYTE *pDst, const BYTE *pSrc, ULONG cbSrc, ULONG cbDst);
ULONG expand_m8_600(BYTE *pDst, const BYTE *pSrc, ULONG cbSrc, ULONG cbDst);
ULONG expand_m8_700(BYTE *pDst, const BYTE *pSrc, ULONG cbSrc, ULONG cbDst);
ULONG expand_m8_800(BYTE *pDst, const BYTE *pSrc, ULONG cbSrc, ULONG cbDst);
ULONG expand_m6(BYTE *pDst, const BYTE *pSrc, ULONG cbSrc, ULONG cbDst);
ULONG expand_m4(BYTE *pDst, const BYTE *pSrc, ULONG cbSrc, ULONG cbDst);
ULONG expand_m4_500(BYTE *pDst, const BYTE *pSrc, ULONG cbSrc, ULONG cbDst);
ULONG expand_m4_600(BYTE *pDst, const BYTE *pSrc, ULONG cbSrc, ULONG cbDst);
ULONG expand_m4_700(BYTE *pDst, const BYTE *pSrc, ULONG cbSrc, ULONG cbDst);
ULONG expand_m4_800(BYTE *pDst, const BYTE *pSrc, ULONG cbSrc, ULONG cbDst);

// Scanner type 1: three bytes a raw pixel, interpolated to 400 dpi first.
// The inner routines write the interpolated line (3m - 2 pixels or values
// for m raw pixels) and return its length in bytes; dst must have room.
ULONG interpolate_c8(const BYTE *pSrc, BYTE *pDst, ULONG cbSrc);
ULONG interpolate_m8(const BYTE *pSrc, BYTE *pDst, ULONG cbSrc);
ULONG cg8400t_c8_100(BYTE *pDst, const BYTE *pSrc, ULONG cbSrc, ULONG cbDst);
ULONG cg8400t_c8_200(BYTE *pDst, const BYTE *pSrc, ULONG cbSrc, ULONG cbDst);
ULONG cg8400t_c8_300(BYTE *pDst, const BYTE *pSrc, ULONG cbSrc, ULONG cbDst);
ULONG cg8400t_c8_400(BYTE *pDst, const BYTE *pSrc, ULONG cbSrc, ULONG cbDst);
ULONG cg8400t_m8_100(BYTE *pDst, const BYTE *pSrc, ULONG cbSrc, ULONG cbDst);
ULONG cg8400t_m8_200(BYTE *pDst, const BYTE *pSrc, ULONG cbSrc, ULONG cbDst);
ULONG cg8400t_m8_300(BYTE *pDst, const BYTE *pSrc, ULONG cbSrc, ULONG cbDst);
ULONG cg8400t_m8_400(BYTE *pDst, const BYTE *pSrc, ULONG cbSrc, ULONG cbDst);
ULONG cg8400t_m1_100(BYTE *pDst, const BYTE *pSrc, ULONG cbSrc, ULONG cbDst);
ULONG cg8400t_m1_200(BYTE *pDst, const BYTE *pSrc, ULONG cbSrc, ULONG cbDst);
ULONG cg8400t_m1_300(BYTE *pDst, const BYTE *pSrc, ULONG cbSrc, ULONG cbDst);
ULONG cg8400t_m1_400(BYTE *pDst, const BYTE *pSrc, ULONG cbSrc, ULONG cbDst);

// The longest raw line the routines take; a longer one is read only up to
// this many bytes (the driver's line length is a 16-bit number).
#define SCN_MAX_LINE 65535u

// Switches the routines' vector and unrolled fast paths on or off and
// returns the previous setting; off, every routine runs its plain scalar
// code. For tests, which compare the two. The switch is atomic and both
// paths give the same bytes, so lines converted while it changes still come
// out right.
bool scn_line_fast_paths(bool enable);

// The routine for a scanner family, scan-mode bit and horizontal
// resolution, or null where no conversion exists (the row stays as it is).
LINEPROC ScnLineProc(BYTE bScannerTypeMustek, USHORT usScanMode, USHORT usHRes);

// The eight-colour table of the colour halftone modes (entries 8 to 15
// black): index = red bit + 2 * green bit + 4 * blue bit.
extern const RGBCOLOR paletteCol1bit[16];

// Turns a data area of S bytes whose first 3S/4 bytes hold packed colour bit
// planes (per eight pixels one byte of red, green and blue bits) into 4-bit
// indices of paletteCol1bit, in place, from the end backwards.
void ConvertDitherColorData(BYTE *pData, ULONG S);
