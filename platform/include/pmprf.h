// pmprf.h -- profile functions on an INI file. HINI_USERPROFILE is a file
// under the user's configuration directory ($XDG_CONFIG_HOME/zev/user.ini,
// else ~/.config/zev/user.ini); tests point it elsewhere with
// zev::prf::set_user_profile_path.
#pragma once

#include "pmtypes.h"

#include <string>

#define HINI_PROFILE ((HINI)0)
#define HINI_USERPROFILE ((HINI)0xFFFFFFFFu)
#define HINI_SYSTEMPROFILE ((HINI)0xFFFFFFFEu)
#define HINI_USER HINI_USERPROFILE

#ifdef __cplusplus
extern "C" {
#endif

// Returns the number of bytes copied including the terminating zero (0 when
// nothing fits); the default (or an empty text) when the key is absent.
ULONG PrfQueryProfileString(HINI hini, PCSZ pszApp, PCSZ pszKey, PCSZ pszDefault, PVOID pBuffer,
                            ULONG cchBufferMax);
// A null value deletes the key; a null key deletes the whole application.
BOOL PrfWriteProfileString(HINI hini, PCSZ pszApp, PCSZ pszKey, PCSZ pszData);
LONG PrfQueryProfileInt(HINI hini, PCSZ pszApp, PCSZ pszKey, LONG sDefault);
BOOL PrfQueryProfileSize(HINI hini, PCSZ pszApp, PCSZ pszKey, PULONG pulReqLen);
BOOL PrfQueryProfileData(HINI hini, PCSZ pszApp, PCSZ pszKey, PVOID pBuffer, PULONG pulBuffLen);
BOOL PrfWriteProfileData(HINI hini, PCSZ pszApp, PCSZ pszKey, const void *pData, ULONG cchDataLen);

#ifdef __cplusplus
}
#endif

namespace zev::prf {
// Empty path: back to the default under the configuration directory.
void set_user_profile_path(const std::string &path);
std::string user_profile_path();
} // namespace zev::prf
