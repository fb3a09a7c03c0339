/*
 * Checks that a 3 by 3 24-bit image can be created with code 0 and then deleted.
 */
#include <gtest/gtest.h>
#include <pyx/pyx.h>
TEST(Smoke, Create) { HIMAGE h; ASSERT_EQ(PyxCreateImage(&h, 3, 3, 24, 0, 0, 4), 0); PyxDeleteImage(h); }
