// spi.h -- the scanner programming interface: the I/O control category and
// functions of a scanner device driver and the packets they exchange.
//
// Every packet is byte-packed and little-endian and travels in the
// parameter area of DosDevIOCtl; the driver writes its reply into the same
// packet. Pointer fields are 32-bit flat addresses of the old system and
// are carried as plain 32-bit words here.
#pragma once

#include "pmtypes.h"

#include <cstddef>

#define IOCTL_SPI 0x8F

// Function numbers within the IOCTL_SPI category, running from 0x00 to 0x07 without gaps.
#define SPI_QUERYSPIINFO 0x00
#define SPI_QUERYDEVINFO 0x01
#define SPI_RESET 0x02
#define SPI_QUERYDEVCAPAS 0x03
#define SPI_QUERYDEVPARAMS 0x04
#define SPI_SETDEVPARAMS 0x05
#define SPI_STARTSCAN 0x06
#define SPI_STOPSCAN 0x07

// Scan-mode bits (DEVCAPAS.usScanMode as a mask, DEVPARAMS.usScanMode as
// one bit).
#define SPIMODE_MONO_TXT 0x0001
#define SPIMODE_COLOR_HT 0x0002
#define SPIMODE_COLOR_TXT 0x0004
#define SPIMODE_MONO_HT 0x0008
#define SPIMODE_GRAY16 0x0010
#define SPIMODE_GRAY64 0x0020
#define SPIMODE_GRAY256 0x0040
// SPIMODE_0080 and SPIMODE_0800 carry only their bit value as a name; with them every bit from
// 0x0001 to 0x0800 has its own constant, one bit per mode.
#define SPIMODE_0080 0x0080
#define SPIMODE_COLOR4K 0x0100
#define SPIMODE_COLOR256K 0x0200
#define SPIMODE_COLOR16M 0x0400
#define SPIMODE_0800 0x0800
// SPIMODE_NONE sits in bit 15, four bits above the highest mode bit 0x0800, so it never coincides
// with a mode bit in the same mask.
#define SPIMODE_NONE 0x8000

#pragma pack(push, 1)

// Header at offset 0 of every request packet; the two single-byte fields put usError at bytes 2
// and 3, which the asserts below pin.
typedef struct _COMMON_PARAM
{
    BYTE bFuncCode;
    BYTE bReserved;
    USHORT usError; // 0 = success, else the driver's status (multiples of 256)
} COMMON_PARAM;

typedef struct _SPIINFO
{
    COMMON_PARAM cp;
    BYTE bSpiMajorVer;
    BYTE bSpiMinorVer;
    BYTE bDrvMajorVer;
    BYTE bDrvMinorVer;
    BYTE bOSId;
    BYTE bRes1;
    // Fixed 80-byte text field; the 10 header and version bytes plus these 80 give the asserted
    // size of 90.
    CHAR szManufactId[80];
} SPIINFO;

// The size 101 is odd only because of pack(1): szInterfaceId starts at 21, right after the byte at
// 20, and with natural alignment the ULONG members would round the struct up to 104.
typedef struct _DEVINFO
{
    COMMON_PARAM cp;
    USHORT usScannerTypeSPI;
    USHORT usIOBase;
    USHORT usIOLength;
    BYTE bIRQLvl;
    BYTE bDMAChan;
    ULONG ulMemMapBase;
    ULONG ulMemMapLength;
    BYTE bScannerTypeMustek;
    CHAR szInterfaceId[80];
} DEVINFO;

typedef struct _DEVCAPAS
{
    COMMON_PARAM cp;
    USHORT usScanMode;
    USHORT usScanWidthMM;
    USHORT usScanLengthMM;
    USHORT usMinHRes;
    USHORT usMaxHRes;
    USHORT usStepHRes;
    USHORT usMinVRes;
    USHORT usMaxVRes;
    USHORT usStepVRes;
    USHORT usDitherMatrix;
    USHORT usDitherPattern;
    BYTE bNumPrimColours;
    BYTE bBitsPerPlane;
    BYTE bNumPlanes;
    BYTE bPlaneOrder;
    BYTE bDataOrder;
    BYTE bCmdMode;
    USHORT usContrastLvl;
    USHORT usBrightnessLvl;
    USHORT usHueVal;
    USHORT usGammaCorr;
    ULONG ulAttrib;
} DEVCAPAS;

// The union u is four bytes wide because of pbDithPat, so bCurrColour sits at 20 even when only
// cBytesPerLine is used; both members start at 16, and in the little-endian layout cBytesPerLine
// shares the low two bytes of pbDithPat, so writing one changes the other.
typedef struct _DEVPARAMS
{
    COMMON_PARAM cp;
    USHORT usScanMode;
    USHORT usHRes;
    USHORT usVRes;
    USHORT usTimeOut;
    SHORT sDitherMatrix;
    SHORT sDitherPattern;
    union
    {
        USHORT cBytesPerLine;
        ULONG pbDithPat; // 32-bit address; never set by the module
    } u;
    BYTE bCurrColour;
    BYTE bBitsPerPlane;
    BYTE bPlanes;
    BYTE bPlaneOrder;
    BYTE bDataOrder;
    BYTE bCmdMode;
    SHORT sContrast;
    SHORT sBrightness;
    SHORT sHue;
    SHORT sGammaCorrection;
} DEVPARAMS;

// One buffer entry of 14 bytes; with natural alignment pbBufAddr would move from 6 to 8 and the
// entry would grow to 16, so an array of usNumBufs entries (3 entries span 42 bytes) would no
// longer match.
typedef struct _BUFDESCR
{
    ULONG ulBufSize;
    USHORT usNumLines;
    ULONG pbBufAddr; // 32-bit address
    USHORT usEMSHandleNum;
    USHORT usEMSPageNum;
} BUFDESCR;

// 26 bytes with pBufDescr at 22, an offset not divisible by four that only pack(1) allows; the
// line counters are USHORTs, so each count in one packet stays within 0 to 65535.
typedef struct _STARTSCAN
{
    COMMON_PARAM cp;
    USHORT usScanCtrl;
    USHORT usBytesPerLine;
    USHORT usNumLinesTotal;
    USHORT usNumLinesXferred;
    USHORT usNumLinesProcessed;
    USHORT usCurrentBuf;
    USHORT usCurrentLine;
    USHORT usStatus;
    USHORT usNumBufs;
    ULONG pBufDescr; // 32-bit address of BUFDESCR[usNumBufs]; never set by the module
} STARTSCAN;

#pragma pack(pop)

typedef SPIINFO *PSPIINFO;
typedef DEVINFO *PDEVINFO;
typedef DEVCAPAS *PDEVCAPAS;
typedef DEVPARAMS *PDEVPARAMS;
typedef STARTSCAN *PSTARTSCAN;

static_assert(sizeof(COMMON_PARAM) == 4);
static_assert(offsetof(COMMON_PARAM, usError) == 2);

static_assert(sizeof(SPIINFO) == 90);
static_assert(offsetof(SPIINFO, bSpiMajorVer) == 4);
static_assert(offsetof(SPIINFO, bSpiMinorVer) == 5);
static_assert(offsetof(SPIINFO, bDrvMajorVer) == 6);
static_assert(offsetof(SPIINFO, bDrvMinorVer) == 7);
static_assert(offsetof(SPIINFO, bOSId) == 8);
static_assert(offsetof(SPIINFO, bRes1) == 9);
static_assert(offsetof(SPIINFO, szManufactId) == 10);

static_assert(sizeof(DEVINFO) == 101);
static_assert(offsetof(DEVINFO, usScannerTypeSPI) == 4);
static_assert(offsetof(DEVINFO, usIOBase) == 6);
static_assert(offsetof(DEVINFO, usIOLength) == 8);
static_assert(offsetof(DEVINFO, bIRQLvl) == 10);
static_assert(offsetof(DEVINFO, bDMAChan) == 11);
static_assert(offsetof(DEVINFO, ulMemMapBase) == 12);
static_assert(offsetof(DEVINFO, ulMemMapLength) == 16);
static_assert(offsetof(DEVINFO, bScannerTypeMustek) == 20);
static_assert(offsetof(DEVINFO, szInterfaceId) == 21);

static_assert(sizeof(DEVCAPAS) == 44);
static_assert(offsetof(DEVCAPAS, usScanMode) == 4);
static_assert(offsetof(DEVCAPAS, usScanWidthMM) == 6);
static_assert(offsetof(DEVCAPAS, usScanLengthMM) == 8);
static_assert(offsetof(DEVCAPAS, usMinHRes) == 10);
static_assert(offsetof(DEVCAPAS, usMaxHRes) == 12);
static_assert(offsetof(DEVCAPAS, usStepHRes) == 14);
static_assert(offsetof(DEVCAPAS, usMinVRes) == 16);
static_assert(offsetof(DEVCAPAS, usMaxVRes) == 18);
static_assert(offsetof(DEVCAPAS, usStepVRes) == 20);
static_assert(offsetof(DEVCAPAS, usDitherMatrix) == 22);
static_assert(offsetof(DEVCAPAS, usDitherPattern) == 24);
static_assert(offsetof(DEVCAPAS, bNumPrimColours) == 26);
static_assert(offsetof(DEVCAPAS, bBitsPerPlane) == 27);
static_assert(offsetof(DEVCAPAS, bNumPlanes) == 28);
static_assert(offsetof(DEVCAPAS, bPlaneOrder) == 29);
static_assert(offsetof(DEVCAPAS, bDataOrder) == 30);
static_assert(offsetof(DEVCAPAS, bCmdMode) == 31);
static_assert(offsetof(DEVCAPAS, usContrastLvl) == 32);
static_assert(offsetof(DEVCAPAS, usBrightnessLvl) == 34);
static_assert(offsetof(DEVCAPAS, usHueVal) == 36);
static_assert(offsetof(DEVCAPAS, usGammaCorr) == 38);
static_assert(offsetof(DEVCAPAS, ulAttrib) == 40);

static_assert(sizeof(DEVPARAMS) == 34);
static_assert(offsetof(DEVPARAMS, usScanMode) == 4);
static_assert(offsetof(DEVPARAMS, usHRes) == 6);
static_assert(offsetof(DEVPARAMS, usVRes) == 8);
static_assert(offsetof(DEVPARAMS, usTimeOut) == 10);
static_assert(offsetof(DEVPARAMS, sDitherMatrix) == 12);
static_assert(offsetof(DEVPARAMS, sDitherPattern) == 14);
static_assert(offsetof(DEVPARAMS, u) == 16);
static_assert(offsetof(DEVPARAMS, u.cBytesPerLine) == 16);
static_assert(offsetof(DEVPARAMS, u.pbDithPat) == 16);
static_assert(offsetof(DEVPARAMS, bCurrColour) == 20);
static_assert(offsetof(DEVPARAMS, bBitsPerPlane) == 21);
static_assert(offsetof(DEVPARAMS, bPlanes) == 22);
static_assert(offsetof(DEVPARAMS, bPlaneOrder) == 23);
static_assert(offsetof(DEVPARAMS, bDataOrder) == 24);
static_assert(offsetof(DEVPARAMS, bCmdMode) == 25);
static_assert(offsetof(DEVPARAMS, sContrast) == 26);
static_assert(offsetof(DEVPARAMS, sBrightness) == 28);
static_assert(offsetof(DEVPARAMS, sHue) == 30);
static_assert(offsetof(DEVPARAMS, sGammaCorrection) == 32);

static_assert(sizeof(BUFDESCR) == 14);
static_assert(offsetof(BUFDESCR, usNumLines) == 4);
static_assert(offsetof(BUFDESCR, pbBufAddr) == 6);
static_assert(offsetof(BUFDESCR, usEMSHandleNum) == 10);
static_assert(offsetof(BUFDESCR, usEMSPageNum) == 12);

static_assert(sizeof(STARTSCAN) == 26);
static_assert(offsetof(STARTSCAN, usScanCtrl) == 4);
static_assert(offsetof(STARTSCAN, usBytesPerLine) == 6);
static_assert(offsetof(STARTSCAN, usNumLinesTotal) == 8);
static_assert(offsetof(STARTSCAN, usNumLinesXferred) == 10);
static_assert(offsetof(STARTSCAN, usNumLinesProcessed) == 12);
static_assert(offsetof(STARTSCAN, usCurrentBuf) == 14);
static_assert(offsetof(STARTSCAN, usCurrentLine) == 16);
static_assert(offsetof(STARTSCAN, usStatus) == 18);
static_assert(offsetof(STARTSCAN, usNumBufs) == 20);
static_assert(offsetof(STARTSCAN, pBufDescr) == 22);

// The packets are copied as bytes between module and driver; this machine
// must store them in the packets' own byte order.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "packets are little-endian");
