#include <gtest/gtest.h>

#include <set>
#include <string>

#include "audio/audio_registrars.h"
#include "script/builtins/builtin_functions.h"
#include "script/script_fixture.h"
#include "support/call_builtin.h"
#include "support/vm_fixture.h"

// Every name of the audio family is carried out: a package that calls one loads and gets the
// engine's own answer, never the not-available error.

namespace {

void RegisterAudioNames() {
    int32_t index;
    if (!Function_Find("audio_play_sound", &index)) RegisterAudioFunctions();
}

// Walks the registered table: of the family's 96 names, none is left not available.
TEST(AudioBuiltins, NoNameOfTheFamilyIsNotAvailable) {
    RegisterAudioNames();
    int32_t first = -1, last = -1;
    ASSERT_TRUE(Function_Find("MCI_command", &first));
    ASSERT_TRUE(Function_Find("audio_debug", &last));
    ASSERT_EQ(last - first + 1, 96);
    std::set<std::string> notAvailable;
    for (int32_t index = first; index <= last; ++index) {
        const char* name = nullptr;
        BuiltinFn routine = nullptr;
        int32_t count = 0;
        Function_GetInfo(index, &name, &routine, &count);
        if (routine == Function_NotAvailable) notAvailable.insert(name);
    }
    EXPECT_TRUE(notAvailable.empty()) << notAvailable.size() << " names still not available, first "
                                      << (notAvailable.empty() ? "" : *notAvailable.begin());
}

} // namespace
