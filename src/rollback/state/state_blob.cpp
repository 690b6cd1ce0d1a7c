#include "rollback/state/state_blob.h"

#include <cstring>
#include <vector>

#include "foundation/random_well512.h"
#include "foundation/run/run_state.h"
#include "foundation/text/console.h"
#include "rollback/input_blocks.h"
#include "rollback/rollback_globals.h"
#include "rollback/state/state_bytes.h"
#include "rollback/state/state_diff.h"
#include "rollback/state/state_load.h"
#include "rollback/state/state_reports.h"
#include "rollback/state/state_writer.h"

namespace {

constexpr const char* kRule = "--------------------------\n";

} // namespace

bool Rollback_SaveStateBlob(uint8_t** blob, int32_t* size, int32_t** ids, int32_t* idsBytes,
                            RollbackWriteScratch* scratch) {
    *blob = nullptr;
    *size = 0;
    *ids = nullptr;
    *idsBytes = 0;
    const int64_t frame = Rollback_Globals().currentFrame;
    std::vector<uint8_t> ownBytes;
    std::vector<uint8_t>& bytes = scratch != nullptr ? scratch->bytes : ownBytes;
    bytes.clear();
    {
        StateByteWriter out(bytes);
        out.U64(static_cast<uint64_t>(frame));
    }
    if (!Rollback_WriteInstances(bytes, ids, idsBytes, scratch)) return false;
    {
        StateByteWriter out(bytes);
        const InputBuffer& last = Rollback_GetLastInputs();
        out.Raw(last.data(), static_cast<size_t>(last.size));
        RandomState random{};
        Random_GetState(&random);
        out.Raw(&random, sizeof random);
    }
    *blob = new uint8_t[bytes.size()];
    std::memcpy(*blob, bytes.data(), bytes.size());
    *size = static_cast<int32_t>(bytes.size());
    if (frame == 0) {
        OutputConsole->Output("%s", kRule);
        Rollback_PrintStateSummary(*blob, bytes.size());
        OutputConsole->Output("%s", kRule);
    }
    return true;
}

bool Rollback_LoadStateBlob(const uint8_t* blob, int32_t size, const int32_t* ids) {
    ByteReader in(blob, size > 0 ? static_cast<size_t>(size) : 0);
    const uint64_t frame = in.U64();
    if (!in.Ok() || ids == nullptr || ids[0] < 0) {
        StateBytes_ReportCutShort();
        return false;
    }
    Rollback_Globals().currentFrame = static_cast<int64_t>(frame);
    Run_SetCurrentFrame(static_cast<int64_t>(frame));
    if (!Rollback_ReadInstances(in, ids, 4 * ids[0] + 4)) return false;
    InputBuffer& last = Rollback_GetLastInputs();
    RandomState random{};
    std::vector<uint8_t> inputs(static_cast<size_t>(last.size));
    if (!in.Copy(inputs.data(), inputs.size()) || !in.Copy(&random, sizeof random)) {
        StateBytes_ReportCutShort();
        return false;
    }
    if (!inputs.empty()) std::memcpy(last.data(), inputs.data(), inputs.size());
    Random_SetState(&random);
    return true;
}

void Rollback_LogStateBlob(const uint8_t* blob, int32_t size) {
    const size_t bytes = size > 0 ? static_cast<size_t>(size) : 0;
    OutputConsole->Output("%s", kRule);
    Rollback_PrintStateSummary(blob, bytes);
    OutputConsole->Output("\n");
    for (size_t i = 0; i < bytes; ++i) {
        OutputConsole->Output("%02x ", blob[i]);
        if ((i + 1) % 32 == 0) OutputConsole->Output("\n");
    }
    OutputConsole->Output("\n%s", kRule);
}

void Rollback_CompareStateBlobs(const uint8_t* base, int32_t baseSize, const uint8_t* rollback, int32_t rollbackSize) {
    StateDiff diff;
    Rollback_PrintStateDiff(diff, base, baseSize > 0 ? static_cast<size_t>(baseSize) : 0, rollback,
                            rollbackSize > 0 ? static_cast<size_t>(rollbackSize) : 0);
}
