// pyx_tool.cpp -- running the built pyx program for the tests, and their
// fixture of seeded images.
#include "pyx_tool.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pyxtest {

using imageio_test::kKinds;
using imageio_test::make_image;

// Runs pyx with the arguments; `input` goes to its standard input. With
// `interruptOn`, sends SIGINT as soon as that text appears on its standard
// error.
Outcome run_pyx(const std::vector<std::string> &args, const std::string &input,
                const std::string &interruptOn, bool terminal)
{
    int in[2], out[2], err[2];
    if (pipe(in) || pipe(out)) return {};
    // Standard error on a pseudo-terminal where the test wants to see what
    // a person at a terminal sees; err[0] is then the master side.
    if (terminal ? openpty(&err[0], &err[1], nullptr, nullptr, nullptr) != 0 : pipe(err) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(PYX_TOOL));
        for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(PYX_TOOL, argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    Outcome r;
    std::size_t written = 0;
    int toChild = in[1];
    if (input.empty()) {
        close(toChild);
        toChild = -1;
    } else {
        fcntl(toChild, F_SETFL, O_NONBLOCK);
    }
    bool outOpen = true, errOpen = true, signalled = false;
    while (outOpen || errOpen) {
        pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {toChild, POLLOUT, 0}};
        poll(fds, toChild >= 0 ? 3 : 2, 5000);
        char buf[65536];
        for (int k = 0; k < 2; ++k) {
            if (!(fds[k].revents & (POLLIN | POLLHUP))) continue;
            const ssize_t n = ::read(fds[k].fd, buf, sizeof buf);
            if (n <= 0) {
                (k == 0 ? outOpen : errOpen) = false;
                continue;
            }
            (k == 0 ? r.out : r.err).append(buf, static_cast<std::size_t>(n));
        }
        if (toChild >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t n = write(toChild, input.data() + written, input.size() - written);
            if (n > 0) written += static_cast<std::size_t>(n);
            if (n < 0 || written == input.size()) {
                close(toChild);
                toChild = -1;
            }
        }
        if (!interruptOn.empty() && !signalled && r.err.find(interruptOn) != std::string::npos) {
            kill(pid, SIGINT);
            signalled = true;
        }
    }
    if (toChild >= 0) close(toChild);
    close(out[0]);
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

// The polygon fill prints a line per span; the test's own output does not
// need them.
LONG fill_polygon_quietly(HIMAGE h, LONG count, const POINTL *points)
{
    std::fflush(stdout);
    const int saved = dup(1), null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    const LONG rc = PyxFillPolygon(h, count, points);
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(null);
    return rc;
}

std::vector<BYTE> file_bytes(const fs::path &p)
{
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

std::vector<BYTE> png_of(HIMAGE h)
{
    std::vector<BYTE> out;
    EXPECT_TRUE(imageio::write_memory(h, imageio::Format::Png, out));
    return out;
}

Image read(const fs::path &p)
{
    HIMAGE h = nullptr;
    const auto r = imageio::read_file(p.string(), &h);
    EXPECT_TRUE(r) << p << ": " << r.message;
    return Image(h);
}

const Kind &kind(const char *name)
{
    for (const auto &k : kKinds)
        if (std::string(k.name) == name) return k;
    return kKinds[0];
}

void PyxTool::SetUpTestSuite()
{
    // ctest runs the tests of this suite as parallel processes: each
    // makes its own fixtures.
    tmp_ = std::make_unique<zevtest::TempDir>("pyx_cli");
    dir_ = tmp_->path();
    // The fixtures: every kind of image, 23 x 17 (odd widths catch
    // partial bytes), a second true-colour and gray image, and a mask.
    for (const auto &k : kKinds) save(make_image(k, 23, 17, false, 5).get(), k.name);
    save(make_image(kind("truecolor"), 25, 19, false, 9).get(), "truecolor2");
    save(make_image(kind("gray8"), 12, 10, false, 11).get(), "gray8b");
    save(make_image(kind("gray8"), 25, 19, false, 13).get(), "alpha");
    HIMAGE mask = nullptr;
    PyxCreateImage(&mask, 40, 36, 8, 0, 0, PYX_IMAGETYPE_GRAY);
    PyxFillSubImage(nullptr, mask, 10, 10, 10, 10, 255, nullptr);
    const POINTL tri[] = {{25, 5}, {25, 30}, {38, 30}};
    fill_polygon_quietly(mask, 3, tri);
    save(mask, "mask");
    PyxDeleteImage(mask);
    std::ofstream(dir_ / "kernel.txt") << "# a 3 x 3 blur\n1 2 1\n2 4 2  # centre row\n1 2 1\n";
}

void PyxTool::save(HIMAGE h, const std::string &name)
{
    ASSERT_TRUE(imageio::write_file(h, (dir_ / (name + ".png")).string()));
}

std::unique_ptr<zevtest::TempDir> PyxTool::tmp_;
fs::path PyxTool::dir_;

} // namespace pyxtest
