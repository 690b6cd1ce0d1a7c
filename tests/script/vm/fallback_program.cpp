// The program the fallback test plays packages with (tests/CMakeLists.txt, kestle-fallbacks): the
// engine's own entry, with the fast loop that counts what it leaves to the general handler, and
// the count on standard error as the process ends, however the game ended it.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "game/start/program_entry.h"
#include "platform/sanitizer_defaults.h"
#include "script/vm/fallback_count.h"

namespace {

void ReportFallbacks() {
    const std::string report = VM_FallbackReport();
    std::fputs(report.c_str(), stderr);
    std::fflush(stderr);
}

} // namespace

int main(int argc, char** argv) {
    std::atexit(ReportFallbacks);
    return Kestle_Main(argc, argv);
}
