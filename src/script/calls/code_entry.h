#pragma once

#include <cstdint>

class CVObjectBase;
class VMBuffer;

// One piece of compiled code of the package (a script, an object event, a room's creation code,
// a global initialiser, a function nested in one of these), built from its entry in the CODE
// chunk: what the interpreter runs and what script calls switch to. The name and the bytecode
// are used in place inside the package image, which must outlive every CCode built from it.
//
// Every live CCode is also on one global list, newest first, which the profiler, the debugger
// and the lookup of a function's static object walk.

// Flag bits; bits 0-2 are the entry's argument-word bits 13-15.
enum CodeFlag : uint32_t {
    CODE_ARGUMENTS_OBJECT = 0x1,  // calls build an "Arguments" object
    CODE_LOCALS_OUTLIVE = 0x2,    // the call's locals object outlives the call
    CODE_NO_LOCALS = 0x4,         // runs without a locals object of its own
    CODE_BINDS_STATIC = 0x80000000u, // calls bind the code's static object
};

// Bit 31 of a code index asks for CODE_BINDS_STATIC; bits 30-0 are the index proper.
inline constexpr uint32_t CODE_INDEX_STATIC_BIT = 0x80000000u;

class CCode {
public:
    // Builds the code of index `codeIndex` (bit 31: CODE_BINDS_STATIC) of the package's CODE
    // chunk. An index past the chunk, or a package without one, gives a code with no name, no
    // bytecode and "" as its source text; an entry offset of 0 gives one without bytecode.
    // `kind` is stored as kind + 1.
    CCode(int32_t codeIndex, uint8_t kind);
    virtual ~CCode();
    CCode(const CCode&) = delete;
    CCode& operator=(const CCode&) = delete;

    CCode* m_next = nullptr;
    CCode* m_previous = nullptr; // so that leaving the list costs the same wherever the code stands
    int32_t m_kind = 0;
    const char* m_sourceText = nullptr; // from the debug-symbol file; not owned
    VMBuffer* m_bytecode = nullptr;     // owned; its data lies in the package image
    VMBuffer* m_debugInfo = nullptr;    // owned; its data lies in the debug-symbol file
    const char* m_name = nullptr;       // in the package image
    int32_t m_codeIndex = 0;
    int32_t m_startOffset = 0;          // of the first instruction, in bytes
    int32_t m_locals = 0;
    int32_t m_arguments = 0;
    uint32_t m_flags = 0;
    CVObjectBase* m_staticObject = nullptr;
};

// The global list of every live CCode: its head (the newest) and its length.
CCode* CCode_ListHead();
int32_t CCode_ListCount();
