#pragma once

#include <cstdint>
#include <vector>

// What the stack check (stack_check.h) learnt of one code's items, kept for when the items must
// be released without running the code on: an error abandons a call's items, a try block's handler
// resumes above some of them, a call ends with items its code left. The items carry no tags on the
// stack, but the check has followed every path and refused code whose paths disagree, so the items
// before each instruction are one known stack of kinds.
//
// A stack is a chain of runs, each some items of one kind on top of a shorter stack; equal stacks
// are one run, so a stack is named by the index of its top run (0: the empty stack). For each
// instruction a path reaches the layouts keep the stack before it and the part of that stack the
// instruction leaves alone (below the items it takes as its operands), and the one stack with
// which every path that runs off the end of the code ends.

enum VMItemKind : uint8_t {
    ITEM_NONE,    // (the empty stack)
    ITEM_NUMBER4, // an int32, a float or a bool
    ITEM_NUMBER8, // a double or an int64
    ITEM_VALUE,   // a variable: an RValue, which may own a reference
    ITEM_STRING,  // a string record the item owns (or null)
    ITEM_WITH,    // a with-block's record (vm_with.cpp): 24, 32 or 40 bytes, as its top word says
};

// `count` items of `kind` on the stack of run `below`.
struct VMStackRun {
    int32_t below;
    int32_t count;
    uint8_t kind;
};

struct VMStackLayouts {
    int32_t first;        // the first instruction the arrays cover
    int32_t covered;      // how many they cover
    int32_t instructions; // in the whole bytecode
    int32_t end;          // the stack at the code's end; -1 when no path runs off it
    int32_t runCount;
    const int32_t* before; // per covered instruction: the stack before it, -1 where no path comes
    const int32_t* kept;   // per covered instruction: what its operands lie on
    const VMStackRun* runs;
};

// Keeps what the check found, with only the runs those stacks are made of, in one block.
// `runs` are the check's runs (each below one it made earlier); `before` and `kept` hold an entry
// per instruction of the bytecode.
VMStackLayouts* VM_MakeStackLayouts(const std::vector<VMStackRun>& runs, const std::vector<int32_t>& before,
                                    const std::vector<int32_t>& kept, int32_t end);
void VM_FreeStackLayouts(VMStackLayouts* layouts);

// The stack before the instruction, and what it leaves alone of it; -1 for an instruction the
// layouts do not cover.
int32_t VM_StackBefore(const VMStackLayouts* layouts, int32_t instruction);
int32_t VM_StackKept(const VMStackLayouts* layouts, int32_t instruction);

// The items of a stack one at a time, from the top item down.
class VMItemWalk {
  public:
    VMItemWalk(const VMStackLayouts* layouts, int32_t stack);
    bool Done() const { return m_run == 0; }
    uint8_t Kind() const { return m_layouts->runs[m_run].kind; }
    void Next();
    // Whether the items not walked yet make exactly that stack.
    bool Leaves(int32_t stack) const;

  private:
    void Settle();
    const VMStackLayouts* m_layouts;
    int32_t m_run;
    int32_t m_left; // items of the run not walked yet
};
