#pragma once

#include <cstddef>

// How the engine splits a command line into tokens, for its own command line and for the
// arguments of programs it starts. White space is every byte from 1 to 32 (bytes of 128 and above
// belong to UTF-8 text); a double quote toggles quoting and is dropped; white space inside quotes
// is kept. Nothing else is special: no escapes, no variables, no globbing. So the characters a,
// quote, b, space, c, quote make the one token "ab c", and a pair of quotes alone the empty token.

struct CommandLineToken {
    size_t next;   // the byte after the token (the one that ended it), where the next search starts
    size_t length; // the token's whole length, also when `token` was too small for it
    bool found;    // false when only white space (or nothing) was left
};

// Reads the token that starts at or after byte `position` of `line` into `token` (at most
// `tokenBytes` - 1 bytes and a terminator). A null line has no tokens.
CommandLineToken CommandLine_NextToken(const char* line, size_t position, char* token, size_t tokenBytes);
