#pragma once

#include <string>

// MD5 and SHA-1 digests of script texts and of the game's files, as lower-case hexadecimal text:
// MD5 as its 16 bytes, SHA-1 as its five 32-bit words.
enum class DigestKind { Md5, Sha1 };

// The text's UTF-8 bytes up to its terminator.
std::string Digest_TextUtf8(DigestKind kind, const char* text);
// 16-bit little-endian units made from the text's code points: one unit for a code point below
// 0x10000, else two, its low 16 bits and then the rest (U+1F600 gives 0xF600, 0x0001). These are
// not surrogate pairs: packages compare with digests made this way.
std::string Digest_TextUnicode(DigestKind kind, const char* text);
// The file of the save area when it is there, else that of the bundle area; "" when it is in
// neither or cannot be read.
std::string Digest_File(DigestKind kind, const char* name);
