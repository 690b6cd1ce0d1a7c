#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "objects/instances/instance.h"
#include "script/gc/object_creation.h"
#include "script/calls/code_execute.h"
#include "script/errors/runtime_error.h"
#include "script/vm/calls/vm_frame.h"
#include "script/vm/register/register_loop.h"
#include "script/vm/vm_execute.h"
#include "script/vm/vm_buffer.h"
#include "support/instance_fixture.h"
#include "support/vm_fixture.h"

// Loops that update self's instance field (x) or self's own variable (hp) by a local, beside a
// count, a test and a store of locals: the register loop runs them whole, its mark running the
// loop's chain of steps of slots, self's update among them. Each runs on instance a, on a struct
// (no field there: the step is not taken, its instructions run one by one) and on no self (the
// handlers' error), the self changing from one run of the same program to the next, its outcome
// and the instance's field checked against the word-by-word loop's. An update of self's outside
// every loop (event code's) is one op of its own, checked the same way.

// (A namespace of its own: the unity build joins this file with others that name their helpers alike.)
namespace register_self_steps_test {
namespace {

using Texts = std::vector<std::string>;

// d = 3, then 5 rounds of VAR = VAR + d and s = s + 2 (a chain: the count, its test and the store,
// self's update riding in it); s recorded.
std::string Loop(const char* variable) {
    const std::string var = variable;
    return PushNumber(3) + "pop.v.v local.d\n" + PushNumber(0) + "pop.v.v local.s\n" + PushNumber(0) +
           "pop.v.v local.i\n"
           "top:\npush.l.v i\npush.i.e 5\nset.i.v lt\nbf done\n"
           "push.v self." + var + "\npush.l.v d\nadd.v.v\npop.v.v self." + var + "\n"
           "push.l.v s\npush.i.e 2\nadd.i.v\npop.v.v local.s\n"
           "push.l.v i\npush.i.e 1\nadd.i.v\npop.v.v local.i\nb top\n"
           "done:\npush.l.v s\n" + Record(1) + "exit\n";
}

// d = 3 and one VAR = VAR + d, no loop.
std::string Once(const char* variable) {
    const std::string var = variable;
    return PushNumber(3) + "pop.v.v local.d\npush.v self." + var + "\npush.l.v d\nadd.v.v\npop.v.v self." + var +
           "\nexit\n";
}

TEST(RegisterSelfSteps, LoopsOfSelfsUpdatesRunFromTheRegisterLoopWithTheHandlersOutcome) {
    const RegisterFormOn on;
    Scene scene({{"field_loop", Loop("x")},
                 {"variable_loop", Loop("hp")},
                 {"field_once", Once("x")},
                 {"variable_once", Once("hp")},
                 {"set", PushNumber(10) + "pop.v.v self.hp\n" + PushNumber(1) + "pop.v.v self.x\nexit\n"},
                 {"read", "push.v self.x\npush.v self.hp\n" + Record(2) + "exit\n"}});
    ASSERT_TRUE(scene.Loaded()) << scene.Errors();
    for (const char* script : {"field_loop", "variable_loop", "field_once", "variable_once"}) {
        const bool looped = std::string(script).ends_with("_loop");
        for (int selfKind = 0; selfKind < 3; ++selfKind) { // instance a, a struct, none
            SCOPED_TRACE(std::string(script) + " on self " + std::to_string(selfKind));
            // x = 1 and hp = 10 on a fresh self, by the general way; what it holds after a run.
            const auto fresh = [&]() -> CVObjectBase* {
                CVObjectBase* self = selfKind == 0   ? static_cast<CVObjectBase*>(scene.m_a)
                                     : selfKind == 1 ? CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false)
                                                     : nullptr;
                if (self != nullptr) scene.Run("set", self, self);
                return self;
            };
            const auto held = [&](CVObjectBase* self) { return self != nullptr ? scene.Run("read", self, self) : Texts{}; };
            CVObjectBase* self = fresh();
            const RegisterLoopCounts before = VM_RegisterLoopCounts();
            const Texts registered = scene.Run(script, self, self);
            const RegisterLoopCounts after = VM_RegisterLoopCounts();
            const Texts registeredHeld = held(self);
            const float registeredX = scene.m_a->i_x;
            self = fresh();
            VM_SetWordLoop(true);
            const Texts general = scene.Run(script, self, self);
            VM_SetWordLoop(false);
            EXPECT_EQ(registered, general);
            EXPECT_EQ(registeredHeld, held(self));
            EXPECT_EQ(std::bit_cast<uint32_t>(registeredX), std::bit_cast<uint32_t>(scene.m_a->i_x));
            if (selfKind == 0) {
                EXPECT_EQ(registered, looped ? Texts{"number 10"} : Texts{});
                const std::string name = script;
                const Texts wanted = name == "field_loop"      ? Texts{"number 10", "number 16"}
                                     : name == "variable_loop" ? Texts{"number 25", "number 1"}
                                     : name == "field_once"    ? Texts{"number 10", "number 4"}
                                                               : Texts{"number 13", "number 1"};
                EXPECT_EQ(registeredHeld, wanted);
            }
            const RegisterLoopProgram* const program = scene.Code(script)->m_bytecode->m_registerProgram;
            ASSERT_NE(program, nullptr) << "a register program";
            EXPECT_GT(after.entries, before.entries) << "the register loop ran the code";
            if (selfKind == 0 && looped) {
                EXPECT_GT(after.chains, before.chains) << "the loop ran as a chain from its mark";
            }
            // Outside a loop the update is an op of its own.
            EXPECT_EQ(std::any_of(program->ops.begin(), program->ops.end(),
                                  [](const RegisterLoopOp& op) { return op.kind == kLoopSelfUpdate; }),
                      !looped);
        }
    }
}


// Event code: `if (x > 50) x -= 50; if (x <= 5) {} else hp = -hp;`, then x, hp and self's id (a
// built-in read by its handler alone) recorded. Its field's comparisons and their branches are one
// op each; self's variable, its negation and its write run by their handlers in the loop.
std::string EventCode() {
    return "push.v self.x\npush.i.e 50\nset.i.v gt\nbf nox\n"
           "push.v self.x\npush.i.e 50\nsub.i.v\npop.v.v self.x\n"
           "nox:\npush.v self.x\npush.i.e 5\nset.i.v le\nbt small\n"
           "push.v self.hp\nneg.v\npop.v.v self.hp\n"
           "small:\npush.v self.x\npush.v self.hp\npush.v self.id\n" + Record(3) + "exit\n";
}

// The self of each next run, from a list (a pass's walk over its instances).
struct NextSelves {
    std::vector<CVObjectBase*> selves;
    size_t at = 0;
    static CVObjectBase* Next(void* context) {
        auto* next = static_cast<NextSelves*>(context);
        return next->at < next->selves.size() ? next->selves[next->at++] : nullptr;
    }
};

// Event code run on self after self as an event pass runs it (each next run taken at the end of
// the one before, on the kept activation, without leaving the loop; the same self twice) gives
// every run what the handlers give it run by itself: the records, the fields and variables it
// leaves, the branches counted, from every pump turn; a self on which a read fails (a struct,
// which has no x; no self) ends the pass with the handlers' error. The register loop runs the code, and each next run too.
TEST(RegisterSelfSteps, EventCodeRunOnSelfAfterSelfGivesWhatTheHandlersGiveEachRun) {
    const RegisterFormOn on;
    Scene scene({{"event", EventCode()},
                 {"set", "push.v self.id\npop.v.v self.hp\n" + PushNumber(60) + "pop.v.v self.x\nexit\n"},
                 {"set_small", PushNumber(-7) + "pop.v.v self.hp\n" + PushNumber(3) + "pop.v.v self.x\nexit\n"},
                 {"read", "push.v self.x\npush.v self.hp\n" + Record(2) + "exit\n"}},
                "");
    ASSERT_TRUE(scene.Loaded()) << scene.Errors();
    CCode* const event = scene.Code("event");
    CVObjectBase* const structSelf = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    // (A struct has no x: the field's comparison is the handlers', which raise its error.)
    // (A code's first run prepares it: only a prepared code takes the kept activation.)
    const auto setUp = [&] {
        scene.Run("event", scene.m_a, scene.m_a);
        scene.Run("set", scene.m_a, scene.m_a);
        scene.Run("set_small", scene.m_b, scene.m_b);
        scene.Run("set", scene.m_c, scene.m_c);
        scene.Run("set", structSelf, structSelf);
        scene.m_c->i_x = 120.5f;
    };
    struct Outcome {
        std::vector<Texts> records;
        std::vector<Texts> held;
        uint32_t branches = 0;
        std::string error;
        bool operator==(const Outcome&) const = default;
    };
    const std::vector<CVObjectBase*> kept = {scene.m_a, scene.m_b, scene.m_c, structSelf};
    const std::vector<std::vector<CVObjectBase*>> passes = {
        {scene.m_a, scene.m_b, scene.m_c, scene.m_a},
        {scene.m_b, structSelf, scene.m_c},
        {nullptr},
    };
    for (size_t pass = 0; pass < passes.size(); ++pass) {
        const std::vector<CVObjectBase*>& selves = passes[pass];
        for (const uint32_t from : {0x100u, 0xFFFu - 3u, 0xFFFu - 1u, 0xFFFu}) {
            SCOPED_TRACE("pass " + std::to_string(pass) + " from " + std::to_string(from));
            // The pass, the runs taken one after another without leaving the loop.
            setUp();
            Outcome registered;
            const RegisterLoopCounts before = VM_RegisterLoopCounts();
            g_VM.BranchCounter = from;
            g_records.clear();
            try {
                VMEventRuns runs;
                NextSelves next{{selves.begin() + 1, selves.end()}};
                EXPECT_TRUE(runs.Run(event, selves[0], selves[0], &NextSelves::Next, &next));
            } catch (const CVVTLException& error) {
                registered.error = error.Message();
            }
            registered.branches = g_VM.BranchCounter - from;
            const RegisterLoopCounts after = VM_RegisterLoopCounts();
            for (const Recorded& record : g_records) registered.records.push_back(record.arguments);
            for (CVObjectBase* self : kept) registered.held.push_back(scene.Run("read", self, self));

            // Each run by itself, word by word.
            setUp();
            Outcome general;
            g_VM.BranchCounter = from;
            VM_SetWordLoop(true);
            for (CVObjectBase* self : selves) {
                g_records.clear();
                RValue result{};
                RValue_InitUndefined(&result);
                try {
                    Code_Execute(self, self, event, &result, false);
                } catch (const CVVTLException& error) {
                    general.error = error.Message();
                }
                RValue_SetUndefined(&result);
                for (const Recorded& record : g_records) general.records.push_back(record.arguments);
                if (!general.error.empty()) break;
            }
            VM_SetWordLoop(false);
            general.branches = g_VM.BranchCounter - from;
            for (CVObjectBase* self : kept) general.held.push_back(scene.Run("read", self, self));

            EXPECT_EQ(registered.records, general.records);
            EXPECT_EQ(registered.held, general.held);
            EXPECT_EQ(registered.branches, general.branches);
            EXPECT_EQ(registered.error, general.error);
            ASSERT_NE(event->m_bytecode->m_registerProgram, nullptr) << "a register program";
            if (pass == 0) {
                EXPECT_EQ(registered.error, "");
                EXPECT_EQ(registered.records.size(), selves.size());
                EXPECT_GE(after.entries - before.entries, selves.size()) << "the register loop ran every run";
                EXPECT_EQ(registered.records[0], (Texts{"number 100001", "number -100001", "number 10"}));
                EXPECT_EQ(registered.records[1], (Texts{"number 100002", "number -7", "number 3"}));
                EXPECT_EQ(registered.records[2], (Texts{"number 100003", "number -100003", "number 70.5"}));
                EXPECT_EQ(registered.records[3], (Texts{"number 100001", "number 100001", "number 10"}));
            } else {
                EXPECT_NE(registered.error, "") << "the pass ends with the handlers' error";
            }
        }
    }
    // The field's comparisons and their branches are ops of their own.
    const RegisterLoopProgram* const program = event->m_bytecode->m_registerProgram;
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(std::count_if(program->ops.begin(), program->ops.end(),
                            [](const RegisterLoopOp& op) { return op.kind == kLoopSelfFieldBranch; }),
              2);
}

} // namespace
} // namespace register_self_steps_test
