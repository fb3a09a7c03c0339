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
