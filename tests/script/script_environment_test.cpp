#include <gtest/gtest.h>

#include "script/script_fixture.h"

namespace {

// The script runtime's suites run as a loaded game would: the global root container exists before
// any object is made, as the package loader makes it.
class ScriptEnvironment : public testing::Environment {
public:
    void SetUp() override { TestGlobalRoots(); }
};

[[maybe_unused]] testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new ScriptEnvironment);

} // namespace
