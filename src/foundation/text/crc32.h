#pragma once

#include <cstdint>

// CRC-32 over the reflected polynomial 0xEDB88320, table-driven. Every result is the raw
// register, never complemented at the end: the conventional CRC-32 of a block is the bitwise
// complement of `Crc32_Bytes`. Map keys, buffer checksums and network data all use the raw form,
// so stored values depend on it.
//
// The table is built by `Crc32_InitTable` at start-up; every function below also builds it on
// first use, so a call made before start-up cannot read an empty table.
void Crc32_InitTable();

// Register started at 0xFFFFFFFF and run over the bytes; a length of 0 or less gives 0xFFFFFFFF.
uint32_t Crc32_Bytes(const void* bytes, int32_t length);
// The same over a text's bytes without its NUL; null gives 0xFFFFFFFF.
uint32_t Crc32_String(const char* text);
uint32_t Crc32_StringNoNull(const char* text);
// Runs a given register on over more bytes (a length of 0 or less leaves it as it is).
uint32_t Crc32_Update(const void* bytes, int32_t length, uint32_t crc);
uint32_t Crc32_UpdateString(const char* text, uint32_t crc);
// Over the value's bytes, least significant first.
uint32_t Crc32_Int32(uint32_t value);
uint32_t Crc32_Int64(uint64_t value);
