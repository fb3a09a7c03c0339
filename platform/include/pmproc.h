// pmproc.h -- procedure handles: 32-bit words that stand for procedure
// addresses in records whose layout has 4-byte procedure fields (a 64-bit
// address does not fit there). A module registers a procedure and stores
// the handle; the caller turns the handle back into the address. Handles
// are never reused, and 0 is no procedure.
#pragma once

#include "pmtypes.h"

typedef ULONG PFNHANDLE;

namespace zev::proc {

using Address = void (*)();

// The handle of a procedure (the same handle again for the same address);
// 0 for a null address.
PFNHANDLE handle_of(Address pfn);
// The procedure behind a handle; null for 0 or a handle never given out.
Address address_of(PFNHANDLE h);

template <typename F> PFNHANDLE handle(F *pfn)
{
    return handle_of(reinterpret_cast<Address>(pfn));
}
template <typename F> F *procedure(PFNHANDLE h)
{
    return reinterpret_cast<F *>(address_of(h));
}

} // namespace zev::proc
