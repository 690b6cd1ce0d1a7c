#include "script/errors/unhandled_exception.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/console.h"
#include "script/errors/runtime_error.h"

namespace {

constexpr char kRule[] = "############################################################################################";
static_assert(sizeof kRule - 1 == 92, "the rule is 92 characters");

} // namespace

void UnhandledException_Compose(const CVVTLException& exception, char* out, int outBytes) {
    const char* message = exception.Message();
    const size_t length = std::strlen(message);
    const char* lineEnd = length > 0 && message[length - 1] == '\n' ? "" : "\n";
    std::snprintf(out, static_cast<size_t>(outBytes), "%s\n%s%s%s\n", kRule, message, lineEnd, kRule);
}

void HandleUnhandledException(const CVVTLException& exception) {
    char text[CVVTLException::kMessageBytes + 256];
    UnhandledException_Compose(exception, text, sizeof text);
    ErrorConsole->Output("ERROR!!! :: %s", text);
    std::fflush(nullptr);
    std::exit(1);
}
