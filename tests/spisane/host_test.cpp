// zevhost with a SANE device: the whole host (module loaded, settings
// through its dialog, hand-over, file) scanning from the test backend, the
// written file compared with scanimage's for the same options; and the
// device listing.

#include "../spimstk/testdir.h"
#include "sanetest.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <sys/wait.h>

using namespace zevtest;

namespace {

class Zevhost : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ZEV_REQUIRE_SANE_TEST_BACKEND();
        ::setenv("ZEV_DOS_LOCKDIR", dir.path().c_str(), 1);
    }

    // Runs zevhost with the arguments; its standard output, and its exit
    // status in *rc.
    std::string run(const std::string &args, int *rc) const
    {
        // libsane's dll backend unloads the test and net backends at
        // sane_exit with a few of their own allocations still held; the
        // leak checker can then only blame an unknown module, which no
        // suppression can name. The in-process suites keep the backends
        // mapped and check leaks; here zevhost's leaks are not checked.
        const char *asan = std::getenv("ASAN_OPTIONS");
        const std::string env =
            std::string("ASAN_OPTIONS='") + (asan ? asan : "") + ":detect_leaks=0' ";
        const std::string cmd = env + "timeout 120 '" + ZEV_ZEVHOST + "' " + args + " --profile '" +
                                (dir.path() / "zevhost.profile").string() + "' 2>&1";
        FILE *p = ::popen(cmd.c_str(), "r");
        std::string out;
        char buf[4096];
        for (std::size_t n; p && (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        const int status = p ? ::pclose(p) : -1;
        *rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return out;
    }

    TestDir dir;
};

struct HostCase
{
    const char *mode, *saneMode;
    int depth, dpi;
};

class ZevhostScan : public Zevhost, public ::testing::WithParamInterface<HostCase>
{
};

TEST_P(ZevhostScan, FileEqualsScanimage)
{
    const HostCase &c = GetParam();
    const std::string out = (dir.path() / "scan.pnm").string();
    int rc = -1;
    const std::string log =
        run(std::string("scan --device sane:test:0 --sane-option 'test-picture=Color pattern' "
                        "--mode ") +
                c.mode + " --resolution " + std::to_string(c.dpi) +
                " --width 200 --length 25 --warmup off -o '" + out + "'",
            &rc);
    ASSERT_EQ(rc, 0) << log;
    std::ifstream in(out, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    Pnm ours, peer;
    ASSERT_TRUE(parse_pnm(bytes.str(), ours));
    ASSERT_TRUE(
        scanimage("test:0",
                  {std::string("--mode=") + c.saneMode, "--depth=" + std::to_string(c.depth),
                   "--resolution=" + std::to_string(c.dpi), "-x", "200", "-y", "25",
                   "--test-picture=Color pattern"},
                  peer));
    EXPECT_EQ(ours.kind, peer.kind);
    EXPECT_EQ(ours.width, peer.width);
    ASSERT_EQ(ours.height, peer.height);
    // Rows byte for byte; a PBM's last byte only as far as it holds pixels.
    const std::size_t whole =
        ours.kind == '4' && ours.width % 8 ? peer.row_bytes() - 1 : peer.row_bytes();
    const auto last = static_cast<unsigned char>(0xFF00u >> (ours.width % 8));
    int differing = 0;
    for (int y = 0; y < ours.height; ++y)
        differing +=
            std::memcmp(ours.row(y), peer.row(y), whole) != 0 ||
            (whole < peer.row_bytes() && ((ours.row(y)[whole] ^ peer.row(y)[whole]) & last));
    EXPECT_EQ(differing, 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, ZevhostScan,
                         ::testing::Values(HostCase{"gray256", "Gray", 8, 200},
                                           HostCase{"color16m", "Color", 8, 100},
                                           HostCase{"mono-txt", "Gray", 1, 300}),
                         [](const auto &p) {
                             return std::string(p.param.saneMode) + std::to_string(p.param.depth);
                         });

TEST_F(Zevhost, ListsTheSimulatedModelsAndTheSaneDevices)
{
    int rc = -1;
    const std::string out = run("--list-devices", &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_NE(out.find("device `sim' is"), std::string::npos) << out;
    EXPECT_NE(out.find("device `sim --class 8 --family 9' is a simulated 216 mm Farb-Scanner"),
              std::string::npos);
    EXPECT_NE(out.find("device `sane:test:0' is a Noname frontend-tester virtual device"),
              std::string::npos);
}

TEST_F(Zevhost, AMissingSaneDeviceIsTheModulesOpenError)
{
    int rc = -1;
    const std::string out =
        run("scan --device sane:test:7 -o '" + (dir.path() / "none.png").string() + "'", &rc);
    EXPECT_NE(rc, 0);
    EXPECT_NE(out.find("zevhost: message:"), std::string::npos) << out;
}

} // namespace
