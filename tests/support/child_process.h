#pragma once

#include <functional>

// Runs a test body in a forked copy of the test process, so that it may reset process-wide tables
// (variable names, built-in tables) without changing what the tests after it see. Failures inside
// the body are printed by the child as usual; the answer is whether the body passed.
bool RunInChildProcess(const std::function<void()>& body);
