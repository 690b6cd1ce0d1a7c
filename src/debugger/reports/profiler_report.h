#pragma once

#include <cstddef>
#include <cstdint>

// The frame profiler's outputs that need the floors above the recorder (foundation/profiler.h):
// the profile packet of the debugger's status reply (`CProfiler::WritePacket`) and the text report
// of "-profiledump" (`CProfiler::Dump`, `CProfiler::DumpAtEnd`), which names code entries from the
// engine's code list, built-ins from the function table and the platform from os_type.

// The name of an engine category (kind 6), or null for an id past the table.
const char* Profiler_CategoryName(uint32_t id);
// The platform name the report's first line gives for an os_type value ("?" past the table).
const char* Profiler_PlatformName(int32_t osType);
// The report's name for a node key: "[category]", a code entry's name, a built-in's name, or
// "<?>" for what it cannot name.
void Profiler_EntryName(uint32_t key, char* out, size_t size);
