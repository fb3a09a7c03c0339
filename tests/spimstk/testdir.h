// testdir.h -- a private folder per test: the current directory (for
// "mustek.dbg") and the device lock files live there, so that test processes
// running side by side never see each other's devices.
#pragma once

#include <pmdos.h>
#include <tempdir.h>

#include <filesystem>

namespace zevtest {

class TestDir
{
  public:
    TestDir() { zev::dos::set_lock_directory(dir_.path().string()); }
    TestDir(const TestDir &) = delete;
    TestDir &operator=(const TestDir &) = delete;

    const std::filesystem::path &path() const { return dir_.path(); }

  private:
    TempDir dir_{TempDir::MakeCurrent};
};

} // namespace zevtest
