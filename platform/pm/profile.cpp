// profile.cpp -- the profile functions on an INI file.
//
// File form: "[application]" lines, then "key=value" lines. Values are kept
// as bytes with '\\', line ends, '=' at the start, '[' and bytes below 0x20
// written as \xNN, so binary data and texts of any kind survive. The file is
// read for every query and rewritten (through a temporary file) for every
// write: profiles are small and written rarely.

#include "pmprf.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace {

using Ini = std::map<std::string, std::map<std::string, std::string>>;

// Serializes every public profile call, because each write is a whole read-modify-write of the
// file.
std::mutex g_lock;
std::string g_path; // empty: the default

std::string default_path()
{
    // XDG_CONFIG_HOME if set and non-empty, else ~/.config, else the temporary directory; the file
    // is zev/user.ini below it.
    const char *xdg = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::path base;
    if (xdg && *xdg)
        base = xdg;
    else if (const char *home = std::getenv("HOME"); home && *home)
        base = std::filesystem::path(home) / ".config";
    else
        base = std::filesystem::temp_directory_path();
    return (base / "zev" / "user.ini").string();
}

std::string path_of(HINI hini)
{
    // Only the two profile handles resolve. Any other handle gives an empty path, so lookups fail
    // and writes return FALSE.
    if (hini != HINI_USERPROFILE && hini != HINI_PROFILE) return {};
    return g_path.empty() ? default_path() : g_path;
}

std::string escape(const std::string &s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        // Escapes control bytes, backslash, 0x7F, and a leading '[' or space. For example, a tab
        // followed by A is written as \x09A.
        if (c < 0x20 || c == '\\' || c == 0x7F || (i == 0 && (c == '[' || c == ' '))) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string unescape(const std::string &s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // Decodes a backslash, x and two hex digits, then skips all four characters. A backslash
        // in any other form is copied as it is.
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x') {
            out += static_cast<char>(std::strtol(s.substr(i + 2, 2).c_str(), nullptr, 16));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

Ini read_ini(const std::string &path)
{
    Ini ini;
    // A missing or unreadable file gives an empty profile.
    std::ifstream in(path, std::ios::binary);
    std::string line, app;
    while (std::getline(in, line)) {
        // Strips the CR of CRLF line ends.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        // Pairs that come before any section line are filed under the empty application name.
        if (line[0] == '[' && line.back() == ']') {
            app = unescape(line.substr(1, line.size() - 2));
            continue;
        }
        // The first '=' separates key from value, which works because keys are written with '='
        // escaped; lines without '=' are ignored.
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        ini[app][unescape(line.substr(0, eq))] = unescape(line.substr(eq + 1));
    }
    return ini;
}

bool write_ini(const std::string &path, const Ini &ini)
{
    std::error_code ec;
    std::filesystem::path p(path);
    // A failure to create the directory is not reported here; it shows up when the temporary file
    // cannot be opened.
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
    // Writing to a temporary file and renaming it means a failed write leaves the old profile
    // intact.
    std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        for (const auto &[app, keys] : ini) {
            // Applications without keys are not written, so deleting the last key drops the
            // section.
            if (keys.empty()) continue;
            out << '[' << escape(app) << "]\n";
            for (const auto &[k, v] : keys) {
                std::string ek = escape(k);
                // '=' inside a key would end it early.
                std::string safe;
                for (char c : ek) safe += c == '=' ? std::string("\\x3D") : std::string(1, c);
                out << safe << '=' << escape(v) << '\n';
            }
            out << '\n';
        }
        // A stream error after writing returns false and leaves the temporary file behind.
        if (!out) return false;
    }
    std::filesystem::rename(tmp, path, ec);
    return !ec;
}

bool lookup(HINI hini, PCSZ app, PCSZ key, std::string *out)
{
    std::string path = path_of(hini);
    // A null application or key counts as not found.
    if (path.empty() || !app || !key) return false;
    Ini ini = read_ini(path);
    auto a = ini.find(app);
    if (a == ini.end()) return false;
    auto k = a->second.find(key);
    if (k == a->second.end()) return false;
    *out = k->second;
    return true;
}

BOOL store(HINI hini, PCSZ app, PCSZ key, const std::string *value)
{
    std::string path = path_of(hini);
    // A null key deletes the whole application, a null value deletes just the key, and anything
    // else sets the value.
    if (path.empty() || !app || !*app) return FALSE;
    Ini ini = read_ini(path);
    if (!key)
        ini.erase(app);
    else if (!value) {
        auto a = ini.find(app);
        if (a != ini.end()) a->second.erase(key);
    } else {
        ini[app][key] = *value;
    }
    return write_ini(path, ini) ? TRUE : FALSE;
}

} // namespace

ULONG PrfQueryProfileString(HINI hini, PCSZ pszApp, PCSZ pszKey, PCSZ pszDefault, PVOID pBuffer,
                            ULONG cchBufferMax)
{
    std::lock_guard lock(g_lock);
    // Without room for even the terminator, returns 0 and writes nothing.
    if (!pBuffer || cchBufferMax == 0) return 0;
    std::string v;
    if (!lookup(hini, pszApp, pszKey, &v)) v = pszDefault ? pszDefault : "";
    // A stored value ends at its first zero byte when read as a string.
    v = v.substr(0, std::strlen(v.c_str()));
    // Truncates to leave room for the terminator, and the count returned includes it. "hello" into
    // a 4-byte buffer gives "hel" and returns 4.
    ULONG n = static_cast<ULONG>(std::min<size_t>(v.size(), cchBufferMax - 1));
    std::memcpy(pBuffer, v.data(), n);
    static_cast<char *>(pBuffer)[n] = 0;
    return n + 1;
}

BOOL PrfWriteProfileString(HINI hini, PCSZ pszApp, PCSZ pszKey, PCSZ pszData)
{
    std::lock_guard lock(g_lock);
    std::string v = pszData ? pszData : "";
    return store(hini, pszApp, pszKey, pszData ? &v : nullptr);
}

LONG PrfQueryProfileInt(HINI hini, PCSZ pszApp, PCSZ pszKey, LONG sDefault)
{
    std::lock_guard lock(g_lock);
    std::string v;
    if (!lookup(hini, pszApp, pszKey, &v)) return sDefault;
    char *end = nullptr;
    // Base-10 digits only: "12abc" gives 12, and a value with no leading number gives the default.
    long r = std::strtol(v.c_str(), &end, 10);
    return end == v.c_str() ? sDefault : static_cast<LONG>(r);
}

BOOL PrfQueryProfileSize(HINI hini, PCSZ pszApp, PCSZ pszKey, PULONG pulReqLen)
{
    std::lock_guard lock(g_lock);
    std::string v;
    if (!pulReqLen || !lookup(hini, pszApp, pszKey, &v)) return FALSE;
    *pulReqLen = static_cast<ULONG>(v.size());
    return TRUE;
}

BOOL PrfQueryProfileData(HINI hini, PCSZ pszApp, PCSZ pszKey, PVOID pBuffer, PULONG pulBuffLen)
{
    std::lock_guard lock(g_lock);
    std::string v;
    if (!pulBuffLen || !lookup(hini, pszApp, pszKey, &v)) return FALSE;
    // Copies at most the caller's length. A 10-byte value into 4 bytes copies 4, stores 4 and
    // returns FALSE. A null buffer copies nothing but still receives the length.
    ULONG n = static_cast<ULONG>(std::min<size_t>(v.size(), *pulBuffLen));
    if (pBuffer && n) std::memcpy(pBuffer, v.data(), n);
    *pulBuffLen = n;
    return n == v.size() ? TRUE : FALSE;
}

BOOL PrfWriteProfileData(HINI hini, PCSZ pszApp, PCSZ pszKey, const void *pData, ULONG cchDataLen)
{
    std::lock_guard lock(g_lock);
    // Null data deletes the key.
    if (!pData) return store(hini, pszApp, pszKey, nullptr);
    std::string v(static_cast<const char *>(pData), cchDataLen);
    return store(hini, pszApp, pszKey, &v);
}

namespace zev::prf {
void set_user_profile_path(const std::string &path)
{
    std::lock_guard lock(g_lock);
    // An empty path makes later calls fall back to the default location.
    g_path = path;
}
std::string user_profile_path()
{
    std::lock_guard lock(g_lock);
    return path_of(HINI_USERPROFILE);
}
} // namespace zev::prf
