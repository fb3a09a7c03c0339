// The test support itself: the CRC against the standard check value and its
// folding, the private folder's life, and the table comparison's rules.

#include "crc.h"
#include "recorder.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

using namespace zevtest;

// Folding is checked three ways: a third argument carries on from an earlier CRC, Crc32 adds
// pieces one after another, and crc_of covers a value's bytes; each must equal one pass over the
// whole input.
TEST(SupportCrc, CheckValueAndFolding)
{
    const char *digits = "123456789";
    EXPECT_EQ(crc32(digits, 9), 0xCBF43926u); // the CRC-32 check value
    // An empty range gives 0 with the default starting value.
    EXPECT_EQ(crc32(digits, 0), 0u);
    // Four bytes, then the other five starting from the first four's CRC: 4 + 5 = 9 bytes, so the
    // check value comes out again.
    EXPECT_EQ(crc32(digits + 4, 5, crc32(digits, 4)), 0xCBF43926u);
    Crc32 c;
    c.add(digits, 2);
    c.add(digits + 2, 7);
    EXPECT_EQ(c.value(), 0xCBF43926u);
    const std::int64_t v = 0x0102030405060708;
    // crc_of over an int64 must equal crc32 over its sizeof bytes when both start from 7.
    EXPECT_EQ(crc_of(v, 7u), crc32(&v, sizeof v, 7u));
}

TEST(SupportTempDir, MadeUniqueAndRemovedWithItsContents)
{
    const auto cwd = std::filesystem::current_path();
    std::filesystem::path kept;
    {
        TempDir a, b;
        EXPECT_NE(a.path(), b.path());
        EXPECT_TRUE(std::filesystem::is_directory(a.path()));
        // The folder's name starts with "Suite.Name" of this test, so this front part of it must
        // be found in the name.
        EXPECT_NE(a.path().filename().string().find("SupportTempDir.MadeUnique"),
                  std::string::npos);
        // The parent folder is checked only when the variable is set.
        if (const char *base = std::getenv("ZEV_TEST_TMP")) {
            EXPECT_EQ(a.path().parent_path(), std::filesystem::path(base));
        }
        std::filesystem::create_directories(a.path() / "sub");
        std::ofstream(a.file("sub/x")) << "x";
        // A folder without rights for its owner goes all the same.
        std::filesystem::permissions(a.path() / "sub", std::filesystem::perms::none);
        // The path is kept so that its removal can be checked after the destructor has run.
        kept = a.path();
    }
    EXPECT_FALSE(std::filesystem::exists(kept));

    {
        TempDir here("tagged", TempDir::MakeCurrent);
        EXPECT_EQ(std::filesystem::current_path(), here.path());
        // rfind from position 0 is a starts-with test: the name is the tag, a hyphen, then
        // mkdtemp's unique part.
        EXPECT_EQ(here.path().filename().string().rfind("tagged-", 0), 0u);
        kept = here.path();
    }
    // Leaving the scope puts back the directory that was current before, then removes the folder.
    EXPECT_EQ(std::filesystem::current_path(), cwd);
    EXPECT_FALSE(std::filesystem::exists(kept));
}

// The comparison's rules, one case each: what the log holds, the table, and
// whether they match.
TEST(SupportRecorder, SequenceRules)
{
    const HWND a = 11, b = 12;
    // sent() takes an optional mp1 so the Mp1 cases can compare command ids; posted() leaves both
    // parameters null.
    auto sent = [](HWND w, ULONG m, ULONG mp1 = 0) {
        return Msg{w, m, true, MPFROMLONG(mp1), nullptr};
    };
    auto posted = [](HWND w, ULONG m) { return Msg{w, m, false, nullptr, nullptr}; };
    struct Case
    {
        const char *name;
        std::vector<Msg> got;
        std::vector<Expected> want;
        std::vector<ULONG> ignore;
        bool match;
    };
    // In "either way", Sent | Posted accepts the posted message and an entry with no flags accepts
    // the sent one; in "control", 0x00016110 is control(0x6110, 1), the code in the high word and
    // the id in the low.
    const Case cases[] = {
        {"equal",
         {sent(a, WM_CREATE), posted(a, WM_PAINT)},
         {{WM_CREATE, Sent}, {WM_PAINT, Posted}},
         {},
         true},
        {"optional missing",
         {sent(a, WM_CREATE)},
         {{WM_CREATE, Sent}, {WM_SIZE, Sent | Optional}},
         {},
         true},
        {"optional present",
         {sent(a, WM_CREATE), sent(a, WM_SIZE)},
         {{WM_CREATE, Sent}, {WM_SIZE, Sent | Optional}},
         {},
         true},
        {"missing", {sent(a, WM_CREATE)}, {{WM_CREATE, Sent}, {WM_SIZE, Sent}}, {}, false},
        {"trailing", {sent(a, WM_CREATE), sent(a, WM_SIZE)}, {{WM_CREATE, Sent}}, {}, false},
        {"ignored",
         {sent(a, WM_CREATE), posted(a, WM_PAINT), sent(a, WM_SIZE)},
         {{WM_CREATE, Sent}, {WM_SIZE, Sent}},
         {WM_PAINT},
         true},
        {"posted for sent", {posted(a, WM_SIZE)}, {{WM_SIZE, Sent}}, {}, false},
        {"sent for posted", {sent(a, WM_SIZE)}, {{WM_SIZE, Posted}}, {}, false},
        {"either way",
         {posted(a, WM_SIZE), sent(a, WM_SIZE)},
         {{WM_SIZE, Sent | Posted}, {WM_SIZE, 0}},
         {},
         true},
        {"mp1", {sent(a, WM_COMMAND, 340)}, {{WM_COMMAND, Sent | Mp1, 340}}, {}, true},
        {"other mp1", {sent(a, WM_COMMAND, 341)}, {{WM_COMMAND, Sent | Mp1, 340}}, {}, false},
        {"mp1 unchecked", {sent(a, WM_COMMAND, 341)}, {{WM_COMMAND, Sent, 340}}, {}, true},
        {"window",
         {sent(a, WM_SIZE), sent(b, WM_SIZE)},
         {{WM_SIZE, Sent, 0, a}, {WM_SIZE, Sent, 0, b}},
         {},
         true},
        {"other window", {sent(b, WM_SIZE)}, {{WM_SIZE, Sent, 0, a}}, {}, false},
        {"control",
         {sent(a, WM_CONTROL, 0x00016110)},
         {{WM_CONTROL, Sent | Mp1, control(0x6110, 1)}},
         {},
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The AssertionResult is cast to bool so only match or mismatch is compared; SCOPED_TRACE
        // puts the case's name on any failure.
        EXPECT_EQ(static_cast<bool>(sequence_matches(c.got, c.want, c.ignore)), c.match);
    }
}

TEST(SupportRecorder, FailureNamesTheMessages)
{
    // The name is registered so that the failure text shows it instead of the bare number.
    name_message(0x8010, "HOSTM_PROFILECHANGED");
    const auto r =
        sequence_matches({Msg{5, 0x8010, true, nullptr, nullptr}}, {{WM_COMMAND, Sent | Mp1, 340}});
    ASSERT_FALSE(r);
    EXPECT_NE(std::strstr(r.message(), "WM_COMMAND"), nullptr) << r.message();
    // The wanted mp1, 340, is shown in hex as 0x154.
    EXPECT_NE(std::strstr(r.message(), "0x154"), nullptr) << r.message();
    // The message that came is shown by its registered name, then "@" and its window, 5.
    EXPECT_NE(std::strstr(r.message(), "HOSTM_PROFILECHANGED@5"), nullptr) << r.message();
}
