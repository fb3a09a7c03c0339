// tempdir.h -- a private folder for one test: made under $ZEV_TEST_TMP (ctest
// sets it to a folder in the build tree) or, without it, the system's
// temporary folder; named after the running test and unique across the
// processes that ctest runs side by side; removed with everything in it when
// the object goes. Optionally the current directory for its lifetime, for
// code that reads or writes files by bare name.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zevtest {

class TempDir
{
  public:
    enum Mode
    {
        Stay,        // the current directory is left alone
        MakeCurrent, // the folder is the current directory until the end
    };

    // The folder's name starts with the running test's name (or "test"
    // outside a test).
    explicit TempDir(Mode mode = Stay);
    // The name starts with tag instead.
    explicit TempDir(std::string_view tag, Mode mode = Stay);
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::filesystem::path &path() const { return path_; }
    // A file in the folder, as a string for the C interfaces.
    std::string file(std::string_view name) const;

  private:
    std::filesystem::path path_, old_;
    bool entered_ = false;
};

} // namespace zevtest
