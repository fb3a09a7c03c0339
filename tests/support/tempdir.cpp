// tempdir.cpp -- the private test folder.

#include "tempdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <system_error>

#include <unistd.h>

namespace zevtest {

namespace {

namespace fs = std::filesystem;

fs::path root()
{
    const char *base = std::getenv("ZEV_TEST_TMP");
    fs::path r = base && *base ? fs::path(base) : fs::temp_directory_path();
    fs::create_directories(r);
    return r;
}

// The running test's name as a file name: "Suite.Name", with the slashes of
// parameterised tests and anything else odd turned into '_'.
std::string test_tag()
{
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string tag = info ? std::string(info->test_suite_name()) + "." + info->name() : "test";
    for (char &c : tag) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!plain) c = '_';
    }
    return tag;
}

// A test may take the owner's rights away to provoke a failure; they come
// back everywhere before the folder goes.
void grant_all(const fs::path &dir)
{
    std::error_code ec;
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    for (const auto &entry : fs::directory_iterator(dir, ec))
        if (entry.is_directory(ec) && !entry.is_symlink(ec)) grant_all(entry.path());
}

} // namespace

TempDir::TempDir(Mode mode) : TempDir(test_tag(), mode) {}

TempDir::TempDir(std::string_view tag, Mode mode)
{
    std::string templ = (root() / (std::string(tag) + "-XXXXXX")).string();
    // mkdtemp makes the name unique among processes, too.
    if (!mkdtemp(templ.data())) std::abort();
    path_ = templ;
    if (mode == MakeCurrent) {
        old_ = fs::current_path();
        fs::current_path(path_);
        entered_ = true;
    }
}

TempDir::~TempDir()
{
    std::error_code ec;
    if (entered_) fs::current_path(old_, ec);
    grant_all(path_);
    fs::remove_all(path_, ec);
}

std::string TempDir::file(std::string_view name) const
{
    return (path_ / name).string();
}

} // namespace zevtest
