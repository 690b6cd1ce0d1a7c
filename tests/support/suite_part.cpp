#include "support/suite_part.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string g_chosenPart;

bool EndsWith(const std::string& text, const char* end) {
    const size_t length = std::strlen(end);
    return text.size() >= length && text.compare(text.size() - length, length, end) == 0;
}

// gtest's wildcards: '?' any one character, '*' any run of them. A star backtracks only to the
// last star seen, which is enough since each star can absorb whatever a later one skipped.
bool GlobMatches(const char* pattern, const char* end, const char* text) {
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*text != '\0') {
        if (pattern != end && *pattern == '*') {
            star = pattern++;
            resume = text;
        } else if (pattern != end && (*pattern == '?' || *pattern == *text)) {
            ++pattern;
            ++text;
        } else if (star != nullptr) {
            pattern = star + 1;
            text = ++resume;
        } else {
            return false;
        }
    }
    while (pattern != end && *pattern == '*')
        ++pattern;
    return pattern == end;
}

bool AnyPatternMatches(const std::string& patterns, const std::string& name) {
    size_t start = 0;
    for (;;) {
        const size_t colon = patterns.find(':', start);
        const size_t stop = colon == std::string::npos ? patterns.size() : colon;
        if (GlobMatches(patterns.data() + start, patterns.data() + stop, name.c_str())) return true;
        if (colon == std::string::npos) return false;
        start = colon + 1;
    }
}

bool KnownPart(const std::string& part) {
    return part == "main" || part == "gl" || part == "slow" || part == "threads";
}

} // namespace

const char* SuitePartOfFile(const std::string& path) {
    if (EndsWith(path, "_gl_test.cpp")) return "gl";
    if (EndsWith(path, "_slow_test.cpp")) return "slow";
    if (EndsWith(path, "_threads_test.cpp")) return "threads";
    return "main";
}

bool GtestFilterTakes(const std::string& filter, const std::string& name) {
    const size_t dash = filter.find('-');
    std::string positive = filter.substr(0, dash);
    if (positive.empty()) positive = "*";
    if (!AnyPatternMatches(positive, name)) return false;
    return dash == std::string::npos || !AnyPatternMatches(filter.substr(dash + 1), name);
}

bool HandleSuitePartFlags(int argc, char** argv, int* exitCode) {
    constexpr const char kChoose[] = "--suite-part=";
    bool list = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--list-suite-parts") == 0) list = true;
        if (std::strncmp(argv[i], kChoose, sizeof kChoose - 1) == 0) g_chosenPart = argv[i] + sizeof kChoose - 1;
    }
    if (!g_chosenPart.empty() && !KnownPart(g_chosenPart)) {
        std::fprintf(stderr, "unknown suite part \"%s\" (main, gl, slow or threads)\n", g_chosenPart.c_str());
        *exitCode = 2;
        return true;
    }
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    if (list) {
        for (int s = 0; s < unit.total_test_suite_count(); ++s) {
            const testing::TestSuite& suite = *unit.GetTestSuite(s);
            for (int t = 0; t < suite.total_test_count(); ++t) {
                const testing::TestInfo& test = *suite.GetTestInfo(t);
                std::printf("%s %s.%s\n", SuitePartOfFile(test.file()), suite.name(), test.name());
            }
        }
        std::fflush(stdout);
        *exitCode = 0;
        return true;
    }
    // A whole binary run bare would put the parts' tests in one process, which they are kept out
    // of (a threads test wants a process no other test has used): it runs the main part alone.
    // A filter given (ctest runs each test by its name) reaches every part, and a listing
    // (--gtest_list_tests, which ctest's discovery runs without a filter) lists every part, so that
    // ctest can select the gl, slow and threads tests by their labels.
    if (g_chosenPart.empty() && GTEST_FLAG_GET(filter) == "*" && !GTEST_FLAG_GET(list_tests)) {
        bool otherParts = false;
        bool mainPart = false;
        for (int s = 0; s < unit.total_test_suite_count(); ++s) {
            const testing::TestSuite& suite = *unit.GetTestSuite(s);
            for (int t = 0; t < suite.total_test_count(); ++t) {
                (std::strcmp(SuitePartOfFile(suite.GetTestInfo(t)->file()), "main") == 0 ? mainPart : otherParts) = true;
            }
        }
        if (mainPart && otherParts) {
            g_chosenPart = "main";
            std::fprintf(stderr, "running the main part; the gl, slow and threads parts run with --suite-part=PART\n");
        }
    }
    if (g_chosenPart.empty()) return false;
    // The part's tests by their full names, which gtest looks up whole rather than matching each
    // against every pattern; a part left empty matches nothing.
    const std::string given = GTEST_FLAG_GET(filter);
    std::string narrowed;
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const testing::TestSuite& suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const testing::TestInfo& test = *suite.GetTestInfo(t);
            const std::string name = std::string(suite.name()) + "." + test.name();
            if (!InChosenSuitePart(test) || !GtestFilterTakes(given, name)) continue;
            if (!narrowed.empty()) narrowed += ':';
            narrowed += name;
        }
    }
    GTEST_FLAG_SET(filter, narrowed.empty() ? std::string("-*") : narrowed);
    return false;
}

bool InChosenSuitePart(const testing::TestInfo& test) {
    return g_chosenPart.empty() || g_chosenPart == SuitePartOfFile(test.file());
}
