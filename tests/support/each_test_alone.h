#pragma once

// Runs every test of the suite binary alone in a process of its own, as a separate start of the
// binary with --gtest_filter=TEST would: a child forked from this process before any test has run
// (after main's set-up, with no thread but this one and no GL driver loaded) runs just its one
// test, in a process group of its own, and ends without the exit handlers (the one-process runs
// pass through them). Up to `jobs` children run at once. A child still running
// after KESTLE_TEST_TIMEOUT seconds (ctest's 1500 by default) is stopped, and whatever a test left
// running ends with it. A failing test is named with its output and how its process ended; the
// answer is main's exit code: 0 when every test passed alone.
int RunEachTestAlone(int jobs);

// The JOBS of --each-test-alone[=JOBS] among the arguments InitGoogleTest left (1 without a
// number), or 0 when the flag is absent.
int EachTestAloneJobs(int argc, char** argv);
