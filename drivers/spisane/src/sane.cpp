// sane.cpp -- libsane's lifetime, typed option access and the device list.
#include "sane.h"

#include <sane/saneopts.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace spisane::detail {

namespace {

// libraryMutex guards libraryUsers and libraryVersion together, so that only the first Library in
// the process calls sane_init and only the last calls sane_exit, even when devices open and close
// on different threads.
std::mutex libraryMutex;
int libraryUsers = 0;
SANE_Int libraryVersion = 0;

// FIXED words are in SANE's fixed-point form and are unfixed to a double, while INT words are
// taken as they are. Every number read here passes through this, so callers work in plain units
// such as dpi or mm.
double value_of(const SANE_Option_Descriptor &d, SANE_Word w)
{
    return d.type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : static_cast<double>(w);
}

// This is the inverse of value_of. An INT option gets the nearest integer (299.6 becomes 300),
// while a FIXED option keeps the fraction.
SANE_Word word_of(const SANE_Option_Descriptor &d, double v)
{
    return d.type == SANE_TYPE_FIXED ? SANE_FIX(v) : static_cast<SANE_Word>(std::lround(v));
}

} // namespace

Library::Library()
{
    // The pipe is quieted before the lock is taken, so a SIGPIPE raised while sane_init runs is
    // held back as QuietPipe describes.
    QuietPipe quiet;
    std::lock_guard lock(libraryMutex);
    // If the first sane_init fails, ok_ stays false and the count stays zero. The next Library
    // then tries sane_init again, and this one's destructor does nothing. Later users skip
    // sane_init and share the version stored by the first.
    if (libraryUsers == 0 && sane_init(&libraryVersion, nullptr) != SANE_STATUS_GOOD) return;
    ++libraryUsers;
    ok_ = true;
    version_ = libraryVersion;
}

Library::~Library()
{
    // A Library that never counted itself must not decrement the count, or a failed start would
    // call sane_exit under another device.
    if (!ok_) return;
    QuietPipe quiet;
    std::lock_guard lock(libraryMutex);
    if (--libraryUsers == 0) sane_exit();
}

QuietPipe::QuietPipe()
{
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    // The previous mask is kept in old_, so the destructor restores exactly it and SIGPIPE stays
    // blocked if it already was.
    pthread_sigmask(SIG_BLOCK, &pipe, &old_);
}

QuietPipe::~QuietPipe()
{
    sigset_t pipe, pending;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    // This runs only when SIGPIPE was unblocked before. A pending one would otherwise be delivered
    // as soon as the mask is restored and, with the default action, end the process. The zero
    // timeout takes it out without waiting.
    if (!sigismember(&old_, SIGPIPE) && sigpending(&pending) == 0 &&
        sigismember(&pending, SIGPIPE)) {
        const timespec now{};
        sigtimedwait(&pipe, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}

int Options::find(const char *name) const
{
    // Option 0 is SANE's option count, so the search starts at 1 and runs until the backend
    // returns no descriptor. An inactive match gives -1, the same as an absent option.
    for (SANE_Int i = 1;; ++i) {
        const SANE_Option_Descriptor *d = sane_get_option_descriptor(h_, i);
        if (!d) return -1;
        if (d->name && std::strcmp(d->name, name) == 0)
            return SANE_OPTION_IS_ACTIVE(d->cap) ? i : -1;
    }
}

const SANE_Option_Descriptor *Options::descriptor(int index) const
{
    return sane_get_option_descriptor(h_, index);
}

SANE_Status Options::set_string(const char *name, const std::string &value)
{
    const int i = find(name);
    if (i < 0) return SANE_STATUS_UNSUPPORTED;
    const SANE_Option_Descriptor *d = descriptor(i);
    if (d->type != SANE_TYPE_STRING) return SANE_STATUS_INVAL;
    std::string buf = value;
    // The buffer is zero-padded to the option's declared size, since the backend reads that many
    // bytes. A longer value is passed whole with its terminator.
    buf.resize(std::max<std::size_t>(static_cast<std::size_t>(d->size), value.size() + 1), '\0');
    return sane_control_option(h_, i, SANE_ACTION_SET_VALUE, buf.data(), nullptr);
}

SANE_Status Options::set_number(const char *name, double value)
{
    const int i = find(name);
    if (i < 0) return SANE_STATUS_UNSUPPORTED;
    const SANE_Option_Descriptor *d = descriptor(i);
    if (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED) return SANE_STATUS_INVAL;
    // Only range constraints are adjusted; a value for a listed option goes to the backend as
    // given.
    if (d->constraint_type == SANE_CONSTRAINT_RANGE) {
        const SANE_Range &r = *d->constraint.range;
        const double lo = value_of(*d, r.min), hi = value_of(*d, r.max);
        const double q = value_of(*d, r.quant);
        // The value is clamped, then raised to a step from lo. With lo 0, quant 0.5 and 10.2 asked
        // for, 10.2/0.5 is 20.4 and ceil gives 21, so 10.5 is set. The 1e-9 keeps an exact step
        // such as 10.0 where it is.
        value = std::clamp(value, lo, hi);
        // Up to the next step, so that a length covers the lines asked for.
        if (q > 0) value = std::min(hi, lo + std::ceil((value - lo) / q - 1e-9) * q);
    }
    SANE_Word w = word_of(*d, value);
    // No info word is asked for, so a backend that adjusts the value or reloads its options is not
    // seen here. Each call looks the option up again by name.
    return sane_control_option(h_, i, SANE_ACTION_SET_VALUE, &w, nullptr);
}

bool Options::get_number(const char *name, double &value) const
{
    const int i = find(name);
    if (i < 0) return false;
    const SANE_Option_Descriptor *d = descriptor(i);
    // On any failure, value is left as it was; facts() relies on this to keep f.current at its
    // default.
    if ((d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED) || d->size < 4) return false;
    SANE_Word w = 0;
    if (sane_control_option(h_, i, SANE_ACTION_GET_VALUE, &w, nullptr) != SANE_STATUS_GOOD)
        return false;
    value = value_of(*d, w);
    return true;
}

SANE_Status Options::set_text(const std::string &name, const std::string &value)
{
    const int i = find(name.c_str());
    if (i < 0) return SANE_STATUS_UNSUPPORTED;
    const SANE_Option_Descriptor *d = descriptor(i);
    switch (d->type) {
    case SANE_TYPE_BOOL: {
        // Any other text, including "no" or a typo, sets the option to false.
        SANE_Bool b = value == "yes" || value == "true" || value == "1" || value == "on";
        return sane_control_option(h_, i, SANE_ACTION_SET_VALUE, &b, nullptr);
    }
    case SANE_TYPE_INT:
    case SANE_TYPE_FIXED: {
        char *end = nullptr;
        // The whole text must be a number: "300" is taken, while "300dpi" or an empty text gives
        // SANE_STATUS_INVAL. Unlike set_number, there is no clamping or stepping.
        const double v = std::strtod(value.c_str(), &end);
        if (end == value.c_str() || *end) return SANE_STATUS_INVAL;
        SANE_Word w = word_of(*d, v);
        return sane_control_option(h_, i, SANE_ACTION_SET_VALUE, &w, nullptr);
    }
    case SANE_TYPE_STRING:
        return set_string(name.c_str(), value);
    case SANE_TYPE_BUTTON:
        // A button takes no value; setting it presses it, whatever the text.
        return sane_control_option(h_, i, SANE_ACTION_SET_VALUE, nullptr, nullptr);
    default:
        return SANE_STATUS_UNSUPPORTED;
    }
}

OptionFacts Options::facts() const
{
    OptionFacts f;
    // Each fact is filled only from an active option with the constraint type read here. Otherwise
    // the OptionFacts default stays, and map_capabilities falls back, for example to one mode from
    // the frame format.
    if (int i = find(SANE_NAME_SCAN_MODE); i >= 0) {
        const SANE_Option_Descriptor *d = descriptor(i);
        if (d->constraint_type == SANE_CONSTRAINT_STRING_LIST)
            for (const SANE_String_Const *s = d->constraint.string_list; *s; ++s)
                f.modes.emplace_back(*s);
    }
    if (int i = find(SANE_NAME_BIT_DEPTH); i >= 0) {
        const SANE_Option_Descriptor *d = descriptor(i);
        // word_list[0] holds the number of entries that follow, so the entries run from 1 to that
        // count inclusive.
        if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST)
            for (SANE_Int k = 1; k <= d->constraint.word_list[0]; ++k)
                f.depths.push_back(static_cast<int>(value_of(*d, d->constraint.word_list[k])));
    }
    if (int i = find(SANE_NAME_SCAN_RESOLUTION); i >= 0) {
        const SANE_Option_Descriptor *d = descriptor(i);
        if (d->constraint_type == SANE_CONSTRAINT_RANGE) {
            f.resolutionRange = true;
            f.resMin = value_of(*d, d->constraint.range->min);
            f.resMax = value_of(*d, d->constraint.range->max);
            f.resQuant = value_of(*d, d->constraint.range->quant);
        } else if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST) {
            for (SANE_Int k = 1; k <= d->constraint.word_list[0]; ++k)
                f.resList.push_back(value_of(*d, d->constraint.word_list[k]));
        }
        // If the read fails, current keeps its default, and takes() counts a current of zero or
        // less as no resolution known.
        get_number(SANE_NAME_SCAN_RESOLUTION, f.current);
    }
    auto range = [this](const char *name, bool wantMax, double &out) {
        const int i = find(name);
        if (i < 0) return false;
        const SANE_Option_Descriptor *d = descriptor(i);
        // Only ranges in millimetres count; geometry in pixels or given as a list leaves the width
        // or length unset.
        if (d->constraint_type != SANE_CONSTRAINT_RANGE || d->unit != SANE_UNIT_MM) return false;
        out = value_of(*d, wantMax ? d->constraint.range->max : d->constraint.range->min);
        return true;
    };
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    // The width runs from the top-left minimum to the bottom-right maximum: tl-x from 0 and br-x
    // up to 215.9 give 215.9 mm. If tl-x is not a mm range, x0 stays 0.
    if (range(SANE_NAME_SCAN_BR_X, true, x1)) {
        range(SANE_NAME_SCAN_TL_X, false, x0);
        f.widthMM = x1 - x0;
    }
    if (range(SANE_NAME_SCAN_BR_Y, true, y1)) {
        range(SANE_NAME_SCAN_TL_Y, false, y0);
        f.lengthMM = y1 - y0;
    }
    SANE_Parameters p{};
    // Without geometry the width comes from the parameters: 2550 pixels per line at 300 dpi gives
    // 2550 * 25.4 / 300 = 215.9 mm.
    if (sane_get_parameters(h_, &p) == SANE_STATUS_GOOD) {
        f.frameFormat = p.format;
        f.frameDepth = p.depth;
        // No geometry: the width the current parameters cover.
        if (f.widthMM <= 0 && f.current > 0) f.widthMM = p.pixels_per_line * 25.4 / f.current;
    }
    return f;
}

} // namespace spisane::detail

namespace spisane {

bool list_devices(std::vector<DeviceInfo> &out, std::string *error)
{
    out.clear();
    // quiet is made before lib, so it is destroyed after it, and SIGPIPE stays blocked while
    // sane_exit runs in lib's destructor.
    detail::QuietPipe quiet;
    detail::Library lib;
    if (!lib.ok()) {
        if (error) *error = "libsane cannot be started";
        return false;
    }
    const SANE_Device **list = nullptr;
    // SANE_FALSE asks for network devices as well as local ones.
    if (const SANE_Status st = sane_get_devices(&list, SANE_FALSE); st != SANE_STATUS_GOOD) {
        if (error) *error = sane_strstatus(st);
        return false;
    }
    // The list belongs to libsane and lasts only until sane_exit, so each string is copied before
    // lib ends. A null field becomes an empty string.
    for (; list && *list; ++list) {
        const SANE_Device &d = **list;
        out.push_back({d.name ? d.name : "", d.vendor ? d.vendor : "", d.model ? d.model : "",
                       d.type ? d.type : ""});
    }
    return true;
}

} // namespace spisane
