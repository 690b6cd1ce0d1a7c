#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "script/builtins/builtin_functions.h"

// The HTTP built-ins (registered with the file family) and the results their requests end in.

BuiltinRoutine F_HttpPostString;
BuiltinRoutine F_HttpGet;
BuiltinRoutine F_HttpGetFile;
BuiltinRoutine F_HttpRequest;
BuiltinRoutine F_HttpGetRequestCrossorigin;
BuiltinRoutine F_HttpSetRequestCrossorigin;

// The request's header lines from a ds_map ("Name: value" and CR LF each, in the map's order).
// A "Content-Length" entry lowers a negative or larger body length to its number, and the line
// carries the body length. False, with `refused` naming the entry, when a name is not an HTTP
// token or a value holds CR or LF: such a request is not sent.
bool BuildRequestHeaders(int32_t map, int32_t* bodyLength, std::string* text, std::string* refused);
