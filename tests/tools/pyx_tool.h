// pyx_tool.h -- what the pyx program's tests share: running the built
// program as a user would (arguments, standard input, a terminal, Ctrl+C),
// and a fixture of small seeded images in a private folder.
#pragma once

#include "../imageio/helpers.h"

#include <gtest/gtest.h>
#include <tempdir.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace pyxtest {

namespace fs = std::filesystem;
using imageio_test::Image;
using imageio_test::Kind;

struct Outcome
{
    int status = -1; // exit status, or 128 + signal
    std::string out, err;
};

// Runs pyx with the arguments; `input` goes to its standard input. With
// `interruptOn`, sends SIGINT as soon as that text appears on its standard
// error. With `terminal`, standard error is a pseudo-terminal.
Outcome run_pyx(const std::vector<std::string> &args, const std::string &input = {},
                const std::string &interruptOn = {}, bool terminal = false);

// The polygon fill prints a line per span; the tests' own output does not
// need them.
LONG fill_polygon_quietly(HIMAGE h, LONG count, const POINTL *points);

std::vector<BYTE> file_bytes(const fs::path &p);
// The image encoded as PNG the way pyx encodes it.
std::vector<BYTE> png_of(HIMAGE h);
Image read(const fs::path &p);
const Kind &kind(const char *name);

class PyxTool : public ::testing::Test
{
  protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite() { tmp_.reset(); }

    static void save(HIMAGE h, const std::string &name);
    static std::string in(const std::string &name) { return (dir_ / (name + ".png")).string(); }
    static std::string out(const std::string &name) { return (dir_ / ("out_" + name)).string(); }

    static std::unique_ptr<zevtest::TempDir> tmp_;
    static fs::path dir_;
};

} // namespace pyxtest
