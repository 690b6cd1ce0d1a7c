/*
 * Describes the loaded game to an attached debugger as a run of tagged sections in one reply.
 * Debug_WriteGameData fixes the order, and each writer puts its tag first and then its records.
 * Counts known beforehand are written directly, while those that depend on skipped entries go
 * through PatchedCount. Code is identified throughout by index and by the address from
 * Debug_CodeAddress, so a reader can match an event, script, room or moment to its entry in the
 * code list.
 */
#include "debugger/inspect/debug_game_data.h"

#include <cstring>

#include "debugger/link/debug_packets.h"
#include "foundation/text/console.h"
#include "objects/object_type.h"
#include "objects/timelines/timeline.h"
#include "rooms/room.h"
#include "rooms/room_parts.h"
#include "rooms/room_table.h"
#include "script/builtins/builtin_functions.h"
#include "script/calls/code_entry.h"
#include "script/calls/code_table.h"
#include "script/calls/scripts.h"
#include "script/calls/variable_names.h"
#include "script/package/debug_symbols.h"
#include "script/vm/vm_buffer.h"

namespace {

constexpr uint32_t kRecordVersion = 16;
constexpr uint32_t kPlatform = 0;
// Stands in place of a code index where there is no code. In script and room records it also tells
// the reader that no address follows.
constexpr uint32_t kNoCode = 0xFFFFFFFFu;
constexpr int32_t kEventTypes = 15;

// Packs four characters with the first in the highest byte: "CODE" becomes 0x434F4445. The array
// type of five counts the closing zero, so a tag of another length does not compile.
constexpr uint32_t Tag(const char (&text)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8 | static_cast<uint32_t>(static_cast<uint8_t>(text[3]));
}

int32_t ReadRecordWord(const uint8_t* record, uint32_t offset) {
    int32_t value = 0;
    // Copied rather than read through a cast pointer, since a word inside a raw byte record need
    // not be aligned.
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

// A count written now and patched once its items are.
class PatchedCount {
public:
    // The position is taken before the zero is written, so it points at the count itself.
    explicit PatchedCount(DebugReply& reply) : m_reply(reply), m_at(reply.Position()) { reply.U32(0); }
    void Add() { ++m_count; }
    // Patching in the destructor covers early returns and continues as well. Nested counts work
    // because each remembers its own position, but the reply must outlive the object.
    ~PatchedCount() { m_reply.PatchU32(m_at, m_count); }
    PatchedCount(const PatchedCount&) = delete;
    PatchedCount& operator=(const PatchedCount&) = delete;

private:
    DebugReply& m_reply;
    int32_t m_at;
    uint32_t m_count = 0;
};

void WriteCodes(DebugReply& reply) {
    reply.U32(Tag("CODE"));
    // Written ahead of the walk, so CCode_ListCount must agree with the number of entries linked
    // through m_next.
    reply.U32(static_cast<uint32_t>(CCode_ListCount()));
    int32_t written = 0;
    for (CCode* code = CCode_ListHead(); code != nullptr; code = code->m_next) {
        reply.U32(static_cast<uint32_t>(code->m_codeIndex));
        reply.String(code->m_name);
        ++written;
    }
    OutputConsole->Output("%d code buffers added (%d)\n", written, reply.Position());
}

void WriteEvents(DebugReply& reply, const CObject* object) {
    // The table mixes event types, so it is walked once for each type. Each pass has its own
    // count, which gives the reader 15 groups even when some are empty.
    for (int32_t type = 0; type < kEventTypes; ++type) {
        PatchedCount count(reply);
        for (const auto& entry : object->m_events) {
            const CEvent* event = entry.value;
            // Entries whose event belongs to another object are left out, so an object's record
            // lists only events it owns.
            if (EventKey_Type(entry.key) != type || event == nullptr || event->m_owner != object->m_objectIndex) continue;
            reply.U32(static_cast<uint32_t>(EventKey_Subtype(entry.key)));
            // Unlike a script without code, an event without code still sends an address (0) and a
            // name, so event records keep the same fields.
            reply.U32(event->m_code != nullptr ? static_cast<uint32_t>(event->m_code->m_codeIndex) : kNoCode);
            reply.U64(Debug_CodeAddress(event->m_code));
            reply.String(event->m_code != nullptr ? event->m_code->m_name : nullptr);
            count.Add();
        }
    }
}

void WriteObjects(DebugReply& reply) {
    reply.U32(Tag("OBJ_"));
    PatchedCount count(reply);
    Object_ForEach([&](CObject* object) {
        reply.U32(static_cast<uint32_t>(object->m_objectIndex));
        reply.U32(object->m_flags);
        reply.U32(static_cast<uint32_t>(object->m_spriteIndex));
        reply.U32(static_cast<uint32_t>(object->m_maskIndex));
        reply.U32(static_cast<uint32_t>(object->m_depth));
        reply.U32(static_cast<uint32_t>(object->m_parentIndex));
        reply.String(object->m_name);
        WriteEvents(reply, object);
        count.Add();
    });
}

void WriteScripts(DebugReply& reply) {
    reply.U32(Tag("SCRT"));
    PatchedCount count(reply);
    for (int32_t i = 0; i < Script_Count(); ++i) {
        const CScript* script = Script_GetScript(i);
        const CCode* code = script != nullptr ? script->m_code : nullptr;
        // Such a script sends just the marker and its name; the two addresses are absent, and the
        // reader must branch on the marker. It still counts, which keeps a record's position equal
        // to the script's index.
        if (code == nullptr || code->m_bytecode == nullptr) {
            reply.U32(kNoCode);
        } else {
            // Clears the top bit: 0x80000005 is sent as 5. The result can therefore not be
            // mistaken for kNoCode.
            reply.U32(static_cast<uint32_t>(script->m_codeId) & 0x7FFFFFFFu);
            reply.U64(Debug_CodeAddress(code));
            // The first address names the whole code and the second is where this script starts in
            // it, so scripts sharing one buffer can be told apart.
            reply.U64(Debug_CodeAddress(code) + static_cast<uint64_t>(code->m_startOffset));
        }
        reply.String(Script_GetNameByIndex(i));
        count.Add();
    }
}

void WriteFunctions(DebugReply& reply) {
    reply.U32(Tag("FUNC"));
    const int32_t builtins = Function_GetCount();
    // Builtins are sent as bare names; a function's index is its position in this list, so none
    // may be skipped.
    reply.U32(static_cast<uint32_t>(builtins));
    for (int32_t i = 0; i < builtins; ++i) {
        const char* name = nullptr;
        BuiltinFn routine = nullptr;
        int32_t arguments = 0;
        Function_GetInfo(i, &name, &routine, &arguments);
        reply.String(name);
    }
    PatchedCount count(reply);
    for (int32_t i = 0; i < Variable_GetUserCount(); ++i) {
        const char* name = Variable_FindName(VARIABLE_USER_BASE + i);
        // Ids without a name are skipped, so each variable carries its id and the count is patched
        // rather than taken from Variable_GetUserCount.
        if (name == nullptr) continue;
        reply.U32(static_cast<uint32_t>(VARIABLE_USER_BASE + i));
        reply.String(name);
        count.Add();
    }
}

void WriteRoomInstances(DebugReply& reply, const CRoom* room, uint32_t* namesTaken) {
    // Opened before the null test so that a missing room still writes a count of 0.
    PatchedCount count(reply);
    if (room == nullptr) return;
    const RoomRecordList& records = room->m_instanceRecords;
    for (int64_t i = 0; i < records.count; ++i) {
        const uint8_t* record = records.records[i];
        const int32_t id = ReadRecordWord(record, ROOM_INSTANCE_ID);
        const CCode* code = Code_GetByIndex(ReadRecordWord(record, ROOM_INSTANCE_CREATION_CODE));
        // Skipped before a name is taken, so only instances that are written use up a number.
        if (id < 0 || code == nullptr) continue;
        reply.U32(static_cast<uint32_t>(code->m_codeIndex));
        reply.U64(Debug_CodeAddress(code));
        // The counter runs on across rooms: if the first room writes two instances they take names
        // 0 and 1, and the next room starts at 2.
        reply.String(DebugSymbols_InstanceName((*namesTaken)++));
        reply.U32(static_cast<uint32_t>(id));
        count.Add();
    }
}

void WriteCreationCodes(DebugReply& reply) {
    reply.U32(Tag("CCOD"));
    const int32_t rooms = Room_Count();
    reply.U32(static_cast<uint32_t>(rooms));
    uint32_t namesTaken = 0;
    for (int32_t i = 0; i < rooms; ++i) {
        // A missing room keeps its place with a null name, the no-code marker and no instances,
        // since rooms are known by position.
        const CRoom* room = Room_Find(i);
        reply.String(room != nullptr ? room->m_name : nullptr);
        if (room != nullptr && room->m_creationCode != nullptr) {
            reply.U32(static_cast<uint32_t>(room->m_creationCode->m_codeIndex));
            reply.U64(Debug_CodeAddress(room->m_creationCode));
        } else {
            reply.U32(kNoCode);
        }
        WriteRoomInstances(reply, room, &namesTaken);
    }
}

void WriteTimelines(DebugReply& reply) {
    reply.U32(Tag("TMLN"));
    const int32_t timelines = TimeLine_Count();
    reply.U32(static_cast<uint32_t>(timelines));
    for (int32_t i = 0; i < timelines; ++i) {
        reply.String(TimeLine_Name(i));
        const CTimeLine* timeline = TimeLine_Find(i);
        // Declared ahead of the null test, so the continue below still leaves a zero count for the
        // missing timeline.
        PatchedCount count(reply);
        if (timeline == nullptr) continue;
        for (int32_t m = 0; m < timeline->GetMomentCount(); ++m) {
            const TimelineMomentEvent* moment = timeline->GetMomentEvent(m);
            // Both the moment and its event can be null; the moment is then sent with its time,
            // kNoCode and address 0.
            const CCode* code = moment != nullptr && moment->event != nullptr ? moment->event->m_code : nullptr;
            reply.U32(static_cast<uint32_t>(timeline->GetMomentTime(m)));
            reply.U32(code != nullptr ? static_cast<uint32_t>(code->m_codeIndex) : kNoCode);
            reply.U64(Debug_CodeAddress(code));
            count.Add();
        }
    }
}

// Every code entry of the list again, with its address: the other sections give the addresses
// of the codes they name, which leaves out the global initialisation code (and any code no
// object, script, room or timeline names), where a debugger could then set no breakpoint.
void WriteAddresses(DebugReply& reply) {
    reply.U32(Tag("ADDR"));
    reply.U32(static_cast<uint32_t>(CCode_ListCount()));
    for (const CCode* code = CCode_ListHead(); code != nullptr; code = code->m_next) {
        reply.U32(static_cast<uint32_t>(code->m_codeIndex));
        reply.U64(Debug_CodeAddress(code));
    }
}

} // namespace

uint64_t Debug_CodeAddress(const CCode* code) {
    // Both tests are needed because a code entry can exist without bytecode; callers pass a null
    // code freely and get 0.
    if (code == nullptr || code->m_bytecode == nullptr) return 0;
    return reinterpret_cast<uintptr_t>(code->m_bytecode->m_data);
}

void Debug_WriteGameData(DebugReply& reply) {
    reply.U32(Tag("VER_"));
    reply.U32(kRecordVersion);
    reply.U32(kPlatform);
    WriteCodes(reply);
    WriteObjects(reply);
    WriteScripts(reply);
    WriteFunctions(reply);
    WriteCreationCodes(reply);
    WriteTimelines(reply);
    WriteAddresses(reply);
}
