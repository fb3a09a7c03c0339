// pmtypes.h -- the basic types of the platform interfaces. The integer
// widths are exact; the same typedefs appear in <pyx/pyx.h>, which C++
// accepts as long as they are identical.
#pragma once

#include <cstddef>
#include <cstdint>

typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef uint8_t BYTE;
typedef uint32_t BOOL;
typedef char CHAR;
typedef unsigned char UCHAR;
typedef void VOID;
typedef void *PVOID;
typedef char *PSZ;
typedef const char *PCSZ;
typedef BYTE *PBYTE;
typedef ULONG *PULONG;
typedef LONG *PLONG;
typedef USHORT *PUSHORT;
typedef ULONG APIRET;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#define NO_ERROR 0

// Handles are 32-bit values handed out from tables, never raw pointers, so
// that a stale handle can be recognised and refused.
typedef ULONG LHANDLE;
typedef LHANDLE HAB;
typedef LHANDLE HMQ;
typedef LHANDLE HWND;
typedef LHANDLE HPS;
typedef LHANDLE HDC;
typedef LHANDLE HBITMAP;
typedef LHANDLE HPOINTER;
typedef LHANDLE HMODULE;
typedef LHANDLE HFILE;
typedef LHANDLE HAPP;
typedef LHANDLE HINI;
typedef HFILE *PHFILE;

#define NULLHANDLE ((LHANDLE)0)

// Coordinates: the desktop's origin is its bottom-left corner, y grows up.
// <pyx/pyx.h> defines the same point under the same guard.
#ifndef ZEV_POINTL_DEFINED
#define ZEV_POINTL_DEFINED
typedef struct _POINTL {
    LONG x;
    LONG y;
} POINTL;
#endif
typedef POINTL *PPOINTL;

// xRight and yTop are exclusive.
typedef struct _RECTL {
    LONG xLeft;
    LONG yBottom;
    LONG xRight;
    LONG yTop;
} RECTL;
typedef RECTL *PRECTL;

typedef struct _SIZEL {
    LONG cx;
    LONG cy;
} SIZEL;
typedef SIZEL *PSIZEL;
