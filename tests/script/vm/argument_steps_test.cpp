#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/calls/code_entry.h"
#include "script/vm/bytecode/vm_predecode.h"
#include "script/vm/register_steps.h"
#include "script/vm/step_operations.h"
#include "script/vm/vm_buffer.h"
#include "script/vm/vm_fast_ops.h"
#include "support/vm_fixture.h"

// Steps on an argument of the running call and a constant ("n < 2" deciding a branch) take their
// own way in the fast loop; whatever the argument holds, the outcome and the branches counted are
// the handlers'.

namespace argument_steps_test {

// The regions of the tolerance a branch step is taken in give, for every difference, what the
// comparison gives within that tolerance, on either branch.
TEST(ArgumentSteps, TakenRegionsAgreeWithTheComparisonForEveryDifference) {
    const double epsilon = 0.00001;
    const double differences[] = {-1, -epsilon * 1.5, -epsilon, -epsilon / 2, 0, -0.0, epsilon / 2, epsilon,
                                  epsilon * 1.5, 1, -1e300, 1e300};
    for (uint32_t kind = CMP_LESS; kind <= CMP_GREATER; ++kind) {
        for (const bool whenTrue : {true, false}) {
            const uint8_t taken = VM_TakenRegions(kind, whenTrue);
            for (const double d : differences) {
                SCOPED_TRACE("kind " + std::to_string(kind) + (whenTrue ? " bt " : " bf ") + std::to_string(d));
                const bool holds = VM_NumberHoldsWithin(kind, d, epsilon);
                EXPECT_EQ(((taken >> StepRegion(d, epsilon)) & 1) != 0, holds == whenTrue);
            }
        }
    }
}

struct Case {
    std::string name;
    std::string source;
};

// cmp_<comparison>_<branch>(a): 1 where the branch on "a <comparison> 2" is taken, else 0.
std::string Comparer(const std::string& name, const std::string& comparison, const std::string& branch) {
    return "code vtl_Script_" + name + " arguments=1 {\n    push.v argscope.0\n    push.i.e 2\n    set.i.v " +
           comparison + "\n    " + branch + " taken\n" + PushNumber(0) + "    ret.v\ntaken:\n" + PushNumber(1) +
           "    ret.v\n}\n";
}

// The argument values the comparers are called with: int32s below, at and above the constant, a
// double within the tolerance of it and one just past it, NaN (infinity less itself), and values
// that are no number or hold a reference.
struct Argument {
    const char* name;
    const char* push; // the value's push, or empty where the call passes no argument
};
const Argument kArguments[] = {
    {"one", "    push.i.e 1\n    conv.i.v\n"},
    {"two", "    push.i.e 2\n    conv.i.v\n"},
    {"three", "    push.i.e 3\n    conv.i.v\n"},
    {"near", "    push.d 2.000001\n    conv.d.v\n"},
    {"past", "    push.d 1.99998\n    conv.d.v\n"},
    {"nan", "    push.d 1e300\n    conv.d.v\n    push.d 1e300\n    conv.d.v\n    mul.v.v\n"
            "    push.d 1e300\n    conv.d.v\n    push.d 1e300\n    conv.d.v\n    mul.v.v\n    sub.v.v\n"},
    {"string", "    push.s \"2\"\n    conv.s.v\n"},
    {"int64", "    push.i.e 2\n    conv.i.v\n    call int64 1\n"},
    {"missing", ""},
};

std::vector<Case> ComparerCases() {
    std::vector<Case> cases;
    for (const char* comparison : {"lt", "le", "eq", "ne", "ge", "gt"}) {
        for (const char* branch : {"bt", "bf"}) {
            const std::string comparer = std::string("cmp_") + comparison + "_" + branch;
            cases.push_back({comparer, Comparer(comparer, comparison, branch)});
            for (const Argument& argument : kArguments) {
                // Four "b" before the call: from a branch counter four below the pump's turn, the
                // comparer's branch is the pump's.
                const std::string driver = comparer + "_" + argument.name;
                const bool none = std::string(argument.push).empty();
                cases.push_back({driver, "code vtl_Script_" + driver + " {\n    b b1\nb1:\n    b b2\nb2:\n    b b3\nb3:\n"
                                         "    b b4\nb4:\n" + argument.push + "    call " + comparer +
                                         (none ? " 0\n" : " 1\n") + "    ret.v\n}\n"});
            }
        }
    }
    return cases;
}

// An outcome worked by hand for a driver whose callee takes the argument through its step.
struct Expected {
    const char* driver;
    const char* outcome;
};

// Loads every case as one package: a callee (no '_' from `driverMark` on in its name) is given to
// `checkCallee` with its translated code; a driver is run through `outcomeOf` (the fast loop held
// to the handlers), and its outcome is the hand-worked one where `hand` names it.
template <typename CheckCallee, typename OutcomeOf>
void RunCases(const std::vector<Case>& cases, size_t driverMark, CheckCallee checkCallee, OutcomeOf outcomeOf,
              const std::vector<Expected>& hand) {
    LoadedPackage package(ScriptsPackageText(cases, [](const Case& c) { return c.source; }));
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    for (const Case& c : cases) {
        if (c.name.find('_', driverMark) == std::string::npos) {
            VMBuffer* buffer = package.ScriptCode(c.name.c_str())->m_bytecode;
            ASSERT_TRUE(VM_PredecodeBuffer(buffer));
            checkCallee(c.name, *buffer);
            continue;
        }
        SCOPED_TRACE(c.name);
        const std::string outcome = outcomeOf(package, c.name.c_str());
        for (const Expected& e : hand) {
            if (c.name == e.driver) {
                EXPECT_EQ(outcome, e.outcome);
            }
        }
    }
}

// The outcome of each comparer's call through the step, against the handlers alone, from a branch
// counter far from the pump's turn and with the comparer's branch on it.
TEST(ArgumentSteps, ABranchOnAnArgumentAndAConstantGivesWhatTheHandlersGive) {
    RunCases(
        ComparerCases(), 7,
        [](const std::string& name, const VMBuffer& buffer) {
            // A comparer: its run is one branch step that takes the argument its own way.
            EXPECT_EQ(buffer.m_fastOps[0], FAST_STEP_BRANCH) << name;
            EXPECT_NE(buffer.m_registerSteps[0].takenRegions, 0) << name;
        },
        FastOutcomeFromEveryPumpTurn,
        {
            {"cmp_lt_bf_one", "number 0"},   {"cmp_lt_bt_one", "number 1"},    {"cmp_lt_bt_two", "number 0"},
            {"cmp_le_bt_two", "number 1"},   {"cmp_eq_bt_near", "number 1"},   {"cmp_eq_bt_past", "number 0"},
            {"cmp_ne_bf_near", "number 1"},  {"cmp_ge_bt_near", "number 1"},   {"cmp_gt_bt_near", "number 0"},
            {"cmp_gt_bt_three", "number 1"}, {"cmp_lt_bt_past", "number 1"},   {"cmp_le_bf_three", "number 1"},
        });
}

// op_<name>(a): a and a constant combined and pushed as the next call's argument (test_hold
// returns it), as "fib(n - 1)" pushes it.
struct Operation {
    const char* name;
    const char* run; // the constant's push and the operation
};
const Operation kOperations[] = {
    {"add3", "    push.i.e 3\n    add.i.v\n"},   {"sub1", "    push.i.e 1\n    sub.i.v\n"},
    {"mul2", "    push.i.e 2\n    mul.i.v\n"},   {"mul0", "    push.i.e 0\n    mul.i.v\n"},
    {"add0", "    push.i.e 0\n    add.i.v\n"},   {"sub0", "    push.i.e 0\n    sub.i.v\n"},
    {"half", "    push.d 0.5\n    mul.d.v\n"}, {"subbig", "    push.i 100000\n    sub.i.v\n"},
};

const Argument kOperands[] = {
    {"five", "    push.i.e 5\n    conv.i.v\n"},
    {"minus", "    push.i.e -2\n    conv.i.v\n"},
    // -2 * 0: a negative zero, whose sign an added or subtracted zero decides.
    {"negzero", "    push.i.e -2\n    conv.i.v\n    push.i.e 0\n    mul.i.v\n"},
    {"fraction", "    push.d 2.5\n    conv.d.v\n"},
    {"huge", "    push.d 1e308\n    conv.d.v\n"},
    {"nan", "    push.d 1e300\n    conv.d.v\n    push.d 1e300\n    conv.d.v\n    mul.v.v\n"
            "    push.d 1e300\n    conv.d.v\n    push.d 1e300\n    conv.d.v\n    mul.v.v\n    sub.v.v\n"},
    {"string", "    push.s \"2\"\n    conv.s.v\n"},
    {"int64", "    push.i.e 2\n    conv.i.v\n    call int64 1\n"},
    {"missing", ""},
};

std::vector<Case> OperationCases() {
    std::vector<Case> cases;
    for (const Operation& operation : kOperations) {
        const std::string op = std::string("op_") + operation.name;
        cases.push_back({op, "code vtl_Script_" + op + " arguments=1 {\n    push.v argscope.0\n" + operation.run +
                                 "    call test_hold 1\n    ret.v\n}\n"});
        for (const Argument& argument : kOperands) {
            const std::string driver = op + "_" + argument.name;
            const bool none = std::string(argument.push).empty();
            cases.push_back({driver, "code vtl_Script_" + driver + " {\n" + argument.push + "    call " + op +
                                         (none ? " 0\n" : " 1\n") + "    ret.v\n}\n"});
        }
    }
    return cases;
}

// The pushed result of each operation on each kind of argument through the step, against the
// handlers alone.
TEST(ArgumentSteps, AnArgumentCombinedWithAConstantAndPushedGivesWhatTheHandlersGive) {
    RunCases(
        OperationCases(), 3,
        [](const std::string& name, const VMBuffer& buffer) {
            // An operation: its run is one step of the scaled shape.
            EXPECT_EQ(buffer.m_fastOps[0], FAST_STEP_SCALED_PUSH) << name;
            EXPECT_EQ(buffer.m_registerSteps[0].shape, STEP_SHAPE_SCALED) << name;
        },
        FastOutcome,
        {
            {"op_add3_five", "number 8"},        {"op_sub1_five", "number 4"},     {"op_mul2_minus", "number -4"},
            {"op_mul0_minus", "number -0"},      {"op_add0_negzero", "number 0"},  {"op_sub0_negzero", "number -0"},
            {"op_half_fraction", "number 1.25"}, {"op_mul2_huge", "number inf"},   {"op_subbig_five", "number -99995"},
        });
}

// Where a store follows the operation, the run is a store step, or the operation's own form
// stores its result: no scaled step.
TEST(ArgumentSteps, AnOperationWhoseResultIsStoredIsNoScaledStep) {
    const Case cases[] = {
        {"stored", "code vtl_Script_stored arguments=1 locals=1 {\n    push.v argscope.0\n    push.i.e 1\n"
                   "    sub.i.v\n    pop.v.v local.x\n    push.l.v x\n    ret.v\n}\n"},
        {"remainder", "code vtl_Script_remainder arguments=1 {\n    push.v argscope.0\n    push.i.e 3\n"
                      "    mod.i.v\n    ret.v\n}\n"},
    };
    LoadedPackage package(ScriptsPackageText(cases, [](const Case& c) { return c.source; }));
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    for (const Case& c : cases) {
        VMBuffer* buffer = package.ScriptCode(c.name.c_str())->m_bytecode;
        ASSERT_TRUE(VM_PredecodeBuffer(buffer));
        EXPECT_NE(buffer->m_fastOps[0], FAST_STEP_SCALED_PUSH) << c.name;
    }
}

} // namespace argument_steps_test
