// Scanning over the network through SANE's own net backend and saned: the
// test starts saned on the loopback address (a free port, its own
// configuration allowing only 127.0.0.1), scans through
// "net:127.0.0.1:test:0" with the module, compares with the local scan, and
// stops saned; a saned that goes away mid-scan ends the scan with the lines
// read so far.

#include "saneframe.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

// The net backend reaches saned only on the "sane-port" service (6566 by the
// system's table) and has no port of its own in net.conf. This process maps
// that service name to the port of the test's saned, so that the test needs
// neither the system's port nor a change to the system's files.
extern "C" int getaddrinfo(const char *node, const char *service, const struct addrinfo *hints,
                           struct addrinfo **res)
{
    using Real = int (*)(const char *, const char *, const struct addrinfo *, struct addrinfo **);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "getaddrinfo"));
    const char *port = std::getenv("ZEV_TEST_SANED_PORT");
    if (service && port && std::strcmp(service, "sane-port") == 0) service = port;
    return real(node, service, hints, res);
}

using namespace zevtest;

namespace {

int connect_loopback(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int rc = ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    ::close(fd);
    return rc;
}

// A port nobody listens on right now (the kernel's choice).
int free_loopback_port()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = -1;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

// saned in a process group of its own (it forks for each connection), so
// that stopping it ends every part of it.
class Saned
{
  public:
    bool start(const std::string &log)
    {
        port_ = free_loopback_port();
        if (port_ <= 0) return false;
        const std::string portText = std::to_string(port_);
        const std::string configDir = "SANE_CONFIG_DIR=" + sane_config_dir("server");
        std::vector<std::string> env = {configDir};
        for (char **e = environ; *e; ++e)
            if (std::strncmp(*e, "SANE_CONFIG_DIR=", 16) != 0) env.emplace_back(*e);
        std::vector<char *> envp;
        for (auto &e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        const char *argv[] = {"saned",          "-l", "-e", "-b",   "127.0.0.1", "-p",
                              portText.c_str(), "-d", "1",  nullptr};
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_adddup2(&files, 1, 2);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
        const int rc =
            posix_spawnp(&pid_, "saned", &files, &attr, const_cast<char **>(argv), envp.data());
        posix_spawn_file_actions_destroy(&files);
        posix_spawnattr_destroy(&attr);
        if (rc != 0) {
            pid_ = -1;
            return false;
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (connect_loopback(port_) != 0) {
            if (std::chrono::steady_clock::now() > end || ::waitpid(pid_, nullptr, WNOHANG) == pid_)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // Ends saned and every connection it serves; bounded in time.
    void stop(int signal = SIGTERM)
    {
        if (pid_ <= 0) return;
        ::kill(-pid_, signal);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) {
                ::kill(-pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(-pid_, SIGKILL); // connection children left behind
        pid_ = -1;
    }

    ~Saned() { stop(); }
    int port() const { return port_; }

  private:
    pid_t pid_ = -1;
    int port_ = -1;
};

class NetScan : public SaneFrame
{
  protected:
    void SetUp() override
    {
        SaneFrame::SetUp();
        if (IsSkipped()) return;
        if (::system("command -v saned >/dev/null 2>&1") != 0) GTEST_SKIP() << "no saned";
        ASSERT_TRUE(saned.start((dir.path() / "saned.log").string()));
        ::setenv("ZEV_TEST_SANED_PORT", std::to_string(saned.port()).c_str(), 1);
    }
    void TearDown() override
    {
        SaneFrame::TearDown();
        saned.stop();
        ::unsetenv("ZEV_TEST_SANED_PORT");
    }

    Saned saned;
};

TEST_F(NetScan, ScanThroughSanedEqualsTheLocalScan)
{
    constexpr USHORT kLength = 20;
    open_sane(device("net:127.0.0.1:test:0", 200, {{"test-picture", "Color pattern"}}),
              SPIMODE_COLOR16M, kLength);
    EXPECT_EQ(static_cast<int>(s.di.usScannerTypeSPI), 8);
    ASSERT_TRUE(scan_to_end());
    EXPECT_TRUE(boxes().empty());
    Pnm local;
    ASSERT_TRUE(scanimage(
        "test:0", peer_args("Color", 8, 200, kLength, {"--test-picture=Color pattern"}), local));
    const IMAGEINFO info = image_info();
    EXPECT_EQ(info.cx, local.width);
    EXPECT_EQ(info.cy, local.height);
    EXPECT_EQ(xferred(), info.cy);
    EXPECT_EQ(differing(local, info.cy), 0);
}

// saned goes away while the reading thread waits: the read fails, the scan
// ends, and the lines that came before stay in the image.
TEST_F(NetScan, SanedVanishingMidScanKeepsTheLinesRead)
{
    constexpr USHORT kLength = 100;
    open_sane(device("net:127.0.0.1:test:0", 100,
                     {{"test-picture", "Grid"},
                      {"read-limit", "yes"},
                      {"read-limit-size", "2000"},
                      {"read-delay", "yes"},
                      {"read-delay-duration", "50000"}}),
              SPIMODE_GRAY256, kLength);
    start();
    ASSERT_EQ(s.ulError, 0u);
    ASSERT_TRUE(wait_for([&] { return xferred() >= 5; }));
    saned.stop(SIGKILL);
    ASSERT_TRUE(wait_for([&] { return ScnSharedLoad(&s, SS_STATUS) == 0; }));
    ScnWaitReadThread();
    tick();
    EXPECT_FALSE(s.fScanProcessActive);
    const LONG got = xferred();
    EXPECT_GE(got, 5);
    EXPECT_LT(got, image_info().cy);
    Pnm local;
    ASSERT_TRUE(
        scanimage("test:0", peer_args("Gray", 8, 100, kLength, {"--test-picture=Grid"}), local));
    EXPECT_EQ(differing(local, got), 0);
}

} // namespace
