// profile_fuzz.cpp -- zevhost's profile file: any contents are either taken
// or refused with a message, and what is taken holds only values the
// scanner module can read (at most 63 characters, valid numbers).
#include <host.h>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zevhost::ProfileStore p;
    p.set_path("fuzz.profile");
    std::string error;
    const std::string text(reinterpret_cast<const char *>(data), size);
    if (p.parse(text, &error)) {
        const std::string settings = p.get(SCN_NAME);
        if (!settings.empty() && !zevhost::ProfileStore::valid_settings(settings)) std::abort();
        if (p.get(SCN_KEY_BACKGROUND).size() > 63) std::abort();
    } else if (error.empty()) {
        std::abort();
    }
    return 0;
}
