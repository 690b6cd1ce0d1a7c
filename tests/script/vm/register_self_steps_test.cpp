#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "objects/instances/instance.h"
#include "script/gc/object_creation.h"
#include "script/vm/register/register_loop.h"
#include "script/vm/vm_buffer.h"
#include "support/instance_fixture.h"
#include "support/vm_fixture.h"

// Loops that update self's instance field (x) or self's own variable (hp) by a local, beside a
// count, a test and a store of locals: the register loop runs them whole, its mark running the
// loop's chain of steps of slots, self's update among them. Each runs on instance a, on a struct
// (no field there: the step is not taken, its instructions run one by one) and on no self (the
// handlers' error), the self changing from one run of the same program to the next, its outcome
// and the instance's field checked against the word-by-word loop's. An update of self's outside
// every loop is event code's: its code is left to the fast loop.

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
    for (const char* script : {"field_loop", "variable_loop"}) {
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
                EXPECT_EQ(registered, Texts{"number 10"});
                const Texts wanted = std::string(script) == "field_loop" ? Texts{"number 10", "number 16"}
                                                                         : Texts{"number 25", "number 1"};
                EXPECT_EQ(registeredHeld, wanted);
            }
            ASSERT_NE(scene.Code(script)->m_bytecode->m_registerProgram, nullptr) << "a register program";
            EXPECT_GT(after.entries, before.entries) << "the register loop ran the code";
            if (selfKind == 0) {
                EXPECT_GT(after.chains, before.chains) << "the loop ran as a chain from its mark";
            }
        }
    }
    for (const char* script : {"field_once", "variable_once"}) {
        SCOPED_TRACE(script);
        scene.Run("set", scene.m_a, scene.m_a);
        EXPECT_EQ(scene.Run(script, scene.m_a, scene.m_a), Texts{});
        EXPECT_EQ(scene.Code(script)->m_bytecode->m_registerProgram, nullptr) << "left to the fast loop";
    }
}

} // namespace
} // namespace register_self_steps_test
