// The settings string: written from the record, read back into it, and
// damaged strings that must leave the record sane.
#include <scnmustk.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The starting record for every case: it builds "0,30,105,100,1,120,55,1,1", and any field a
// damaged string does not reach keeps these values.
SCANNER defaults()
{
    SCANNER s{};
    s.usMode = 0;
    s.usTimeout = 30;
    s.cxScanner = s.cxSel = 105;
    s.cyScanner = s.cySel = 100;
    s.fWarmUp = 1;
    s.usWarmUpFirst = 120;
    s.usWarmUpNext = 55;
    s.fDisplay = 1;
    s.fImageScroll = 1;
    return s;
}

std::string build(SCANNER &s)
{
    char buf[SCN_PROFILE_LEN];
    // Filling with 'x' first means a build that writes no terminator fails the memchr check
    // instead of finding a stale zero.
    std::memset(buf, 'x', sizeof buf);
    ProfileStringBuild(&s, buf);
    EXPECT_NE(std::memchr(buf, 0, sizeof buf), nullptr);
    return buf;
}

void extract(SCANNER &s, const std::string &text)
{
    // ProfileStringExtract takes a writable pointer, so it works on a copy.
    std::string copy = text;
    ProfileStringExtract(&s, copy.data());
}

TEST(SettingsString, DefaultsOfA105mmScanner)
{
    SCANNER s = defaults();
    EXPECT_EQ(build(s), "0,30,105,100,1,120,55,1,1");
}

TEST(SettingsString, StoredStringIsReadIntoTheNineFieldsAndWrittenBack)
{
    SCANNER s = defaults();
    extract(s, "3,45,64,150,0,90,30,0,1");
    EXPECT_EQ(s.usMode, 3);
    EXPECT_EQ(s.usTimeout, 45);
    EXPECT_EQ(s.cxSel, 64);
    EXPECT_EQ(s.cySel, 150);
    EXPECT_EQ(s.fWarmUp, 0u);
    EXPECT_EQ(s.usWarmUpFirst, 90);
    EXPECT_EQ(s.usWarmUpNext, 30);
    EXPECT_EQ(s.fDisplay, 0u);
    EXPECT_EQ(s.fImageScroll, 1u);
    EXPECT_EQ(build(s), "3,45,64,150,0,90,30,0,1");
}

TEST(SettingsString, SixteenBitFieldsTakeTheLowBits)
{
    SCANNER s = defaults();
    // Each 16-bit field keeps its value modulo 65536: 65537 gives 1, 65566 gives 30, 131192 (2 ×
    // 65536 + 120) gives 120, and -1 gives 65535.
    extract(s, "65537,65566,105,100,65537,131192,-1,1,1");
    EXPECT_EQ(s.usMode, 1);
    EXPECT_EQ(s.usTimeout, 30);
    EXPECT_EQ(s.fWarmUp, 1u);
    EXPECT_EQ(s.usWarmUpFirst, 120);
    EXPECT_EQ(s.usWarmUpNext, 65535);
    EXPECT_EQ(build(s), "1,30,105,100,1,120,65535,1,1");
}

// Damaged strings: reading stops at the first number that is missing, not a
// number or too large for 32 bits; what was read before stays, the rest
// keeps its defaults. Widths and lengths of 0 or less are not taken.
TEST(SettingsString, DamagedStringsKeepTheDefaultsOfWhatWasNotRead)
{
    struct Case
    {
        const char *text;
        const char *after;
    };
    // "3;45" stops after 3, so the time-out stays 30. In "-64,-1" the sizes are refused, yet
    // reading goes on to the warm-up flag 0. 2147483648 stops reading at the width, while
    // 2147483647 is taken. 40 is kept unreconciled. Leading spaces and '+' are accepted, a space
    // before a comma is not.
    const Case cases[] = {
        {"", "0,30,105,100,1,120,55,1,1"},
        {"garbage", "0,30,105,100,1,120,55,1,1"},
        {"3,45", "3,45,105,100,1,120,55,1,1"},
        {"3,45,64,150,0,90", "3,45,64,150,0,90,55,1,1"},
        {"3,45,x,150,0,90,30,0,1", "3,45,105,100,1,120,55,1,1"},
        {"3;45,64,150,0,90,30,0,1", "3,30,105,100,1,120,55,1,1"},
        {"3,45,64,150,0,90,30,0,1,77,88", "3,45,64,150,0,90,30,0,1"},
        {"3,45,-64,-1,0,90,30,0,1", "3,45,105,100,0,90,30,0,1"},
        {"3,45,0,0,0,90,30,0,1", "3,45,105,100,0,90,30,0,1"},
        {"40,45,64,150,0,90,30,0,1", "40,45,64,150,0,90,30,0,1"},
        {"3,45,12345678901234567890,150,0,90,30,0,1", "3,45,105,100,1,120,55,1,1"},
        {"3,45,2147483648,150", "3,45,105,100,1,120,55,1,1"},
        {"3,45,2147483647,150", "3,45,2147483647,150,1,120,55,1,1"},
        {" 3, 45,+64,150,0,90,30,0,1", "3,45,64,150,0,90,30,0,1"},
        {"3 ,45", "3,30,105,100,1,120,55,1,1"},
    };
    for (const Case &c : cases) {
        SCANNER s = defaults();
        extract(s, c.text);
        EXPECT_EQ(build(s), c.after) << "from \"" << c.text << "\"";
    }
}

TEST(SettingsString, WidestValuesStayInsideTheBuffer)
{
    SCANNER s = defaults();
    s.usMode = s.usTimeout = s.usWarmUpFirst = s.usWarmUpNext = 65535;
    // Every field at its widest text: five 16-bit fields at 65535, both sizes at INT32_MIN and the
    // flags at 0x80000000. The result fills the buffer up to its terminator.
    s.cxSel = s.cySel = INT32_MIN;
    s.fWarmUp = 65535;
    s.fDisplay = s.fImageScroll = 0x80000000u;
    const std::string text = build(s);
    EXPECT_EQ(text.size(), SCN_PROFILE_LEN - 1u);
    EXPECT_EQ(text.substr(0, 20), "65535,65535,-2147483");
}

} // namespace
