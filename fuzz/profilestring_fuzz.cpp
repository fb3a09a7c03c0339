// profilestring_fuzz.cpp -- settings strings from the host's profile are
// outside data: any text is read without reading past it, and what is read
// is written back inside the 64-byte buffer and reads back the same.

#include <scnmustk.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The text as the host hands it over: terminated, in its own block.
    std::vector<char> text(data, data + size);
    text.push_back('\0');

    SCANNER s{};
    s.usTimeout = 30;
    s.cxSel = 105;
    s.cySel = 100;
    ProfileStringExtract(&s, text.data());
    if (s.cxSel <= 0 || s.cySel <= 0) std::abort();

    std::vector<char> buf(SCN_PROFILE_LEN, 'x');
    ProfileStringBuild(&s, buf.data());
    if (!std::memchr(buf.data(), 0, buf.size())) std::abort();

    // Whatever fits the buffer whole reads back into the same record.
    if (std::strlen(buf.data()) < SCN_PROFILE_LEN - 1) {
        SCANNER t{};
        ProfileStringExtract(&t, buf.data());
        if (t.usMode != s.usMode || t.usTimeout != s.usTimeout || t.cxSel != s.cxSel ||
            t.cySel != s.cySel || t.usWarmUpFirst != s.usWarmUpFirst ||
            t.usWarmUpNext != s.usWarmUpNext || t.fDisplay != s.fDisplay ||
            t.fImageScroll != s.fImageScroll || t.fWarmUp != static_cast<USHORT>(s.fWarmUp))
            std::abort();
    }
    return 0;
}
