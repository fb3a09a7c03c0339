// sanetest.h -- the tests' own SANE: the configuration shipped beside the
// tests (sane.d/client: the test and net backends; never /etc), a check
// that the test backend is there, and scanimage as the peer, its PNM read
// into memory.
#pragma once

#include <spisane/spisane.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace zevtest {

inline std::string sane_config_dir(const char *which = "client")
{
    return std::string(ZEV_TEST_DATA_DIR) + "/sane.d/" + which;
}

// Points libsane at the tests' configuration; before the first sane_init
// of the process (every device holds the library, so between tests too).
inline void use_test_sane_config()
{
    ::setenv("SANE_CONFIG_DIR", sane_config_dir().c_str(), 1);
    // The net backend must not wait for a saned that is not there.
    ::setenv("SANE_NET_TIMEOUT", "5", 1);
}

// Empty when the test backend can be used, else why not.
inline std::string test_backend_missing()
{
    use_test_sane_config();
    std::vector<spisane::DeviceInfo> devices;
    std::string error;
    if (!spisane::list_devices(devices, &error)) return "libsane: " + error;
    for (const auto &d : devices)
        if (d.name == "test:0") return {};
    return "libsane's test backend is not installed";
}

#define ZEV_REQUIRE_SANE_TEST_BACKEND()                                                            \
    do {                                                                                           \
        if (const std::string why = ::zevtest::test_backend_missing(); !why.empty())               \
            GTEST_SKIP() << why;                                                                   \
    } while (0)

// A PNM image: P4 (1 = black), P5 or P6, samples of 8 or 16 bits.
struct Pnm
{
    char kind = 0; // '4', '5', '6'
    int width = 0, height = 0, maxval = 1;
    std::size_t stride = 0; // bytes from row to row
    std::vector<unsigned char> data;

    std::size_t row_bytes() const
    {
        const int per = maxval > 255 ? 2 : 1;
        switch (kind) {
        case '4':
            return static_cast<std::size_t>((width + 7) / 8);
        case '6':
            return static_cast<std::size_t>(3 * width * per);
        default:
            return static_cast<std::size_t>(width * per);
        }
    }
    const unsigned char *row(int y) const
    {
        return data.data() + stride * static_cast<std::size_t>(y);
    }
};

inline bool parse_pnm(const std::string &bytes, Pnm &out)
{
    std::size_t pos = 0;
    auto token = [&]() {
        for (;;) {
            while (pos < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[pos])))
                ++pos;
            if (pos < bytes.size() && bytes[pos] == '#') {
                while (pos < bytes.size() && bytes[pos] != '\n') ++pos;
                continue;
            }
            break;
        }
        std::string t;
        while (pos < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[pos])))
            t += bytes[pos++];
        return t;
    };
    const std::string magic = token();
    if (magic.size() != 2 || magic[0] != 'P') return false;
    out.kind = magic[1];
    out.width = std::atoi(token().c_str());
    out.height = std::atoi(token().c_str());
    out.maxval = out.kind == '4' ? 1 : std::atoi(token().c_str());
    ++pos; // the one white-space character before the data
    out.data.assign(bytes.begin() + static_cast<long>(std::min(pos, bytes.size())), bytes.end());
    if (out.width <= 0 || out.height <= 0) return false;
    // scanimage writes each line as the device sends it, padding bytes at
    // its end included (the test backend's "ppl-loss"), under a header that
    // gives only the pixels: the rows are then that much further apart.
    const auto rows = static_cast<std::size_t>(out.height);
    out.stride = out.row_bytes();
    if (out.data.size() % rows == 0 && out.data.size() / rows > out.stride)
        out.stride = out.data.size() / rows;
    return out.data.size() >= out.stride * rows;
}

// Runs scanimage on the device with the given options (each "--name=value"
// or "-x 200" as scanimage takes them), bounded in time, and reads its PNM.
inline bool scanimage(const std::string &device, const std::vector<std::string> &args, Pnm &out,
                      std::string *error = nullptr)
{
    std::string cmd = "timeout 60 scanimage --format=pnm -d '" + device + "'";
    for (const std::string &a : args) cmd += " '" + a + "'";
    cmd += " 2>/dev/null";
    FILE *p = ::popen(cmd.c_str(), "r");
    if (!p) return false;
    std::string bytes;
    char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) bytes.append(buf, n);
    const int rc = ::pclose(p);
    if (rc != 0 || !parse_pnm(bytes, out)) {
        if (error) *error = "scanimage failed: " + cmd;
        return false;
    }
    return true;
}

} // namespace zevtest
