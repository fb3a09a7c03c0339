// pyx.h -- the image library's public interface.
//
// Every picture is one image object: a fixed 3132-byte header followed by the
// pixel rows in a single heap block, reached through the opaque handle
// HIMAGE. Every function returns a result code (0 for success, PYXERR_*
// otherwise); a function that makes an image stores null in the caller's
// handle first and leaves it null on any failure or cancel. Long operations
// report to an optional progress monitor (PRGMON) and stop when it asks.
//
// Integer widths are exact: LONG is 32-bit signed, ULONG 32-bit unsigned,
// USHORT 16-bit, BYTE 8-bit. The header uses standard headers only.
#ifndef PYX_PYX_H
#define PYX_PYX_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// ---------------------------------------------------------------------------
// Basic types (identical typedefs appear in the platform headers; C and C++
// both accept a repeated identical typedef).

typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef uint8_t BYTE;
typedef uint32_t BOOL;

// Handle of an image object; null means "no image".
typedef void *HIMAGE;

// ---------------------------------------------------------------------------
// Result codes.

#define PYXERR_FILE 0x1003     // a file cannot be opened
#define PYXERR_NOMEM 0x1008    // memory cannot be allocated
#define PYXERR_TYPE 0x100B     // not available for this pixel format or image type
#define PYXERR_PARAM 0x1010    // invalid argument
#define PYXERR_FORMAT 0x1011   // the file is not a colour-map file
#define PYXERR_CANCEL 0x1013   // cancelled through the progress monitor
#define PYXERR_RANGE 0x1014    // coordinate or area outside the image
#define PYXERR_MISMATCH 0x1016 // two images differ in pixel format or image type
#define PYXERR_NOALPHA 0x1017  // the image has no alpha plane

// ---------------------------------------------------------------------------
// Image types (PYXIMAGE.imagetype).

#define PYX_IMAGETYPE_BILEVEL 1
#define PYX_IMAGETYPE_GRAY 2
#define PYX_IMAGETYPE_PALETTE 3
#define PYX_IMAGETYPE_TRUECOLOR 4

// Attribute codes of PyxGetImageAttr / PyxSetImageAttr.
#define PYXATTR_XRES 1
#define PYXATTR_YRES 2
#define PYXATTR_CX 3
#define PYXATTR_CY 4
#define PYXATTR_BITSPERPIXEL 5
#define PYXATTR_BYTESPERLINE 6
#define PYXATTR_IMAGETYPE 7
#define PYXATTR_FILETYPE 8
#define PYXATTR_COMPRESSION 9
#define PYXATTR_USERVALUE 10
#define PYXATTR_MEMSIZE 11
#define PYXATTR_USERVALUE2 30

// Row formats of PyxGetImageBits.
#define PYXBITS_RAW 0
#define PYXBITS_GRAY 1
#define PYXBITS_RGB 2

// ---------------------------------------------------------------------------
// Colours.

#pragma pack(push, 1)
typedef struct _RGBCOLOR {
    BYTE blue;
    BYTE green;
    BYTE red;
} RGBCOLOR;
#pragma pack(pop)

typedef RGBCOLOR *COLORMAP;

// ---------------------------------------------------------------------------
// The image record. This is also the layout of a memory image: all integers
// are 32-bit little-endian, the header is 3132 bytes and the pixel rows
// follow it at once. `alpha` is a 32-bit word that is non-zero when the image
// owns an alpha plane; the real handle of that plane is kept by the library
// outside the record (a 64-bit pointer does not fit the word).

#define PYX_HEADER_SIZE 3132

typedef struct _PYXIMAGE {
    LONG bitsperpixel; // 1, 4, 8 or 24
    LONG cx;           // width in pixels
    LONG cy;           // height in rows
    LONG compression;
    LONG bytesperline; // ((cx * bitsperpixel + 31) / 32) * 4
    LONG xres;
    LONG yres;
    LONG uservalue;
    LONG imagetype; // 1 bi-level, 2 gray, 3 palette, 4 true colour
    LONG filetype;
    LONG memsize;  // 3132 + datasize
    LONG datasize; // bytesperline * cy
    RGBCOLOR colormap[256];
    BYTE graymap[256];
    BYTE reserved[2056];
    ULONG alpha; // non-zero: an alpha plane belongs to the image
    // pixel data follows
} PYXIMAGE;

// Description record filled by PyxGetImageInfo.
typedef struct _IMAGEINFO {
    LONG bitsperpixel;
    LONG bytesperline;
    LONG cx;
    LONG cy;
    LONG xres;
    LONG yres;
    LONG compression;
    LONG filetype;
    LONG imagetype;
    LONG imagesize; // bytesperline * cy
} IMAGEINFO;

// ---------------------------------------------------------------------------
// Progress monitor. After each unit of work an operation sets `current` and
// `total` and calls `watch`; a non-zero answer cancels (PYXERR_CANCEL). At
// the end, whatever the outcome, it sets both to 0 and calls `watch` once
// more, ignoring the answer. `handler` and `usrdata` belong to the caller.

typedef struct _PRGMON PRGMON;
struct _PRGMON {
    LONG (*watch)(PRGMON *pMon);
    void *handler;
    void *usrdata;
    ULONG current;
    ULONG total;
};

// ---------------------------------------------------------------------------
// Memory. All of the library's memory goes through these; a buffer that a
// library function hands to its caller is released with _freemem.

void *_allocmem(size_t size);
void *_reallocmem(void *block, size_t size);
void _freemem(void *block);

// ---------------------------------------------------------------------------
// Image object.

LONG PyxCreateImage(HIMAGE *phImage, LONG cx, LONG cy, LONG bitsperpixel, LONG xres, LONG yres,
                    LONG imagetype);
LONG PyxDeleteImage(HIMAGE hImage);
LONG PyxGetImageInfo(HIMAGE hImage, IMAGEINFO *pInfo);
LONG PyxGetImageAttr(HIMAGE hImage, LONG code, ...);  // then LONG *pValue
LONG PyxSetImageAttr(HIMAGE hImage, LONG code, ...);  // then LONG value
BYTE *PyxGetImageDataAddr(HIMAGE hImage, LONG y);
LONG PyxSetImageBits(HIMAGE hImage, LONG first, LONG count, const void *pSrc);
LONG PyxGetImageBits(HIMAGE hImage, LONG first, LONG count, void *pDst, LONG format);
LONG PyxGetImagePixel(HIMAGE hImage, LONG x, LONG y, LONG *pIndex, RGBCOLOR *pColor);
LONG PyxSetImagePixel(HIMAGE hImage, LONG x, LONG y, LONG index, const RGBCOLOR *pColor);
LONG PyxGetColormapEntries(HIMAGE hImage, LONG first, LONG count, RGBCOLOR *pColors);
LONG PyxSetColormapEntries(HIMAGE hImage, LONG first, LONG count, const RGBCOLOR *pColors);
LONG PyxCopyImage(HIMAGE hSrc, HIMAGE *phDst);

// Alpha plane.
BYTE *PyxGetImageAlphaAddr(HIMAGE hImage, LONG y);
LONG PyxGetImageAlpha(HIMAGE hImage, HIMAGE *phAlpha);
LONG PyxDeleteImageAlpha(HIMAGE hImage);
LONG PyxSetImageAlpha(HIMAGE hImage, HIMAGE hAlpha);

// Memory images: the record (memsize bytes) followed by the alpha record, if
// any. The size of a memory image is attribute PYXATTR_MEMSIZE.
LONG PyxCopyImageToMemory(HIMAGE hImage, void *pDst);
LONG PyxGetMemoryImageInfo(const void *pMem, IMAGEINFO *pInfo);
LONG PyxCopyImageFromMemory(HIMAGE *phImage, const void *pMem);
// As PyxCopyImageFromMemory for a block of known length (a file's contents,
// a buffer from another program): nothing at or past pMem + cbMem is read.
LONG PyxCopyImageFromMemoryN(HIMAGE *phImage, const void *pMem, size_t cbMem);

// Packed 4:1:1 video (8 bytes for 4 pixels) to three-byte pixels.
LONG PyxConvertYUV411ToRGB(const void *pSrc, LONG count, void *pDst);

// The library keeps no error state; always 0.
LONG PyxError(LONG code);

// ---------------------------------------------------------------------------
// Flips (in place).

LONG PyxFlipImageHorizontal(PRGMON *pMon, HIMAGE hImage);
LONG PyxFlipImageVertical(PRGMON *pMon, HIMAGE hImage);

// ---------------------------------------------------------------------------
// Colour maps, colour hash and colour models.

// Luminance tables: the gray level of a true-colour pixel is
// (lut_gr[red] + lut_gg[green] + lut_gb[blue]) >> 8 (white 255, black 0).
extern const LONG lut_gr[256];
extern const LONG lut_gg[256];
extern const LONG lut_gb[256];

// Squares (i - 255)^2 for i = 0..510; index through _sqr_table + 255 with a
// difference from -255 to 255.
extern const LONG _sqr_table[511];

// Hue 0-359 degrees, saturation and brightness 0-100 percent.
#pragma pack(push, 1)
typedef struct _HSBCOLOR {
    USHORT hue;
    BYTE saturation;
    BYTE brightness;
} HSBCOLOR;
#pragma pack(pop)

// Colour hash: chained buckets of 24-bit colours (key = blue + green * 256 +
// red * 65536, bucket = key % COLORHASH_BUCKETS). Entries live in one array
// that grows by COLORHASH_CHUNK entries and are addressed by index, so
// indices stay valid when it grows; -1 ends a chain or marks an empty bucket.
#define COLORHASH_BUCKETS 20023
#define COLORHASH_CHUNK 25000
#define COLORHASH_KEY(blue, green, red) ((LONG)(blue) + (LONG)(green) * 256 + (LONG)(red) * 65536)
#define COLORHASH_BUCKET(key) ((LONG)(key) % COLORHASH_BUCKETS)

typedef struct _COLORHASHENTRY {
    LONG key;
    LONG value;
    LONG next; // index of the next entry of the same bucket, or -1
} COLORHASHENTRY;

typedef struct _COLORHASH {
    LONG reserved;           // always 0
    LONG ncolors;            // entries added
    LONG nused;              // entries in use = index of the next free entry
    LONG nchunkused;         // entries used in the newest chunk
    LONG nchunks;            // chunks of COLORHASH_CHUNK entries allocated
    LONG *buckets;           // COLORHASH_BUCKETS entry indices
    COLORHASHENTRY *entries; // nchunks * COLORHASH_CHUNK entries
} COLORHASH;

LONG PyxSetColormap(HIMAGE hImage, LONG redLevels, LONG greenLevels, LONG blueLevels);
// Index of the nearest entry (least squared distance, lowest index on ties);
// not a result code. A count of zero or less gives 0.
LONG PyxGetNearestColor(const RGBCOLOR *pColor, const RGBCOLOR *pColors, LONG count);

LONG PyxConvertHsbToRgb(const HSBCOLOR *pSrc, RGBCOLOR *pDst, LONG count);
LONG PyxConvertRgbToHsb(const RGBCOLOR *pSrc, HSBCOLOR *pDst, LONG count);

LONG PyxAllocColorHash(COLORHASH **ppHash);
LONG PyxLookupColor(const COLORHASH *pHash, LONG key, LONG bucket, LONG *pValue);
// 0, or -1 (not a result code) when the entry array cannot grow.
LONG PyxAddToColorHash(COLORHASH *pHash, LONG key, LONG bucket, LONG value);
LONG PyxDeleteColorHash(COLORHASH *pHash);
LONG PyxCreateColorHash(PRGMON *pMon, HIMAGE hImage, COLORHASH **ppHash, LONG *pColors);

// Colour-map files: magic 0x0983, 16-bit count, then blue, green, red, 0 per
// entry, little-endian. The array of PyxLoadColorMap is released with
// _freemem.
#define PYX_COLORMAP_MAGIC 0x0983
LONG PyxSaveColorMap(const char *pszFile, LONG count, const RGBCOLOR *pColors);
LONG PyxLoadColorMap(const char *pszFile, LONG *pCount, RGBCOLOR **ppColors);

// Conversions; cx or cy 0 keeps the source's width or height.
LONG PyxConvertToGrayscale(PRGMON *pMon, HIMAGE hSrc, HIMAGE *phDst, LONG cx, LONG cy, LONG levels);
LONG PyxConvertToRgb(PRGMON *pMon, HIMAGE hSrc, HIMAGE *phDst, LONG cx, LONG cy);
// Channel 0 red, 1 green, 2 blue; any other gives an all-zero image.
LONG PyxExtractChannel(PRGMON *pMon, HIMAGE hSrc, HIMAGE *phDst, LONG channel);
LONG PyxInvertImage(PRGMON *pMon, HIMAGE hImage);

// ---------------------------------------------------------------------------
// Scaling and resampling. Positions are 20.12 fixed point.

typedef struct _SCALETABLES {
    LONG srcwidth;
    LONG srcheight;
    LONG dstwidth;
    LONG dstheight;
    LONG *x0;      // dstwidth source columns
    LONG *x1;      // dstwidth source columns
    LONG *xweight; // dstwidth weights of x1, 0-4095
    LONG *y0;      // dstheight source rows
    LONG *y1;      // dstheight source rows
    LONG *yweight; // dstheight weights of y1, 0-4095
    BYTE *row0;    // 4 * srcwidth bytes
    BYTE *row1;    // 4 * srcwidth bytes
} SCALETABLES;

LONG PyxScaleImage(PRGMON *pMon, HIMAGE hSrc, HIMAGE *phDst, LONG cx, LONG cy);
LONG PyxCreateScalingTables(LONG srcwidth, LONG srcheight, LONG dstwidth, LONG dstheight,
                            SCALETABLES *pTables);
LONG PyxGetScaledImageBits(HIMAGE hSrc, SCALETABLES *pTables, LONG row, LONG count, void *pDst,
                           LONG format);
LONG PyxDeleteScalingTables(SCALETABLES *pTables);
LONG PyxResampleImage(PRGMON *pMon, HIMAGE hSrc, HIMAGE *phDst, LONG cx, LONG cy);

// ---------------------------------------------------------------------------
// Drawing: rectangles and brushes.

// Columns left to right - 1 and rows top to bottom - 1; empty when
// left >= right or top >= bottom.
typedef struct _PYXRECT {
    LONG left;
    LONG right;
    LONG top;
    LONG bottom;
} PYXRECT;

// A rectangular mask of weights 0 to 255 centred on a point: a cell of weight
// 0 leaves its pixel alone, 255 puts the brush value or colour exactly.
// blendtab[w] (null for weights absent from the mask) points at the entry for
// d = 0 of 511 values for d = -255 to 255: w * d / 255, rounded away from 0.
typedef struct _PYXBRUSH {
    LONG cx;          // mask width in pixels
    LONG cy;          // mask height in rows
    LONG **weights;   // cy rows of cx weights, row 0 first
    LONG **blendtab;  // 256 blend tables, one per weight
    LONG value;       // drawn into images of up to 8 bits
    RGBCOLOR color;   // drawn into 24-bit images
} PYXBRUSH;

LONG PyxCreateBrush(PYXBRUSH **ppBrush, LONG cx, LONG cy, const LONG *pWeights);
LONG PyxSetBrushColor(PYXBRUSH *pBrush, LONG value, const RGBCOLOR *pColor);
LONG PyxDeleteBrush(PYXBRUSH *pBrush);

LONG PyxEmptyRect(PYXRECT *pRect);
LONG PyxOffsetRect(PYXRECT *pRect, LONG dx, LONG dy);
LONG PyxInflateRect(PYXRECT *pRect, LONG dx, LONG dy);
LONG PyxIsRectEmpty(const PYXRECT *pRect); // 1 or 0, not a result code
LONG PyxIntersectRect(PYXRECT *pOut, const PYXRECT *pA, const PYXRECT *pB);

// Painting with a brush. In the operations on two images the first is changed
// and the second only read; both have the same pixel format (else
// PYXERR_MISMATCH), and for PyxContrastRect and PyxBrightenRect the second is
// at least as large as the first.
LONG PyxDrawLine(HIMAGE hImage, LONG x1, LONG y1, LONG x2, LONG y2, const PYXBRUSH *pBrush);
LONG PyxCopyPixels(HIMAGE hDst, HIMAGE hSrc, LONG xDst, LONG yDst, LONG xSrc, LONG ySrc,
                   const PYXBRUSH *pBrush);
LONG PyxContrastRect(HIMAGE hDst, HIMAGE hSrc, LONG x, LONG y, LONG amount,
                     const PYXBRUSH *pBrush);
LONG PyxBrightenRect(HIMAGE hDst, HIMAGE hSrc, LONG x, LONG y, LONG amount,
                     const PYXBRUSH *pBrush);
LONG PyxSwapColors(HIMAGE hImage, LONG x, LONG y, const PYXBRUSH *pBrush, LONG newValue,
                   LONG oldValue, const RGBCOLOR *pNewColor, const RGBCOLOR *pOldColor);
// Fills hDst with the part of hSrc at (x, y) that has hDst's size.
LONG PyxCopyImageRect(HIMAGE hDst, HIMAGE hSrc, LONG x, LONG y);

// ---------------------------------------------------------------------------
// Fills.

#ifndef ZEV_POINTL_DEFINED
#define ZEV_POINTL_DEFINED
typedef struct _POINTL {
    LONG x;
    LONG y;
} POINTL;
#endif

// Paints the 4-connected region around the seed (x, y) whose pixels match the
// seed pixel (8-bit gray within tolRed, 24 bit within each tolerance, other
// formats exactly) with `value`, or *pColor in 24-bit images. A seed outside
// the image gives PYXERR_RANGE.
LONG PyxFloodFill(PRGMON *pMon, HIMAGE hImage, LONG x, LONG y, LONG tolRed, LONG tolGreen,
                  LONG tolBlue, LONG value, const RGBCOLOR *pColor);
// Dithered gradient over the whole image; pLine holds x1, y1, x2, y2, pGray
// two gray levels (8-bit images), pColors two colours (24-bit images).
LONG PyxLinearGradient(HIMAGE hImage, const LONG *pLine, const LONG *pGray,
                       const RGBCOLOR *pColors);
// Linear shading between (x1, y1), which gets value1/*pColor1, and (x2, y2),
// which gets value2/*pColor2; mode must be 0.
LONG PyxGradientFill(PRGMON *pMon, HIMAGE hImage, LONG x1, LONG y1, LONG x2, LONG y2, LONG mode,
                     LONG value2, const RGBCOLOR *pColor2, LONG value1, const RGBCOLOR *pColor1);
// Sets every pixel under a non-zero byte of the 8-bit mask, laid with its top
// left pixel at (x, y).
LONG PyxMaskFill(PRGMON *pMon, HIMAGE hImage, HIMAGE hMask, LONG x, LONG y, LONG value,
                 const RGBCOLOR *pColor);
// Sets the inside (even-odd rule) and the outline of a closed polygon to 255
// in an 8-bit image; prints one line per span to standard output. 1 for
// fewer than three vertices.
LONG PyxFillPolygon(HIMAGE hImage, LONG count, const POINTL *pPoints);

// ---------------------------------------------------------------------------
// Contours.

// One vertex of a contour's closed polygon (the first vertex is repeated at
// the end of the list).
typedef struct _PYXCONTOURPT PYXCONTOURPT;
struct _PYXCONTOURPT {
    LONG x;    // column
    LONG y;    // row
    ULONG code; // 0 in a returned list
    PYXCONTOURPT *next;
};

typedef struct _PYXCONTOUR PYXCONTOUR;
struct _PYXCONTOUR {
    LONG count;          // contours in the whole list; first record only, else 0
    LONG points;         // vertices in this contour's list
    PYXCONTOURPT *first; // the first vertex
    ULONG reserved;      // always 0
    PYXCONTOUR *next;    // the next contour, or null
};

// Outlines of the objects (non-zero pixels) of an 8-bit mask as polygons whose
// edges are digital straight lines; outlines of fewer than 24 steps are
// dropped. maxCount 0: no limit. *ppList is null when nothing was kept.
LONG PyxExtractContours(HIMAGE hImage, PYXCONTOUR **ppList, LONG maxCount);
LONG PyxDeleteContourList(PYXCONTOUR *pList);

// ---------------------------------------------------------------------------
// Average colour under a brush centred on (x, y): 8-bit gray and true-colour
// images; cells of weight 0 are not counted.

LONG PyxGetAverageColor(HIMAGE hImage, LONG x, LONG y, const PYXBRUSH *pBrush, RGBCOLOR *pColor);
// Colour reduction: dithering and bi-level conversion, colour histograms and
// palette choice, palette images, compatible images.

// PyxConvertToMonochrome methods, and the variants of each.
#define PYXMONO_THRESHOLD 1
#define PYXMONO_ORDERED 2 // variants 1-4: 2x2, 4x4, 8x8, 16x16; 12-14: clustered 4x4, 8x8, 16x16
#define PYXMONO_DIFFUSION 3 // variants 1 Floyd-Steinberg, 2 Stucki, 3 Jarvis-Judice-Ninke

// Level, damping and noise are percentages (0-100); cx or cy 0 keeps the
// source's width or height. Noise draws from the C run-time's rand().
LONG PyxConvertToMonochrome(PRGMON *pMon, HIMAGE hSrc, HIMAGE *phDst, LONG cx, LONG cy, LONG method,
                            LONG level, LONG variant, LONG damping, LONG noise);
// Ordered dithering onto the 6 x 6 x 6 colour cube (index r * 36 + g * 6 + b).
LONG PyxDitherRgb(PRGMON *pMon, HIMAGE hSrc, HIMAGE *phDst);
LONG PyxDitherRgbRect(HIMAGE hSrc, HIMAGE hDst, LONG x, LONG y, LONG cx, LONG cy);

// 3-D colour histogram: PYX_HIST3D_CELLS counts on a 5-6-5-bit grid (cell
// (red >> 3) * 2048 + (green >> 2) * 32 + (blue >> 3)) and one spare word.
#define PYX_HIST3D_CELLS 65536
#define PYX_HIST3D_CELL(red, green, blue) (((red) >> 3) * 2048 + ((green) >> 2) * 32 + ((blue) >> 3))

typedef struct _COLORBOX {
    LONG rmin, rmax; // red index range, inclusive (0-31)
    LONG gmin, gmax; // green (0-63)
    LONG bmin, bmax; // blue (0-31)
    LONG ncells;     // non-empty histogram cells inside
} COLORBOX;

// One colour-map index of a 1-D histogram. Sorted by count, largest first;
// `position` of the entry at place k is the sorted place of index k.
typedef struct _COLORHISTENTRY {
    RGBCOLOR color;
    LONG count;
    LONG index;
    LONG position;
} COLORHISTENTRY;

LONG PyxCreateColorHist3D(HIMAGE hImage, ULONG **ppHist);
LONG PyxDeleteColorHist3D(ULONG *pHist);
// *pCount: colours wanted (1-256) on entry, colours made on return. The
// histogram's counts are used up.
LONG PyxComputePalette(ULONG *pHist, LONG *pCount, RGBCOLOR *pColors);
LONG PyxCreateColorHist(HIMAGE hImage, COLORHISTENTRY **ppHist, LONG *pCount);
LONG PyxDeleteColorHist(COLORHISTENTRY *pHist);

// PyxConvertToPalette modes, and the palette argument (palspec) of each.
#define PYXPAL_BLANK 1
#define PYXPAL_ORDERED 2   // palspec: red, green, blue level counts in bits 16-23, 8-15, 0-7
#define PYXPAL_DIFFUSION 3 // palspec: one of the palettes below, or the caller's colours
#define PYXPAL_PRIMARIES 0x020202
#define PYXPAL_CUBE884 0x080804
#define PYXPAL_CUBE676 0x060706
#define PYXPAL_CUBE595 0x050905
#define PYXPAL_CUBE666 0x060606
#define PYXPAL_OPTIMAL 0x2000000

LONG PyxCopyToPalette(PRGMON *pMon, HIMAGE *phDst, HIMAGE hSrc);
LONG PyxConvertToPalette(PRGMON *pMon, HIMAGE hSrc, HIMAGE *phDst, LONG cx, LONG cy, LONG mode,
                         LONG unused, LONG palspec, LONG count, const RGBCOLOR *pColors);

// A copy of hSrc in hModel's pixel format and image type, cx x cy pixels.
LONG PyxCreateCompatibleImage(PRGMON *pMon, HIMAGE hModel, HIMAGE hSrc, HIMAGE *phDst, LONG cx,
                              LONG cy);

// Rotation and cropping. Angles are tenths of a degree (3600 a full turn);
// 900, 1800 and 2700 take exact paths. Rectangles are x, y, cx, cy.

LONG PyxRotateImage(PRGMON *pMon, HIMAGE hSrc, HIMAGE *phDst, LONG angle,
                    const RGBCOLOR *pBackground);
// As PyxRotateImage with cosine and sine (in 1/10000) given by the caller.
LONG PyxRotateImmediate(PRGMON *pMon, HIMAGE hSrc, HIMAGE *phDst, LONG angle, LONG cosine,
                        LONG sine, const RGBCOLOR *pBackground);
LONG PyxCopySubImage(HIMAGE hSrc, HIMAGE *phDst, LONG x, LONG y, LONG cx, LONG cy);
LONG PyxFillSubImage(PRGMON *pMon, HIMAGE hImage, LONG x, LONG y, LONG cx, LONG cy, LONG value,
                     const RGBCOLOR *pColor);

// ---------------------------------------------------------------------------
// Convolution, noise and arithmetic (in place; 8-bit gray and 24-bit).

// Square kernel of odd `size`, `size` x `size` weights row by row; each
// result is offset + sum(weight * v) / divisor, limited to 0..255.
LONG PyxConvolImage(PRGMON *pMon, HIMAGE hImage, LONG size, const LONG *pKernel, LONG divisor,
                    LONG offset);
// Median of the size x size window, stored where it differs from the pixel by
// at least threshold percent of 255 (0: plain median).
LONG PyxFilterImage(PRGMON *pMon, HIMAGE hImage, LONG size, LONG threshold);
// Adaptive smoothing by the local standard deviation; 8 bits per pixel.
LONG PyxSigmaFilter8G(PRGMON *pMon, HIMAGE hImage, LONG size);
LONG PyxAddNoise(PRGMON *pMon, HIMAGE hImage, LONG strength);
// hDst = min(255, hDst + hSrc) byte by byte; hSrc at least as large as hDst.
LONG PyxAddImage(PRGMON *pMon, HIMAGE hDst, HIMAGE hSrc);

// The library's pseudo-random generator: one state for the whole process,
// 1 at load. PyxRand: state = state * 1103515245 + 12345, returns bits 16-30.
void PyxSrand(ULONG seed);
LONG PyxRand(void);

// ---------------------------------------------------------------------------
// Effect filters and merging.

LONG PyxFilterWaterDrop(PRGMON *pMon, HIMAGE hSrc, HIMAGE *phDst);
LONG PyxFilterImageHS(PRGMON *pMon, HIMAGE hImage, LONG hueShift, LONG satChange);
LONG PyxFilterImageBC(PRGMON *pMon, HIMAGE hImage, LONG brightAdj, LONG contrastAdj);
LONG PyxMosaic(PRGMON *pMon, HIMAGE hImage, LONG blockSize);
LONG PyxDisplaceImage(PRGMON *pMon, HIMAGE hImage, HIMAGE hMap, LONG dispX, LONG dispY,
                      LONG fStretch);
LONG PyxDiffuseImage(PRGMON *pMon, HIMAGE hImage, LONG rangeX, LONG rangeY);
// Copies hSrc into hDst with its top left pixel at (x, y), through hSrc's
// alpha plane when it has one.
LONG PyxMergeImage(PRGMON *pMon, HIMAGE hDst, HIMAGE hSrc, LONG x, LONG y);

#ifdef __cplusplus
}
#endif

#endif // PYX_PYX_H
