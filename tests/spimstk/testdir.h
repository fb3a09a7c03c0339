// testdir.h -- a private folder per test process: the current directory
// (for "mustek.dbg") and the device lock files live there, so that test
// processes running side by side never see each other's devices.
#pragma once

#include <pmdos.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace zevtest {

class TestDir
{
  public:
    TestDir()
    {
        namespace fs = std::filesystem;
        const char *base = std::getenv("ZEV_TEST_TMP");
        fs::path root = base && *base ? fs::path(base) : fs::temp_directory_path();
        fs::create_directories(root);
        std::string templ = (root / "run-XXXXXX").string();
        if (!mkdtemp(templ.data())) std::abort();
        path_ = templ;
        old_ = fs::current_path();
        fs::current_path(path_);
        zev::dos::set_lock_directory(path_.string());
    }
    ~TestDir()
    {
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::current_path(old_, ec);
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    TestDir(const TestDir &) = delete;
    TestDir &operator=(const TestDir &) = delete;

    const std::filesystem::path &path() const { return path_; }

  private:
    std::filesystem::path path_, old_;
};

} // namespace zevtest
