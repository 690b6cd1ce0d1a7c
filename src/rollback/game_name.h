#pragma once

#include <string>

// The name a rollback session is started under: "debug", unless a command-line parameter after the
// first begins with "game" and holds a '=' with text after it (the text after the first '='); the
// first such parameter counts, and one with nothing after its '=' leaves "debug".
std::string Rollback_GameName();
