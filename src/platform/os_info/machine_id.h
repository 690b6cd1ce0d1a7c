#pragma once

#include <cstddef>

// The machine's identifier, which the system keeps in /etc/machine-id (32 hexadecimal characters
// written once at installation): its first line without white space into `out`. False, with
// `out` empty, when there is none or it does not fit.
bool OsInfo_MachineId(char* out, size_t outBytes);
