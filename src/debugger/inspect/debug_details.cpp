/*
 * Builds the reply to the debugger's details request by writing sections one after another into a
 * single DebugReply. Debug_AnswerDetails reads the detail bits, writes the paused word, and takes
 * the long path or the short one by that same word. The sections carry no tags, so their order is
 * the format; a section whose bit is off still writes its zero count, which keeps the next one
 * where the reader expects it. Sections whose length is known only after a walk reserve their
 * count first and patch it afterwards.
 */
#include "debugger/inspect/debug_details.h"

#include <vector>

#include "assets/textures/texture_table.h"
#include "data/buffer/buffer.h"
#include "data/ds/ds_pools.h"
#include "debugger/control/debug_status.h"
#include "debugger/inspect/debug_call_stack.h"
#include "debugger/inspect/debug_values.h"
#include "debugger/link/debug_link.h"
#include "debugger/link/debug_packets.h"
#include "graphics/device/surfaces.h"
#include "graphics/draw_colour.h"
#include "graphics/state/gpu_state.h"
#include "objects/instances/instance.h"
#include "rooms/room.h"
#include "rooms/rooms_state.h"
#include "script/calls/variable_names.h"
#include "script/debug/call_levels.h"
#include "script/gc/global_object.h"
#include "script/gc/object_base.h"

namespace {

// The pools in the order the details list them.
constexpr DsKind kPoolOrder[] = {DS_KIND_LIST, DS_KIND_STACK, DS_KIND_MAP, DS_KIND_QUEUE, DS_KIND_PRIORITY, DS_KIND_GRID};
// The render-state block's word count: the 35 states, the draw colour, its alpha and a zero.
constexpr uint32_t kRenderStateWords = 38;

// The list writer is opened before the test and finished after it, so an unwanted or missing
// global object still yields a complete, empty list.
void WriteGlobals(DebugReply& reply, int32_t flags) {
    DebugListWriter list(reply);
    if ((flags & DEBUG_DETAIL_GLOBALS) != 0 && GlobalObject != nullptr) {
        Object_VisitSetVariables(
            GlobalObject,
            [](int32_t id, const RValue* value, void* context) {
                // Ids below VARIABLE_USER_BASE are skipped, so the subtraction below cannot go
                // negative; the first user variable is sent as 0.
                if (id < VARIABLE_USER_BASE) return;
                // The kind is tested before obj is read, since obj is meaningful only for an
                // object value. Globals holding methods or containers are left out of the list.
                if (RValue_Kind(value) == KIND_OBJECT && value->obj != nullptr &&
                    (value->obj->m_kind == OBJECT_KIND_METHOD || value->obj->m_kind == OBJECT_KIND_CONTAINER)) {
                    return;
                }
                DebugListWriter::Add(id - VARIABLE_USER_BASE, value, context);
            },
            &list);
    }
    list.Finish();
}

void WritePoolSizes(DebugReply& reply) {
    for (const DsKind kind : kPoolOrder) {
        // A missing pool writes 0 rather than nothing, because the reader tells the six counts
        // apart by position alone.
        const DsPool* pool = DsPool_Get(kind);
        reply.U32(pool != nullptr ? static_cast<uint32_t>(pool->count) : 0);
    }
}

void WriteInstances(DebugReply& reply, int32_t flags) {
    const int32_t countAt = reply.Position();
    reply.U32(0);
    const CRoom* room = Room_Current();
    // Returning here leaves the reserved zero in place, which is already a complete empty section.
    if ((flags & DEBUG_DETAIL_INSTANCES) == 0 || room == nullptr) return;
    uint32_t count = 0;
    for (const CInstance* instance = room->m_active.first; instance != nullptr; instance = instance->m_roomNext) {
        reply.U32(static_cast<uint32_t>(instance->i_id));
        reply.U32(static_cast<uint32_t>(instance->i_objindex));
        ++count;
    }
    reply.PatchU32(countAt, count);
}

void WriteRenderStates(DebugReply& reply, int32_t flags) {
    if ((flags & DEBUG_DETAIL_GPU_STATE) == 0) {
        reply.U32(0);
        return;
    }
    reply.U32(kRenderStateWords);
    // The block announces 38 words: 35 from this buffer (140 bytes) and the three written after
    // it. GPUState_WriteRenderStates must therefore produce exactly 35 words, or everything after
    // the block is read out of step.
    IBuffer states(35 * 4, BUFFER_GROW, 1);
    GPUState_WriteRenderStates(&states);
    reply.Bytes(states.data, static_cast<uint32_t>(states.usedSize));
    // The colour word carries the alpha byte on top, as the engine keeps it.
    const uint32_t colour = Draw_GetColour();
    // A colour word of 0x80FF0000 is sent as 0x00FF0000 and then 0x80.
    reply.U32(colour & 0x00FFFFFFu);
    reply.U32(colour >> 24);
    reply.U32(0);
}

// Two counts stand side by side ahead of both lists, textures at countsAt and surfaces four bytes
// later. Both are patched only at the end, so the early return leaves two zeros.
void WriteTexturesAndSurfaces(DebugReply& reply, int32_t flags) {
    const int32_t countsAt = reply.Position();
    reply.U32(0);
    reply.U32(0);
    if ((flags & DEBUG_DETAIL_TEXTURES) == 0) return;
    uint32_t textures = 0;
    for (int32_t id = 0; id < TextureTable_Count(); ++id) {
        // Ids may have gaps, so the number written can be lower than TextureTable_Count and has to
        // be counted here.
        if (!Texture_Exists(id)) continue;
        reply.S32(id);
        ++textures;
    }
    const std::vector<int32_t> surfaces = Surface_Ids();
    for (const int32_t id : surfaces) {
        reply.S32(id);
        reply.S32(Surface_GetTexture(id));
    }
    reply.PatchU32(countsAt, textures);
    reply.PatchU32(countsAt + 4, static_cast<uint32_t>(surfaces.size()));
}

void WritePendingError(DebugReply& reply) {
    // Taken by reference so that clear() empties the link's own text; a copy would have the same
    // error reported on the next request again.
    std::string& pending = DebugLink().pendingError;
    reply.String(pending.c_str());
    pending.clear();
}

} // namespace

void Debug_WritePausedDetails(DebugReply& reply, int32_t flags) {
    Debug_WriteCurrentFrame(reply, flags);
    WriteGlobals(reply, flags);
    Debug_WriteCapturedText(reply);
    WritePoolSizes(reply);
    WriteInstances(reply, flags);
    WriteRenderStates(reply, flags);
    WriteTexturesAndSurfaces(reply, flags);
    WritePendingError(reply);
}

// The captured text and the pending error are not touched here, so they stay stored until a paused
// request sends them.
void Debug_WriteRunningDetails(DebugReply& reply, int32_t flags) {
    WriteGlobals(reply, flags);
    WritePoolSizes(reply);
    WriteInstances(reply, flags);
}

void Debug_AnswerDetails(DebugRequest& request, DebugReply& reply) {
    const int32_t flags = request.S32();
    const uint32_t paused = Debug_ReportPausedWord();
    reply.U32(paused);
    if (paused == 0) {
        Debug_WriteRunningDetails(reply, flags);
        return;
    }
    Debug_WriteHeapFigures(reply);
    Debug_WritePausedDetails(reply, flags);
}
