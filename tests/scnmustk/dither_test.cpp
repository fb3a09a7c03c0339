// The whole-image conversion of colour halftone data on the instance's
// image: the diagnostic block on standard output and the indices in place.
#include <gtest/gtest.h>

#include "scnmustk.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

// A 4-bit palette image of cx x cy whose data area starts with raw.
HIMAGE make_image(LONG cx, LONG cy, const Bytes &raw)
{
    HIMAGE h = nullptr;
    EXPECT_EQ(PyxCreateImage(&h, cx, cy, 4, 3937, 3937, PYX_IMAGETYPE_PALETTE), 0);
    if (h) std::memcpy(PyxGetImageDataAddr(h, 0), raw.data(), raw.size());
    return h;
}

Bytes data_of(HIMAGE h)
{
    IMAGEINFO info{};
    PyxGetImageInfo(h, &info);
    const BYTE *p = PyxGetImageDataAddr(h, 0);
    return Bytes(p, p + info.imagesize);
}

} // namespace

TEST(ConvertDitherColor, ConvertsTheImageAndTellsItsSize)
{
    struct Case
    {
        LONG cx, cy;
        Bytes raw, out;
    } cases[] = {
        {8, 1, {0x80, 0x00, 0x00}, {0x10, 0x00, 0x00, 0x00}},
        {8, 1, {0x01, 0x01, 0x01}, {0x00, 0x00, 0x00, 0x07}},
        {8, 1, {0xFF, 0x00, 0xFF}, {0x55, 0x55, 0x55, 0x55}},
        // Two rows: one stream over the whole data area, row 0 first.
        {8, 2, {0x80, 0x00, 0x00, 0x00, 0x00, 0x01}, {0x10, 0, 0, 0, 0, 0, 0, 0x04}},
    };
    for (const Case &c : cases) {
        SCANNER s{};
        s.hImage = make_image(c.cx, c.cy, c.raw);
        ASSERT_NE(s.hImage, nullptr);
        testing::internal::CaptureStdout();
        ConvertDitherColor(&s);
        const std::string text = testing::internal::GetCapturedStdout();
        const std::string expect = "\nConverting dithered color:\n\n-------------------------\n"
                                   "Image size: " +
                                   std::to_string(c.out.size()) + "\n";
        EXPECT_EQ(text, expect);
        EXPECT_EQ(data_of(s.hImage), c.out);
        PyxDeleteImage(s.hImage);
    }
}

TEST(ConvertDitherColor, WithoutAnImageNothingHappens)
{
    SCANNER s{};
    testing::internal::CaptureStdout();
    ConvertDitherColor(&s);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}
