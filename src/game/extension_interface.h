#pragma once

#include <cstdint>

#include "system/extension_interface.h"

// The table of engine routines a native library's entry point receives (system/extension_interface.h
// lays it out). Its routines stand on every floor, so the game fills it, through the system
// floor's `SystemHooks::fillExtensionInterface`. Most slots are the engine's own routines; the
// rest are the small adapters below and in the table's file. Every routine that can raise a
// runtime error holds it while a library runs (system/extensions/library_errors.h).

// Fills every slot: entry 31 null, 54 and 55 the addresses of the spare cell and the requests' id
// counter, the rest routines.
void ExtensionInterface_Fill(CVKestleInterface* table);

// The adapters the table alone needs.

// A copy of the buffer's used bytes (up to the highest written, not its capacity) in a new block
// the caller frees with the memory manager, under "g_pBufferMutex": false (outputs untouched) when
// no buffer has the index; an empty buffer gives a null block and size 0.
bool Buffer_CopyOut(int32_t buffer, void** data, int32_t* size);
// The buffer copy of `size` source bytes to the destination offset, under "g_pBufferMutex",
// growing and wrapping the buffer as asked: its answer, or -1 when no buffer has the index.
int32_t Buffer_CopyIn(int32_t buffer, int32_t offset, const void* source, int32_t size, bool grow, bool wrap);
// Base64 of `length` bytes with its terminating zero, when the output has room for the text plus
// at least four more bytes; otherwise false and nothing written.
bool Base64_EncodeTo(const void* data, int32_t length, char* output, int32_t outputSize);
// The mapped path into the output when it fits with its terminator; else the output is left empty
// (when it has a byte) and the answer is false, as for a refused path (null, and for the save area
// empty).
bool BundlePath_Resolve(char* output, int32_t size, const char* path);
bool SavePath_Resolve(char* output, int32_t size, const char* path);
// The names of the struct's members in its table's order, while fewer than *count were written;
// *count becomes the number written and the answer is the struct's member count. A null count
// reads as room for none; a value that is no struct, or a struct without members, gives 0.
int32_t Struct_GetKeys(RValue* structValue, const char** names, int32_t* count);
// The argument's address when it is a struct; else the runtime error "%s argument %d incorrect
// type (%s) expecting a struct (object)" and null.
RValue* ArgGetStruct(RValue* arguments, int32_t index);
// The engine's hash of a value; an unset value reports "HASH argument is unset" and answers the
// low 32 bits of its payload.
uint32_t ExtensionInterface_Hash(const RValue* value);
