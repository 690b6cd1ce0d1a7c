/*
 * Collects frame-rate samples and combines them with heap, message, console and profiler data in
 * one reply to the debugger. `Debug_SampleFrame` fills the sample store in the shared link record
 * and writing the reply empties it, so each reply covers the frames since the one before. The
 * package format picks between two stores: a capped list, or a running sum with a count. The order
 * of the writes is part of the reply's layout.
 */
#include "debugger/control/debug_status.h"

#include <vector>

#include "data/buffer/buffer.h"
#include "debugger/inspect/debug_values.h"
#include "debugger/link/debug_link.h"
#include "debugger/link/debug_packets.h"
#include "debugger/link/debug_server.h"
#include "debugger/reports/console_capture.h"
#include "debugger/reports/heap_usage.h"
#include "foundation/debug_messages.h"
#include "foundation/profiler.h"
#include "net/socket_server.h"
#include "script/builtins/builtin_variables.h"
#include "script/package/game_header.h"
#include "script/values/ref_array.h"

namespace {

// Bounds the sample list while no status reply empties it. Once it is full, new samples are
// dropped, so the earliest 128 are the ones kept.
constexpr size_t kSampleLimit = 128;

// A global built-in variable's number, 0 when the engine has no such variable.
double GlobalNumber(const char* name) {
    const int32_t id = BuiltinVariable_Find(name);
    if (id < 0) return 0.0;
    RValue value;
    RValue_InitUnset(&value);
    BuiltinVariable_Get(nullptr, id, ARRAY_INDEX_NONE, &value);
    const double number = Debug_NumberOf(&value);
    // The number is copied out first, since this wipes the value.
    RValue_SetUndefined(&value);
    return number;
}

void WriteSamples(DebugReply& reply) {
    DebugLinkState& link = DebugLink();
    if (g_GameHeader.newerFormat) {
        reply.U32(static_cast<uint32_t>(link.frameSamples.size()));
        for (float sample : link.frameSamples) reply.F32(sample);
        reply.S32(static_cast<int32_t>(GlobalNumber("fps")));
        link.frameSamples.clear();
        return;
    }
    // With no sample since the last reply the average is 0, not a division by nothing.
    const double average = link.frameSampleCount > 0 ? link.frameSampleSum / link.frameSampleCount : 0.0;
    // The cast drops the fraction: samples of 60, 58 and 63 give 181 / 3 = 60.33, sent as 60.
    reply.S32(static_cast<int32_t>(average));
    link.frameSampleSum = 0.0;
    link.frameSampleCount = 0;
}

// The debugger's own buffers are not the game's memory.
uint32_t DebuggerBufferBytes() {
    const DebugLinkState& link = DebugLink();
    size_t bytes = link.reply.capacity() + Debug_ConsoleCaptureCapacity();
    if (link.server != nullptr && link.server->server != nullptr) bytes += link.server->server->receiveBuffer.capacity();
    return static_cast<uint32_t>(bytes);
}

void WriteMessages(DebugReply& reply) {
    const std::vector<DebugMessage> messages = DebugMessages_Take();
    reply.U16(static_cast<uint16_t>(messages.size()));
    for (const DebugMessage& message : messages) {
        reply.U16(message.kind);
        reply.String(message.text.c_str());
    }
}

} // namespace

void Debug_WriteStatus(DebugRequest& request, DebugReply& reply) {
    const uint32_t echo = request.U32();
    const int32_t flags = request.S32();
    DebugLinkState& link = DebugLink();
    reply.U32(Debug_ReportPausedWord());
    reply.U32(echo);
    WriteSamples(reply);
    Debug_WriteHeapFigures(reply);
    if (g_GameHeader.newerFormat) WriteMessages(reply);
    Debug_WriteCapturedText(reply);
    // Every request sets both switches; neither keeps its earlier setting. Flags 3 turns capture
    // on and frame limiting off, flags 0 does the reverse. The capture switch is set before the
    // profile packet below is written.
    CProfiler::SetCapture((flags & 1) != 0);
    link.frameLimiting = (flags & 2) == 0;
    IBuffer packet(64, BUFFER_GROW, 1);
    CProfiler::WritePacket(&packet);
    reply.Bytes(packet.data, static_cast<uint32_t>(packet.usedSize));
}

void Debug_WriteHeapFigures(DebugReply& reply) {
    uint32_t used = 0;
    int64_t subtracted = 0;
    Debug_GetHeapUsage(&used, &subtracted);
    const uint32_t own = DebuggerBufferBytes();
    // Clamped because an unsigned difference would wrap: 5000 used against 6000 own gives 0, not a
    // figure near four billion.
    reply.U32(used > own ? used - own : 0);
    reply.U64(static_cast<uint64_t>(subtracted));
}

void Debug_WriteCapturedText(DebugReply& reply) {
    // The extra byte leaves room for a terminator and keeps the buffer non-empty when the
    // capture's capacity is 0. The vector starts zero-filled, so it reads as an empty string if
    // nothing is copied in.
    std::vector<char> text(Debug_ConsoleCaptureCapacity() + 1);
    Debug_TakeConsoleCapture(text.data(), static_cast<uint32_t>(text.size()));
    reply.String(text.data());
}

void Debug_SampleFrame() {
    DebugLinkState& link = DebugLink();
    const auto sample = static_cast<float>(GlobalNumber("fps_real"));
    if (g_GameHeader.newerFormat) {
        if (link.frameSamples.size() < kSampleLimit) link.frameSamples.push_back(sample);
        return;
    }
    link.frameSampleSum += sample;
    ++link.frameSampleCount;
}
