// sane.h -- libsane for the device: the library's lifetime in the process
// and typed access to a handle's options by name.
#pragma once

#include "spisane/spisane.h"

#include <string>

#include <signal.h>

namespace spisane::detail {

// sane_init on the first use in the process, sane_exit after the last one:
// each device holds the library while it exists.
class Library
{
  public:
    Library();
    ~Library();
    Library(const Library &) = delete;
    Library &operator=(const Library &) = delete;
    bool ok() const { return ok_; }
    SANE_Int version() const { return version_; }

  private:
    bool ok_ = false;
    SANE_Int version_ = 0;
};

// SIGPIPE held back on this thread while it lives: a backend that writes
// to a connection whose other side has gone (net, when saned goes away)
// gets EPIPE and reports an I/O error instead of ending the process. A
// SIGPIPE raised meanwhile is taken out before the mask is restored.
class QuietPipe
{
  public:
    QuietPipe();
    ~QuietPipe();
    QuietPipe(const QuietPipe &) = delete;
    QuietPipe &operator=(const QuietPipe &) = delete;

  private:
    sigset_t old_;
};

// Options of an open handle, found by name each time: a backend may
// rebuild its descriptors after a set (SANE_INFO_RELOAD_OPTIONS).
class Options
{
  public:
    explicit Options(SANE_Handle h) : h_(h) {}
    // Index of an active option, or -1.
    int find(const char *name) const;
    const SANE_Option_Descriptor *descriptor(int index) const;
    SANE_Status set_string(const char *name, const std::string &value);
    SANE_Status set_number(const char *name, double value); // INT or FIXED, rounded to quant
    bool get_number(const char *name, double &value) const;
    // Any option from a "NAME", "VALUE" text pair, as scanimage would take it.
    SANE_Status set_text(const std::string &name, const std::string &value);
    // What the mapping reads.
    OptionFacts facts() const;

  private:
    SANE_Handle h_;
};

} // namespace spisane::detail
