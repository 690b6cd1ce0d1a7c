#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "script/values/value.h"

class CVObjectBase;
class RefDynamicArrayOfRValue;
class RollbackDetachedInstances;

// The sync test's report of how two saved states of one frame differ (base: the first run,
// rollback: the re-simulated one), printed on the output console: every instance field, variable,
// array element and struct member that differs, each line naming the instance's index in the
// decoded lists, the base instance's object and the value's path ("varMap.name", "[index]",
// ".varMap" before a struct's members). Value slots are compared once (the set below), so
// cycles end and a structure shared in one run but not in the other shows as a graph-structure
// line. Nested structures are compared with a work list of the report's own, not by recursion.
//
// The Compare functions each run one comparison to its end; a kind the report cannot compare is
// the runtime error "Type unknown\n".
class StateDiff {
public:
    void CompareValues(int32_t index, const char* objectName, const std::string& path, const RValue* base,
                       const RValue* rollback);
    void CompareVariableMaps(int32_t index, const char* objectName, const std::string& path, const CVObjectBase* base,
                             const CVObjectBase* rollback);
    void CompareArrays(int32_t index, const char* objectName, const std::string& path,
                       const RefDynamicArrayOfRValue* base, const RefDynamicArrayOfRValue* rollback);
    void CompareObjects(int32_t index, const char* objectName, const std::string& path, const RValue* base,
                        const RValue* rollback);

private:
    enum class Step : uint8_t { Values, Maps, Arrays, Objects, IdMismatch, MapTail };
    // Paths are kept as pieces linked to their parents and spelled out only for a line printed,
    // so that deep nesting costs no quadratic copying.
    struct PathPiece {
        int32_t parent;
        std::string text;
    };
    struct Task {
        Step step;
        int32_t path;
        const void* base;
        const void* rollback;
        int32_t baseNumber = 0; // a variable id, or the entries one map has left
        int32_t rollbackNumber = 0;
    };

    void Start(int32_t index, const char* objectName, const std::string& path);
    int32_t Piece(int32_t parent, std::string text);
    std::string PathOf(int32_t piece) const;

    void Run(Task first);
    void Values(const Task& task);
    void Maps(const Task& task);
    void Arrays(const Task& task);
    void Objects(const Task& task);

    std::unordered_set<const RValue*> m_seen;
    std::vector<Task> m_work;
    std::vector<PathPiece> m_pieces;
    int32_t m_index = 0;
    const char* m_objectName = "";
};

// The whole report: header, first differing byte, frame and size, then the instances compared
// pairwise field by field and their variables (or the one line of differing counts), and the
// closing line. A state's instances are decoded for the report and freed afterwards, unless they
// are given, read whole from the same bytes (by the state's summary, Rollback_PrintStateSummary).
void Rollback_PrintStateDiff(StateDiff& diff, const uint8_t* base, size_t baseSize, const uint8_t* rollback,
                             size_t rollbackSize, const RollbackDetachedInstances* baseDecoded = nullptr,
                             const RollbackDetachedInstances* rollbackDecoded = nullptr);
