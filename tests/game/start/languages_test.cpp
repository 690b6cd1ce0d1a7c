/*
 * Builds small packages from source text, loads them and checks which language is current after
 * the load and after each selection. The current language is global state, so one selection stays
 * in force until another replaces it. One test works on a filled table, the other on packages
 * whose table stays empty.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/memory/memory_manager.h"
#include "game/start/languages.h"
#include "packbuilder/source.h"
#include "support/package_fixture.h"

namespace {

// Both pointers start null, so a table without a current language yields "(none)". The strings
// belong to the caller and are copied into the result before they are freed.
std::string CurrentName() {
    char* name = nullptr;
    char* region = nullptr;
    Language_GetCurrent(&name, &region);
    std::string result = name != nullptr ? std::string(name) + "/" + (region != nullptr ? region : "(null)") : "(none)";
    MemoryManager_Free(name);
    MemoryManager_Free(region);
    return result;
}

TEST(Languages, SelectFallsBackToTheNameThenToTheFirstLanguage) {
    packbuilder::BuildResult built = packbuilder::BuildFromSource(R"(
lang {
    keys "hello" "bye"
    language "en" "GB" "Hello" "Bye"
    language "en" "" "Hi" "Cheers"
    language "en" "US" "Howdy" "So long"
    language "de" "DE" "Hallo" "Tschuess"
    language "de" "AT" "Servus" "Baba"
}
)");
    ASSERT_TRUE(built.Ok()) << built.error;
    PackageFixture fixture(built.bytes);
    ASSERT_TRUE(fixture.Load()) << fixture.Consoles().Error();
    ASSERT_EQ(Language_Count(), 5);
    EXPECT_EQ(Language_KeyCount(), 2);
    EXPECT_STREQ(Language_KeyName(1), "bye");
    EXPECT_EQ(CurrentName(), "en/GB") << "the first language is selected at load";

    struct Case {
        const char* name;
        const char* region;
        int32_t selected;
    };
    // The expected numbers are positions in the source's order of languages: en/GB is 0, en with
    // no region 1, en/US 2, de/DE 3 and de/AT 4.
    const Case cases[] = {
        {"en", "US", 2}, // exact
        {"en", "AU", 1}, // the name match with an empty region
        {"en", "", 1},
        {"de", "CH", 3}, // no empty region: the first name match; a later one never replaces it
        {"de", "AT", 4},
        {"fr", "FR", 0}, // no such name: the first language
        {"EN", "GB", 0}, // comparisons are case-sensitive
    };
    for (const Case& c : cases) {
        // Starting from index 4 shows that an unknown name really moves the selection: fr/FR has
        // to go from 4 to 0, not stay where it was.
        Language_Select("de", "AT");
        Language_Select(c.name, c.region);
        EXPECT_EQ(Language_CurrentIndex(), c.selected) << c.name << "/" << c.region;
    }
    Language_Select("en", "US");
    EXPECT_STREQ(Language_Text(0), "Howdy");
    EXPECT_EQ(Language_Text(2), nullptr);
    Language_Select(nullptr, "US");
    Language_Select("fr", nullptr);
    EXPECT_EQ(Language_CurrentIndex(), 2) << "a null argument selects nothing";
    Language_Free();
}

TEST(Languages, NoLanguagesOrNoKeysLeaveAnEmptyTable) {
    for (const char* source : {"lang {\n keys \"k\"\n}\n", "lang {\n language \"en\" \"GB\"\n}\n"}) {
        packbuilder::BuildResult built = packbuilder::BuildFromSource(source);
        ASSERT_TRUE(built.Ok()) << built.error;
        PackageFixture fixture(built.bytes);
        ASSERT_TRUE(fixture.Load()) << fixture.Consoles().Error();
        EXPECT_EQ(Language_Count(), 0);
        EXPECT_EQ(Language_CurrentIndex(), -1);
        EXPECT_EQ(CurrentName(), "(none)");
        // With no first language to fall back to, the index has to stay -1 and not become 0.
        Language_Select("en", "GB");
        EXPECT_EQ(Language_CurrentIndex(), -1);
    }
}

} // namespace
