/*
 * Turns the recorder's node tree into two outputs: a binary packet for a buffer, and a text table
 * in which nodes with the same key are merged and sorted by time. Both read the shared profiler
 * state, but writing a packet also resets the recorded data, while a dump only reads the counts.
 * The first dump builds the table of code names and hands it to that state, where
 * Profiler_EntryName looks names up.
 */
#include "debugger/reports/profiler_report.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "data/buffer/buffer.h"
#include "foundation/files/file_access.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/profiler.h"
#include "foundation/run/foundation_hooks.h"
#include "foundation/text/console.h"
#include "script/builtins/builtin_functions.h"
#include "script/calls/code_entry.h"
#include "system/os/os_variables.h"

namespace {

// A string's position is its category id. A category added to the enumeration without a string
// here leaves a null, which Profiler_EntryName turns into "<?>".
constexpr const char* kCategoryNames[PROFILE_CATEGORY_COUNT] = {
    "HandleCollision",   "Collision_Instance", "Compute_BoundingBox",    "PreciseCollision",       "HandleStep",
    "HandleInstanceMovement", "PhysicsWorldUpdate", "UpdateActiveLists", "HandleAlarm",        "HandleMouse",
    "HandleOther",       "ParticleSystem_UpdateAll", "DrawRoom",         "DrawTheRoom",            "GraphicsFlush",
    "SpriteDraw",        "SpriteDrawSimple",   "SoundTick",              "ProcessMessages",        "Mainloop_Process",
    "RoomSpeedSync",     "DoAStep",            "RoundTrip",              "ProfileCode",            "TickDebugger",
    "Start_Frame",       "End_Frame",
};

// Indexed directly by the os_type value, so 6 gives "Linux"; inserting a name in the middle would
// shift the ones after it.
constexpr const char* kPlatformNames[] = {
    "Win32", "MacOSX", "PSP",  "iOS",  "Android", "Symbian", "Linux", "WindowsPhone", "Tizen", "Windows8Native",
    "WiiU",  "3DS",    "PSVita", "BB10", "PS4",   "XboxOne", "PS3",   "Xbox360",      "Windows UWP",
};

// The longest line the report formats (longer ones are cut there), before its newline.
constexpr size_t kLineBytes = 1022;

void WriteS32(IBuffer* buffer, int32_t value) { buffer->Write(BUFFER_S32, BufferValue_FromInteger(BUFFER_S32, value)); }
void WriteU32(IBuffer* buffer, uint32_t value) { buffer->Write(BUFFER_U32, BufferValue_FromInteger(BUFFER_U32, value)); }
void WriteF32(IBuffer* buffer, double value) { buffer->Write(BUFFER_F32, BufferValue_FromReal(BUFFER_F32, value)); }

// The attribute sits on a separate declaration because GCC does not accept it after the declarator
// of a definition. It lets the compiler check the arguments against the format.
void Line(FILE* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Line(FILE* file, const char* format, ...) {
    char line[kLineBytes + 1];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    std::fputs(line, file);
    std::fputc('\n', file);
}

// The code-name table, by code index, from the engine's list of live code.
const char** BuildCodeNames(int32_t codeCount) {
    if (codeCount <= 0) return nullptr;
    auto** names = static_cast<const char**>(MEMORY_ALLOC_ZERO(sizeof(const char*) * static_cast<size_t>(codeCount)));
    for (const CCode* code = CCode_ListHead(); code != nullptr; code = code->m_next) {
        // The table keeps the name pointers, not copies of the text. An index that no live code
        // has stays null and is reported as "<?>".
        if (code->m_codeIndex >= 0 && code->m_codeIndex < codeCount) names[code->m_codeIndex] = code->m_name;
    }
    return names;
}

struct DumpEntry {
    uint32_t key;
    uint64_t calls;
    uint64_t totalMicroseconds;
};

// One key can occur at several nodes of the tree. Two nodes of the same key with 2 calls in 300
// microseconds and 1 call in 500 become one entry of 3 calls and 800 microseconds. Node 0 is left
// out.
std::vector<DumpEntry> Aggregate(const ProfilerState& state) {
    std::vector<DumpEntry> entries;
    for (int32_t i = 1; i < state.nodeCount; ++i) {
        const ProfileNode& node = state.nodes[i];
        auto found = std::find_if(entries.begin(), entries.end(), [&](const DumpEntry& e) { return e.key == node.key; });
        if (found == entries.end()) {
            entries.push_back({node.key, node.calls, node.totalMicroseconds});
        } else {
            found->calls += node.calls;
            found->totalMicroseconds += node.totalMicroseconds;
        }
    }
    // The longest total comes first; the stable sort keeps entries of equal time in node order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const DumpEntry& a, const DumpEntry& b) { return a.totalMicroseconds > b.totalMicroseconds; });
    return entries;
}

} // namespace

const char* Profiler_CategoryName(uint32_t id) { return id < PROFILE_CATEGORY_COUNT ? kCategoryNames[id] : nullptr; }

const char* Profiler_PlatformName(int32_t osType) {
    return osType >= 0 && osType < static_cast<int32_t>(std::size(kPlatformNames)) ? kPlatformNames[osType] : "?";
}

void Profiler_EntryName(uint32_t key, char* out, size_t size) {
    const ProfilerState& state = CProfiler::State();
    const uint32_t id = Profile_IdOf(key);
    const char* name = nullptr;
    switch (Profile_KindOf(key)) {
    case PROFILE_ENGINE:
        if (const char* category = Profiler_CategoryName(id); category != nullptr) {
            std::snprintf(out, size, "[%s]", category);
            return;
        }
        break;
    case PROFILE_CODE:
        // The id is checked against the count before it is used as an index, and an entry that was
        // never filled leaves `name` null.
        if (state.codeNames != nullptr && id < static_cast<uint32_t>(state.codeCount)) name = state.codeNames[id];
        break;
    case PROFILE_BUILTIN:
        if (id < static_cast<uint32_t>(state.builtinCount)) {
            if (const BuiltinFunction* record = Function_GetRecord(static_cast<int32_t>(id)); record != nullptr)
                name = record->name;
        }
        break;
    default: break;
    }
    std::snprintf(out, size, "%s", name != nullptr ? name : "<?>");
}

void CProfiler::WritePacket(IBuffer* buffer) {
    const ProfilerState& state = State();
    // An open or empty recording is sent as a single 0 and returns before the reset, so the data
    // of an open frame stays for a later packet.
    if (state.frameOpen || state.frameCount == 0) {
        WriteS32(buffer, 0);
        return;
    }
    WriteS32(buffer, state.frameCount);
    // Times are recorded in microseconds and sent in milliseconds: 16667 goes out as 16.667.
    WriteF32(buffer, static_cast<double>(state.totalFrameMicroseconds) / 1000.0);
    WriteF32(buffer, static_cast<double>(state.totalStepMicroseconds) / 1000.0);
    WriteF32(buffer, static_cast<double>(state.totalWallMicroseconds) / 1000.0);
    WriteS32(buffer, state.nodeCount);
    // The node count is written even when it is 0 or 1, but then no node records follow, and a
    // reader must expect that. Otherwise each node is five 32-bit values, with its links given as
    // node indexes.
    if (state.nodeCount >= 2) {
        for (int32_t i = 0; i < state.nodeCount; ++i) {
            const ProfileNode& node = state.nodes[i];
            WriteU32(buffer, Profile_PacketKey(node.key));
            WriteU32(buffer, static_cast<uint32_t>(node.calls));
            WriteU32(buffer, static_cast<uint32_t>(node.totalMicroseconds));
            WriteS32(buffer, node.firstChild);
            WriteS32(buffer, node.nextSibling);
        }
    }
    // The flag tells the reader whether history values follow. They are cleared only after they
    // have been written.
    if (state.history) {
        WriteU32(buffer, 1);
        buffer->WriteBytes(BUFFER_U8, state.historyValues, state.historyCount * static_cast<int32_t>(sizeof(int32_t)));
        ClearHistory();
    } else {
        WriteU32(buffer, 0);
    }
    // The reset comes last because everything above reads the live state; the next packet then
    // starts from fresh counts.
    ResetData();
}

void CProfiler::Dump() {
    const ProfilerState& state = State();
    if (state.dumpFile == nullptr) return;
    // The save folder may not exist yet: it is made as for any other file written there.
    if (const FolderMaker make = FoundationHooks_Get().makeParentFolders; make != nullptr) make(state.dumpFile);
    FILE* file = OpenFileUtf8(state.dumpFile, "w");
    OutputConsole->Output("Dumping profile data to %s\n", state.dumpFile);
    if (file == nullptr) {
        OutputConsole->Output("...FAILED to open file\n");
        return;
    }
    // This must come before the table is printed, since Profiler_EntryName takes code names from
    // the state. Names already set are used again.
    if (state.codeNames == nullptr) SetCodeNames(BuildCodeNames(state.codeCount));

    const std::vector<DumpEntry> entries = Aggregate(state);
    const int32_t frames = state.frameCount;
    // Nothing counted yet: the averages and per-frame figures are 0 rather than a division by 0.
    const double perFrame = frames > 0 ? 1.0 / frames : 0.0;
    const double totalFrameMs = static_cast<double>(state.totalFrameMicroseconds) / 1000.0;
    const double totalStepMs = static_cast<double>(state.totalStepMicroseconds) / 1000.0;

    // The format ends in its own newline and Line adds another, which leaves a blank line under
    // the heading.
    Line(file, "%s (%s)\n", state.packagePath != nullptr ? state.packagePath : "",
         Profiler_PlatformName(static_cast<int32_t>(GetOSType())));
    Line(file, "%-30s %d", "Frame Count:", frames);
    Line(file, "%-30s %d", "Frame total ms:", static_cast<int32_t>(state.totalFrameMicroseconds / 1000));
    Line(file, "%-30s %.2f", "Average frame time(ms):", totalFrameMs * perFrame);
    Line(file, "%-30s %.2f", "Average step time(ms):", totalStepMs * perFrame);
    Line(file, "%s", "");
    Line(file, "%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
    for (const DumpEntry& entry : entries) {
        char name[kLineBytes];
        Profiler_EntryName(entry.key, name, sizeof name);
        const auto total = static_cast<double>(entry.totalMicroseconds);
        const auto calls = static_cast<double>(entry.calls);
        // For example, 8000 microseconds in 4 calls over 2 frames give 4.000 ms per frame, 2.000
        // ms per call and 2.000 calls per frame.
        const auto msPerFrame = static_cast<float>(total * perFrame * 0.001);
        const auto msPerCall = static_cast<float>(entry.calls > 0 ? total / calls * 0.001 : 0.0);
        const auto callsPerFrame = static_cast<float>(calls * perFrame);
        Line(file, "%-50s %-12.3f %-12.3f %.3f", name, static_cast<double>(msPerFrame), static_cast<double>(msPerCall),
             static_cast<double>(callsPerFrame));
    }
    std::fclose(file);
}

// Does nothing unless the profiler was initialised, dumping was asked for and a file name is set.
void CProfiler::DumpAtEnd() {
    const ProfilerState& state = State();
    if (state.initialised && state.dumpToFile && state.dumpFile != nullptr) Dump();
}
