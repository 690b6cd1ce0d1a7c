/*
 * Prints a saved state to the console by reading the blob front to back with one ByteReader:
 * frame, instance records, input block, random state. Each part starts where the one before it
 * ended, so no read can be skipped or moved. The instances go into the caller's list, or into a
 * local one that is freed on return.
 */
#include "rollback/state/state_reports.h"

#include <vector>

#include "foundation/random_well512.h"
#include "foundation/text/console.h"
#include "foundation/text/console_hex_dump.h"
#include "objects/instances/instance.h"
#include "objects/object_type.h"
#include "rollback/input_blocks.h"
#include "rollback/state/state_bytes.h"
#include "rollback/state/state_reader.h"

static_assert(sizeof(RandomState) == 72, "the random state is stored as 72 bytes");

bool Rollback_PrintStateSummary(const uint8_t* blob, size_t size, RollbackDetachedInstances* decoded) {
    ByteReader in(blob, size);
    const uint64_t frame = in.U64();
    OutputConsole->Output("** state summary **\n");
    OutputConsole->Output("current frame: %d\n", static_cast<int32_t>(frame));
    OutputConsole->Output("size: %d bytes\n\n", static_cast<int32_t>(size));
    if (!in.Ok()) {
        StateBytes_ReportCutShort();
        return false;
    }
    RollbackDetachedInstances own;
    RollbackDetachedInstances& detached = decoded != nullptr ? *decoded : own;
    if (!Rollback_ReadInstancesDetached(in, detached)) return false;
    OutputConsole->Output("number of instances: %d\n", static_cast<int32_t>(detached.instances.size()));
    for (const CInstance* instance : detached.instances) {
        const char* name = Object_GetName(instance->i_objindex);
        OutputConsole->Output("- %s, x: %4f, y: %4f\n", name != nullptr ? name : "", static_cast<double>(instance->i_x),
                              static_cast<double>(instance->i_y));
    }
    OutputConsole->Output("\n");

    const InputBuffer& last = Rollback_GetLastInputs();
    // The length comes from the last input buffer, as none is read from the blob; a different
    // length would shift the random state that follows.
    std::vector<uint8_t> inputs(static_cast<size_t>(last.size));
    RandomState random{};
    if (!in.Copy(inputs.data(), inputs.size()) || !in.Copy(&random, sizeof random)) {
        StateBytes_ReportCutShort();
        // Still true: the answer covers the instances alone, and those were read whole before the
        // blob ran out.
        return true;
    }
    OutputConsole->Output("\ninput data:\n");
    Console_HexBytes(OutputConsole, inputs.data(), inputs.size(), 0);
    OutputConsole->Output("\n");
    OutputConsole->Output("random state:\n");
    OutputConsole->Output("seed: %d\n", static_cast<int32_t>(random.seed));
    OutputConsole->Output("index: %d\n", static_cast<int32_t>(random.index));
    OutputConsole->Output("state: ");
    for (uint32_t word : random.state) OutputConsole->Output("%04x ", word);
    OutputConsole->Output("\n");
    return true;
}
