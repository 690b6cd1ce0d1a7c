#pragma once

#include <cstddef>

// The running kernel's release text as uname gives it ("6.1.0-18-amd64"); false, with `out`
// empty, when it cannot be read or does not fit.
bool OsInfo_KernelRelease(char* out, size_t outBytes);
