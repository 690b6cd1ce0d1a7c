#pragma once

#include <string>

namespace testing {
class TestInfo;
}

// A folder's suite binary holds all its test files, but runs as one process per part: the tests of
// its *_gl_test.cpp files ("gl"), of its *_slow_test.cpp files ("slow"), of its *_threads_test.cpp
// files ("threads") and of the others ("main"), each part a suite of its own that passes as one
// process. The tsan tree builds the threads files alone into a binary of their own. A test's part
// is read from the file its TEST macro stands in.

// The part of the test file at `path`.
const char* SuitePartOfFile(const std::string& path);

// Whether gtest's filter (positive patterns with * and ?, separated by ':', then optionally '-'
// and the negative ones) takes the test of this full name.
bool GtestFilterTakes(const std::string& filter, const std::string& name);

// Handles the parts' own flags among what InitGoogleTest left in argv, after it has run:
// --list-suite-parts prints each test's part and full name ("gl Suite.Name"), one a line, and then
// true is returned with *exitCode set; --suite-part=PART narrows the run (and each-test-alone's
// list) to that part's tests, within the filter given, and returns false so that main goes on. An
// unknown part is an error. A binary of several parts run without a part or a filter runs its
// main part alone.
bool HandleSuitePartFlags(int argc, char** argv, int* exitCode);

// Whether the test belongs to the part chosen with --suite-part (every test does without it).
bool InChosenSuitePart(const testing::TestInfo& test);
