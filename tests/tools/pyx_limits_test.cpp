// pyx_limits_test.cpp -- pyx against hostile inputs and outputs: limits on
// the command line and in the environment, standard input that never ends,
// devices, FIFOs and links as inputs and outputs, Ctrl+C while reading.
#include "../imageio/helpers.h"

#include <gtest/gtest.h>
#include <tempdir.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct Outcome
{
    int status = -1; // exit status, or 128 + signal
    std::string err;
};

std::string slurp(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Whether the process has a handler for SIGINT (SigCgt in /proc).
bool catches_sigint(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (SIGINT - 1)) & 1;
    }
    return false;
}

class PyxLimits : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        HIMAGE h = nullptr;
        ASSERT_EQ(PyxCreateImage(&h, 20, 10, 8, 0, 0, PYX_IMAGETYPE_GRAY), 0);
        ASSERT_TRUE(imageio::write_file(h, image_.string()));
        PyxDeleteImage(h);
    }

    // Runs pyx with `stdinPath` as its standard input (an env entry
    // "NAME=value" is set for it). With `interruptAfter`, standard input is
    // a pipe that gets `feed` and stays open, and SIGINT follows that delay.
    Outcome run(const std::vector<std::string> &args, const std::string &stdinPath = "/dev/null",
                const std::string &env = {}, int interruptAfterMs = 0, const std::string &feed = {})
    {
        int in[2] = {-1, -1};
        if (interruptAfterMs && pipe(in) != 0) return {};
        const fs::path errFile = dir_.path() / "stderr.txt";
        const pid_t pid = fork();
        if (pid == 0) {
            const int fd = interruptAfterMs ? in[0] : open(stdinPath.c_str(), O_RDONLY);
            dup2(fd, 0);
            if (interruptAfterMs) close(in[1]);
            const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(err, 2);
            const int out = open("/dev/null", O_WRONLY);
            dup2(out, 1);
            if (!env.empty()) putenv(const_cast<char *>(env.c_str()));
            std::vector<char *> argv{const_cast<char *>(PYX_TOOL)};
            for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            execv(PYX_TOOL, argv.data());
            _exit(127);
        }
        if (interruptAfterMs) {
            close(in[0]);
            if (!feed.empty()) {
                EXPECT_EQ(write(in[1], feed.data(), feed.size()), (ssize_t)feed.size());
            }
            // Not before pyx has its Ctrl+C handler (a slow start under the
            // sanitizers would otherwise end it by the default action).
            for (int i = 0; i < 500 && !catches_sigint(pid); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::this_thread::sleep_for(std::chrono::milliseconds(interruptAfterMs));
            kill(pid, SIGINT);
        }
        int st = 0;
        waitpid(pid, &st, 0);
        if (interruptAfterMs) close(in[1]);
        Outcome r;
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        r.err = slurp(errFile);
        return r;
    }

    fs::path file(const std::string &name) const { return dir_.path() / name; }

    zevtest::TempDir dir_{"pyx_limits"};
    fs::path image_ = dir_.path() / "in.png";
};

TEST_F(PyxLimits, LimitsFromOptionsAndEnvironment)
{
    struct Case
    {
        std::vector<std::string> args;
        std::string env;
        int status;
        const char *says;
    };
    const std::string in = image_.string();
    const Case cases[] = {
        {{"info", in}, "", 0, ""},
        {{"info", "--limit-pixels", "100", in}, "", 1, "limit of 100 pixels"},
        {{"info", in}, "IMAGEIO_LIMIT_PIXELS=150", 1, "limit of 150 pixels"},
        {{"info", "--limit-pixels", "1k", in}, "IMAGEIO_LIMIT_PIXELS=150", 0, ""},
        {{"info", "--limit-size", "50", in}, "", 1, "larger than the limit of 50 bytes"},
        {{"info", in}, "IMAGEIO_LIMIT_SIZE=50", 1, "larger than the limit of 50 bytes"},
        {{"info", "--limit-pixels", "lots", in}, "", 2, "--limit-pixels"},
        {{"info", "--limit-size", "0", in}, "", 2, "--limit-size"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.env);
        const Outcome r = run(c.args, "/dev/null", c.env);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

// Inputs that never end, or never begin: refused at once.
TEST_F(PyxLimits, EndlessInputsAreRefused)
{
    const fs::path fifo = file("pipe.png");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string o = file("out.png").string();
    struct Case
    {
        std::vector<std::string> args;
        std::string stdinPath;
        const char *says;
    };
    const Case cases[] = {
        {{"info", "-"}, "/dev/zero", "not an image file of a known format"},
        {{"info", "/dev/zero"}, "/dev/null", "not a regular file"},
        {{"info", fifo.string()}, "/dev/null", "not a regular file"},
        {{"convolve", "--kernel-file", "/dev/zero", image_.string(), o},
         "/dev/null",
         "not a regular file"},
        {{"convolve", "--kernel-file", "/dev/urandom", image_.string(), o},
         "/dev/null",
         "not a regular file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.back() + " < " + c.stdinPath);
        const Outcome r = run(c.args, c.stdinPath);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(o));
    }
}

// A link, a device or a FIFO given as the output is written through, never
// replaced by a file; a full device is an error.
TEST_F(PyxLimits, OutputsOnLinksAndDevicesAreWrittenThrough)
{
    const fs::path target = file("target.png"), link = file("link.png");
    fs::create_symlink(target, link);
    Outcome r = run({"invert", image_.string(), link.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(slurp(target).substr(1, 3), "PNG");

    r = run({"invert", "-f", "png", image_.string(), "/dev/null"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    r = run({"invert", "-f", "png", image_.string(), "/dev/full"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
}

// Ctrl+C while the input is still coming: exit 130 and nothing written.
TEST_F(PyxLimits, CtrlCWhileReadingWritesNothing)
{
    const std::string png = slurp(image_);
    const fs::path o = file("never.png");
    const Outcome r = run({"invert", "-", o.string()}, {}, {}, 200, png.substr(0, png.size() / 2));
    EXPECT_EQ(r.status, 130) << r.err;
    EXPECT_NE(r.err.find("cancelled"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(o));
    EXPECT_FALSE(fs::exists(o.string() + ".part"));
}

// A hostile file through the tool: an error naming the size, exit 1.
TEST_F(PyxLimits, HostileBitmapIsAnError)
{
    // An RLE8 BMP of 65535 x 32767 pixels that holds one end-of-bitmap code.
    std::vector<BYTE> v{'B', 'M'};
    auto le = [&](std::uint32_t x, int n) {
        for (int i = 0; i < n; ++i) v.push_back(static_cast<BYTE>(x >> (8 * i)));
    };
    le(14 + 40 + 2, 4), le(0, 4), le(14 + 40, 4), le(40, 4), le(65535, 4), le(32767, 4);
    le(1, 2), le(8, 2), le(1, 4), le(2, 4), le(0, 4), le(0, 4), le(0, 4), le(0, 4);
    v.insert(v.end(), {0, 1});
    const fs::path bmp = file("claims.bmp");
    std::ofstream(bmp, std::ios::binary)
        .write(reinterpret_cast<const char *>(v.data()), static_cast<std::streamsize>(v.size()));
    const Outcome r = run({"info", bmp.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("65535 x 32767"), std::string::npos) << r.err;
}

} // namespace
