#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/memory/memory_pool.h"
#include "script/calls/code_execute.h"
#include "script/script_fixture.h"
#include "script/vm/calls/vm_frame.h"
#include "script/vm/calls/vm_stack.h"
#include "script/vm/vm_execute.h"
#include "support/package_fixture.h"
#include "support/vm_fixture.h"

namespace {

// Each source in tests/packages/hostile/ is a package that tries to reach memory it has no right
// to, and says in a comment which runtime error its script "main" must end with instead:
//   # expect-error: TEXT
struct HostileCase {
    std::string file;
    std::string source;
    std::string message;
};

std::vector<HostileCase> LoadCases() {
    std::vector<HostileCase> cases;
    const std::string folder = "tests/packages/hostile";
    for (const std::string& name : PackageSourcesIn(folder)) {
        std::ifstream in(SourcePath(folder + "/" + name));
        std::stringstream text;
        text << in.rdbuf();
        HostileCase c{name, text.str(), ""};
        const std::string key = "# expect-error: ";
        const size_t at = c.source.find(key);
        if (at != std::string::npos) c.message = c.source.substr(at + key.size(), c.source.find('\n', at) - at - key.size());
        cases.push_back(c);
    }
    return cases;
}

// The interpreter's own state: no frame, no pending call, no chunk in use, the argument globals
// as they were. (What the code made is the collector's to free.)
struct Interpreter {
    void* frame;
    int32_t callDepth;
    int32_t chunksInUse;
    RValue* arguments;
    int32_t argumentCount;
    bool operator==(const Interpreter&) const = default;
};

Interpreter Now() {
    return Interpreter{g_VM.CurrentVMFrame, VM_CallDepth(), ChunksHeldByCode(), VM_CurrentArguments(),
                       VM_CurrentArgumentCount()};
}

TEST(HostilePackages, EachEndsInItsRuntimeErrorAndLeavesTheInterpreterAsItWas) {
    const std::vector<HostileCase> cases = LoadCases();
    ASSERT_GE(cases.size(), 10u);
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_FALSE(c.message.empty()) << "no expect-error line";
        LoadedPackage package(c.source);
        ASSERT_TRUE(package.Loaded()) << package.Errors();
        CCode* main = package.ScriptCode("main");
        ASSERT_NE(main, nullptr);
        const Interpreter before = Now();
        RValue result{};
        RValue_InitUndefined(&result);
        const std::string raised = RaisedMessage([&] { Code_Execute(nullptr, nullptr, main, &result, false); });
        RValue_SetUndefined(&result);
        EXPECT_NE(raised.find(c.message), std::string::npos) << "raised: " << raised;
        EXPECT_TRUE(Now() == before);
    }
}

} // namespace
