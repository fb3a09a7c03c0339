// Profile functions on the INI file.

#include "pm_fixture.h"
#include "pmprf.h"

#include <cstring>
#include <filesystem>

using namespace pmtest;

namespace {

// Each test starts with no user profile file, because SetUp deletes the temporary file before
// pointing the user profile at it, so values from an earlier run can't leak in. TearDown clears
// the path before the base fixture tears down.
class Profile : public PmTest
{
  protected:
    void SetUp() override
    {
        PmTest::SetUp();
        path = tmp_path("user.ini");
        std::filesystem::remove(path);
        zev::prf::set_user_profile_path(path);
    }
    void TearDown() override
    {
        zev::prf::set_user_profile_path("");
        PmTest::TearDown();
    }
    std::string path;
};

TEST_F(Profile, StringsRoundTripThroughTheFile)
{
    char buf[1024];
    // The returned length counts the terminating NUL, so the four-character default "none" gives
    // 5.
    EXPECT_EQ(PrfQueryProfileString(HINI_USERPROFILE, "App", "LastFiles", "none", buf, sizeof buf),
              5u);
    EXPECT_STREQ(buf, "none");
    EXPECT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "App", "LastFiles", "a;b;"));
    // The value holds '=', brackets, a backslash and a newline, which the file format would
    // otherwise read as syntax, so the query below shows they are kept intact through the file.
    EXPECT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "App", "Odd", "=[x]\\y\nz"));
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(PrfQueryProfileString(HINI_USERPROFILE, "App", "LastFiles", nullptr, buf, sizeof buf),
              5u);
    EXPECT_STREQ(buf, "a;b;");
    PrfQueryProfileString(HINI_USERPROFILE, "App", "Odd", nullptr, buf, sizeof buf);
    EXPECT_STREQ(buf, "=[x]\\y\nz");
    // A small buffer gets a cut, terminated text.
    char small[3];
    // A three-byte buffer holds "a;" plus the NUL, and the count returned is the 3 bytes copied,
    // not the stored length.
    EXPECT_EQ(
        PrfQueryProfileString(HINI_USERPROFILE, "App", "LastFiles", nullptr, small, sizeof small),
        3u);
    EXPECT_STREQ(small, "a;");
    // Deleting a key, then the application.
    EXPECT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "App", "LastFiles", nullptr));
    // With the key gone, the default "" comes back and its length is only the NUL, 1.
    EXPECT_EQ(PrfQueryProfileString(HINI_USERPROFILE, "App", "LastFiles", "", buf, sizeof buf), 1u);
    // A null key deletes the whole application, so Odd is gone too, although it was never deleted
    // by itself.
    EXPECT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "App", nullptr, nullptr));
    ULONG len = 0;
    EXPECT_FALSE(PrfQueryProfileSize(HINI_USERPROFILE, "App", "Odd", &len));
}

TEST_F(Profile, BinaryDataAndNumbers)
{
    // The zero, 255, newline and backslash bytes check that data is stored as is, not cut at a NUL
    // or changed by escaping.
    const unsigned char data[] = {0, 1, 2, 255, '\n', '\\', 'x'};
    EXPECT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "Bin", "Key", data, sizeof data));
    ULONG len = 0;
    EXPECT_TRUE(PrfQueryProfileSize(HINI_USERPROFILE, "Bin", "Key", &len));
    EXPECT_EQ(len, sizeof data);
    unsigned char back[16] = {};
    len = sizeof back;
    EXPECT_TRUE(PrfQueryProfileData(HINI_USERPROFILE, "Bin", "Key", back, &len));
    EXPECT_EQ(len, sizeof data);
    EXPECT_EQ(std::memcmp(back, data, sizeof data), 0);
    len = 2;
    // Two bytes can't hold the seven stored, so the query fails instead of returning part of the
    // data.
    EXPECT_FALSE(PrfQueryProfileData(HINI_USERPROFILE, "Bin", "Key", back, &len)); // too small
    PrfWriteProfileString(HINI_USERPROFILE, "Bin", "N", "-42");
    EXPECT_EQ(PrfQueryProfileInt(HINI_USERPROFILE, "Bin", "N", 7), -42);
    // M was never written, so the default 7 is returned.
    EXPECT_EQ(PrfQueryProfileInt(HINI_USERPROFILE, "Bin", "M", 7), 7);
    // Only the user profile exists in this stand-in.
    EXPECT_FALSE(PrfWriteProfileString(HINI_SYSTEMPROFILE, "Bin", "N", "1"));
}

} // namespace
