#pragma once

// Runs every test of the suite binary alone in a process of its own, as a separate start of the
// binary with --gtest_filter=TEST would: a child forked from this process before any test has run
// (after main's set-up, with no thread but this one) runs just its one test. Up to `jobs` children
// run at once; a failing child's output is printed whole, a passing one's only as a line. The
// answer is main's exit code: 0 when every test passed alone.
int RunEachTestAlone(int jobs);

// The JOBS of --each-test-alone[=JOBS] among the arguments InitGoogleTest left (1 without a
// number), or 0 when the flag is absent.
int EachTestAloneJobs(int argc, char** argv);
