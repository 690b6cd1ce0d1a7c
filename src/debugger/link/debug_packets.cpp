/*
 * Decodes one debugger request and either changes the game's state or builds a reply and hands it
 * to the send callback. ProcessDebugPacket handles the control commands itself and passes the
 * reading commands to Debug_ReadCommand, directly or through AnswerBatch, which puts several of
 * them into one reply. The Answer functions read their items from the DebugRequest and write to
 * the DebugReply in step, echoing ids or handles so that the debugger can match the entries.
 * Replies share the link's one byte vector, so a reply must be finished and sent before the next
 * is started.
 */
#include "debugger/link/debug_packets.h"

#include <algorithm>
#include <cstring>

#include "debugger/control/debug_breakpoint_list.h"
#include "debugger/inspect/debug_buffer_chunk.h"
#include "debugger/inspect/debug_data_structures.h"
#include "debugger/inspect/debug_details.h"
#include "debugger/inspect/debug_game_data.h"
#include "debugger/inspect/debug_instance_record.h"
#include "debugger/overlay/debug_pixel_block.h"
#include "debugger/inspect/debug_expression.h"
#include "debugger/link/debug_link.h"
#include "debugger/control/debug_pause.h"
#include "debugger/control/debug_status.h"
#include "debugger/inspect/debug_values.h"
#include "foundation/text/console.h"
#include "net/wire_format.h"
#include "objects/instances/instance.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"
#include "script/package/debug_symbols.h"

namespace {

// A command that may stand in a batch needs a case in Debug_ReadCommand; to work alone as well it
// must also be in the grouped cases of ProcessDebugPacket. With just one of the two, the other
// path reports it as unknown.
enum DebugCommand : uint32_t {
    DEBUG_STATUS = 1,
    DEBUG_GAME_DATA = 2,
    DEBUG_PAUSE = 3,
    DEBUG_RESUME = 4,
    DEBUG_STEP = 6,
    DEBUG_INSTANCES = 7,
    DEBUG_STRUCTS = 8,
    DEBUG_BREAKPOINTS = 9,
    DEBUG_WATCHES = 10,
    DEBUG_DETAILS = 11,
    DEBUG_ARRAYS = 12,
    DEBUG_DATA_STRUCTURES = 13,
    DEBUG_BUFFERS = 16,
    DEBUG_RESTART = 14,
    DEBUG_PICKED_INSTANCE = 15,
    DEBUG_SET_DS_CELL = 17,
    DEBUG_PIXELS = 18,
    DEBUG_BATCH = 19,
    DEBUG_QUIT = 20,
    DEBUG_INFO = 21,
};

// The bytes handed to send lie in the link's reply vector and hold until the next DebugReply
// empties it.
void SendReply(DebugReply& reply, DebugSendFn send, void* context) {
    int32_t length = 0;
    const uint8_t* bytes = reply.Finish(&length);
    send(context, bytes, length);
}

// The reply to a batch holds one entry per sub-command actually found in the request: a count
// larger than the request can hold ends with the request, so a peer cannot make the engine build
// an unbounded reply from a few bytes.
void AnswerBatch(DebugReply& reply, DebugRequest& request) {
    const int32_t count = request.S32();
    const int32_t countAt = reply.Position();
    reply.U32(0);
    uint32_t answered = 0;
    // A sub-command needs at least the 4 bytes of its command word. With a count of 5 and room for
    // two sub-commands, the loop ends after the second and the patched count is 2; a negative
    // count gives 0.
    for (int32_t i = 0; i < count && request.Remaining() >= 4; ++i) {
        const uint32_t command = request.U32();
        reply.U32(command);
        // Sub-commands carry no length of their own, so a reader must consume exactly its payload
        // or the next command word is taken from the wrong place. A batch inside a batch is not
        // answered, since Debug_ReadCommand has no case for it.
        Debug_ReadCommand(command, reply, request);
        ++answered;
    }
    reply.PatchU32(countAt, answered);
}

void SendDebugInfo(DebugSendFn send, void* context) {
    // No command word is echoed here, so the symbol file's bytes start at offset 8, right behind
    // the length word.
    DebugReply reply(DebugLink().reply, false, 0);
    uint32_t size = 0;
    const uint8_t* file = DebugSymbols_File(&size);
    if (file != nullptr && size > 0) {
        reply.Bytes(file, size);
    } else {
        reply.U32(0);
    }
    int32_t length = 0;
    const uint8_t* bytes = reply.Finish(&length);
    OutputConsole->Output("Debug_SendCVDebug: packet size %d\n", length);
    send(context, bytes, length);
}

// A request's count of items, cut to the items the record still holds: a peer cannot make the
// engine build an unbounded reply from a few bytes.
uint32_t BoundedCount(DebugRequest& request, int32_t itemBytes) {
    // itemBytes must be what the caller's loop reads per item. With a count of 1000, 20 bytes left
    // and 8 bytes per item, 20 / 8 gives 2, and the odd 4 bytes stay unread.
    const uint32_t count = request.U32();
    const auto held = static_cast<uint32_t>(request.Remaining() / itemBytes);
    return count < held ? count : held;
}

void AnswerInstances(DebugReply& reply, DebugRequest& request) {
    const uint32_t count = BoundedCount(request, 4);
    reply.U32(count);
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t id = request.S32();
        reply.S32(id);
        // A negative id is answered as not found without a lookup.
        CInstance* instance = id >= 0 ? Instance_FindById(id) : nullptr;
        if (instance == nullptr) {
            reply.U32(0);
            continue;
        }
        reply.U32(1);
        Debug_WriteInstance(reply, instance);
    }
}

void AnswerStructs(DebugReply& reply, DebugRequest& request) {
    const uint32_t count = BoundedCount(request, 8);
    reply.U32(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t handle = request.U64();
        reply.U64(handle);
        // The flag tells the two kinds of handle apart: false here for objects, true in
        // AnswerArrays, which casts the result to an array.
        CVObjectBase* object = DebugLink().handles.Find(handle, false);
        if (object == nullptr) {
            reply.U32(0);
            continue;
        }
        reply.U32(1);
        Debug_WriteStruct(reply, object, true);
    }
}

void AnswerArrays(DebugReply& reply, DebugRequest& request) {
    const uint32_t count = BoundedCount(request, 12);
    reply.U32(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t handle = request.U64();
        // The word still has to be consumed, or the next handle would start 4 bytes early.
        request.S32(); // read and not used
        reply.U64(handle);
        CVObjectBase* array = DebugLink().handles.Find(handle, true);
        if (array == nullptr) {
            // The same three words as Debug_WriteArrayItems writes for an empty array, so the
            // layout stays the same and an unknown handle reads as length 0.
            reply.U32(0);
            reply.U32(0);
            reply.U32(0);
            continue;
        }
        Debug_WriteArrayItems(reply, static_cast<RefDynamicArrayOfRValue*>(array));
    }
}

void AnswerBuffers(DebugReply& reply, DebugRequest& request) {
    const uint32_t count = BoundedCount(request, 8);
    reply.U32(count);
    for (uint32_t i = 0; i < count; ++i) {
        // Read in a statement of its own because C++ does not fix the order in which arguments are
        // evaluated; two reads inside one call could swap the fields. AnswerPixels does the same
        // with its id.
        const int32_t index = request.S32();
        Debug_WriteBufferChunk(reply, index, request.U32());
    }
}

void AnswerDataStructures(DebugReply& reply, DebugRequest& request) {
    const uint32_t count = BoundedCount(request, 12);
    reply.U32(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t kind = request.U32();
        const uint32_t index = request.U32();
        const int32_t start = request.S32();
        reply.U32(kind);
        reply.U32(index);
        // The echo is held at 0 or above, so a start of -5 goes back as 0, while
        // Debug_WriteDataStructure is given the value as it was sent.
        reply.S32(start < 0 ? 0 : start);
        Debug_WriteDataStructure(reply, kind, static_cast<int32_t>(index), start);
    }
}

void AnswerSetCell(DebugReply& reply, DebugRequest& request) {
    const uint32_t kind = request.U32();
    const auto index = static_cast<int32_t>(request.U32());
    const auto position = static_cast<int32_t>(request.U32());
    const auto row = static_cast<int32_t>(request.U32());
    const uint32_t valueKind = request.U32();
    RValue value;
    RValue_InitUndefined(&value);
    if (valueKind == KIND_STRING) {
        // The text ends at its first zero, or at the blob's end when it carries none.
        std::vector<uint8_t> bytes = request.Bytes(request.U32());
        bytes.push_back(0);
        RValue_SetString(&value, reinterpret_cast<const char*>(bytes.data()));
    } else {
        // Whatever other kind the request names, its value is read as an f64 and stored as a real.
        RValue_SetReal(&value, request.F64());
    }
    reply.U32(Debug_SetDataStructureCell(kind, index, position, row, &value) ? 1 : 0);
    RValue_SetUndefined(&value);
}

void AnswerPixels(DebugReply& reply, DebugRequest& request) {
    const uint32_t count = BoundedCount(request, 8);
    reply.U32(count);
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t id = request.S32();
        Debug_WritePixelBlock(reply, id, request.U32() != 0);
    }
}

} // namespace

DebugRequest::DebugRequest(const uint8_t* record, int32_t length) {
    // The cast keeps the comparison signed, so a negative length is turned away too and never
    // reaches the size_t subtraction below. The command then stays 0, which no case matches.
    if (record == nullptr || length < static_cast<int32_t>(DEBUG_REQUEST_HEADER_BYTES)) return;
    m_command = LoadLittle<uint32_t>(record + 12);
    m_in = ByteReader(record + DEBUG_REQUEST_HEADER_BYTES, static_cast<size_t>(length) - DEBUG_REQUEST_HEADER_BYTES);
}

std::vector<uint8_t> DebugRequest::Bytes(uint32_t count) {
    // Cut first, so the reader is not asked for more than it holds: a count of 100 with 6 bytes
    // left yields those 6.
    const size_t taken = std::min<size_t>(count, m_in.Remaining());
    const uint8_t* bytes = m_in.Block(taken);
    if (bytes == nullptr || taken == 0) return {};
    return std::vector<uint8_t>(bytes, bytes + taken);
}

namespace {

// The reused vector, emptied before the reply's writer starts after its bytes.
std::vector<uint8_t>& Emptied(std::vector<uint8_t>& bytes) {
    bytes.clear();
    return bytes;
}

} // namespace

// m_bytes is declared before m_out and so is initialised first, which empties the vector before
// the writer is set up on it. A second reply on the same vector would wipe the first.
DebugReply::DebugReply(std::vector<uint8_t>& bytes, bool withCommand, uint32_t command)
    : m_bytes(Emptied(bytes)), m_out(bytes) {
    U32(DEBUG_PACKET_MAGIC);
    // The length word at offset 4, patched by Finish. The body then starts at offset 12 with a
    // command word and at 8 without.
    U32(0);
    if (withCommand) U32(command);
}

void DebugReply::String(const char* text) {
    if (text == nullptr) text = "<null>";
    const auto length = static_cast<uint32_t>(std::strlen(text)) + 1;
    // The length includes the closing zero: "ab" is sent as 3 and then three bytes, an empty text
    // as 1 and a single zero.
    U32(length);
    m_out.Bytes(text, length);
}

const uint8_t* DebugReply::Finish(int32_t* length) {
    // The length covers the header as well, so a one-word body behind a command word gives 16. It
    // is taken from the writer's position because the vector's size is not the reply's length
    // until m_out.Finish has run.
    PatchU32(4, static_cast<uint32_t>(m_out.Position()));
    m_out.Finish();
    *length = static_cast<int32_t>(m_bytes.size());
    return m_bytes.data();
}

void Debug_ReadCommand(uint32_t command, DebugReply& reply, DebugRequest& request) {
    switch (command) {
    case DEBUG_STATUS:
        Debug_WriteStatus(request, reply);
        break;
    case DEBUG_INSTANCES:
        AnswerInstances(reply, request);
        break;
    case DEBUG_STRUCTS:
        AnswerStructs(reply, request);
        break;
    case DEBUG_WATCHES:
        Debug_AnswerWatches(request, reply);
        break;
    case DEBUG_DETAILS:
        Debug_AnswerDetails(request, reply);
        break;
    case DEBUG_ARRAYS:
        AnswerArrays(reply, request);
        break;
    case DEBUG_DATA_STRUCTURES:
        AnswerDataStructures(reply, request);
        break;
    case DEBUG_BUFFERS:
        AnswerBuffers(reply, request);
        break;
    case DEBUG_SET_DS_CELL:
        AnswerSetCell(reply, request);
        break;
    case DEBUG_PIXELS:
        AnswerPixels(reply, request);
        break;
    case DEBUG_PICKED_INSTANCE:
        // With no instance picked, -1 goes out as 0xFFFFFFFF.
        reply.U32(static_cast<uint32_t>(DebugLink().pickedInstance));
        break;
    default:
        OutputConsole->Output("Debug_ReadCommand: unknown command %d\n", static_cast<int32_t>(command));
        break;
    }
}

void ProcessDebugPacket(const uint8_t* record, int32_t length, DebugSendFn send, void* context) {
    DebugRequest request(record, length);
    const uint32_t command = request.Command();
    switch (command) {
    case DEBUG_PAUSE:
        Debug_Pause();
        return;
    case DEBUG_RESUME:
        Debug_ResumeCommand();
        return;
    case DEBUG_STEP:
        Debug_Step(static_cast<int32_t>(request.U32()));
        return;
    case DEBUG_RESTART:
        Debug_Restart();
        return;
    case DEBUG_GAME_DATA: {
        DebugReply reply(DebugLink().reply, true, command);
        Debug_WriteGameData(reply);
        SendReply(reply, send, context);
        return;
    }
    case DEBUG_BREAKPOINTS:
        Debug_SetBreakpoints(request);
        return;
    case DEBUG_QUIT:
        // Just a flag is set; the connection is not closed from inside the packet being served.
        DebugLink().quitRequested = true;
        ErrorConsole->Output("Got Debugger quit command\n");
        return;
    case DEBUG_INFO:
        SendDebugInfo(send, context);
        return;
    case DEBUG_STATUS:
    case DEBUG_INSTANCES:
    case DEBUG_STRUCTS:
    case DEBUG_WATCHES:
    case DEBUG_DETAILS:
    case DEBUG_ARRAYS:
    case DEBUG_DATA_STRUCTURES:
    case DEBUG_BUFFERS:
    case DEBUG_SET_DS_CELL:
    case DEBUG_PIXELS:
    case DEBUG_PICKED_INSTANCE:
    case DEBUG_BATCH: {
        DebugReply reply(DebugLink().reply, true, command);
        // The batch is taken out here because Debug_ReadCommand would report it as unknown. The
        // reply then echoes the batch command first, and the sub-commands are echoed inside the
        // body.
        if (command == DEBUG_BATCH) {
            AnswerBatch(reply, request);
        } else {
            Debug_ReadCommand(command, reply, request);
        }
        SendReply(reply, send, context);
        return;
    }
    default:
        ErrorConsole->Output("ProcessDebugPacket called with unknown command %d\n", static_cast<int32_t>(command));
        return;
    }
}
