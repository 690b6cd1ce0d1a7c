#include "script/vm/bytecode/instruction.h"
#include "script/vm/vm_handlers.h"

// Slot order: push, push.l, push.g, push.b, push.i, pop, dup, conv, mul, div, rem, mod, add, sub,
// and, or, xor, neg, not, shl, shr, set, b, bt, bf, call, pushenv, popenv, ret, exit, popz, and
// slot 31, where break words reach the popz handler.
const VMHandler VM_HandlerTable[32] = {
    DoPush,          DoPushLocal,     DoPushGlobal,    DoPushBuiltin,   DoPushImmediate, DoPop,
    DoDup,           DoConv,          DoMul,           DoDiv,           DoRem,           DoMod,
    DoAdd,           DoSub,           DoAnd,           DoOr,            DoXor,           DoNeg,
    DoNot,           DoShl,           DoShr,           DoSet,           DoBranch,        DoBranchTrue,
    DoBranchFalse,   DoCall,          DoPushEnv,       DoPopEnv,        DoRet,           DoExit,
    DoPopNull,       DoPopNull,
};
