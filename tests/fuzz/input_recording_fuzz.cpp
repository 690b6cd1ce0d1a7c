// Untrusted input files: a recorder file (the bytes as they are, or inflated bytes the target
// compresses first so that they reach the reader), played back frame by frame; a frame record of
// the legacy file read over the key state and read back as text; a virtual-key save block. None
// may read or write outside its blocks.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "data/buffer/buffer.h"
#include "data/buffer/buffer_table.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/text/console.h"
#include "objects/events/async_requests.h"
#include "system/input/input_recorder.h"
#include "system/input/input_state.h"
#include "system/input/input_update.h"
#include "system/input/key_state.h"
#include "system/input/legacy_frame_file.h"
#include "system/input/virtual_keys.h"

namespace {

class Quiet : public tagIConsole {
public:
    bool Init() override { return true; }
    void Output(const char*, ...) override {}
};

uint8_t* Copy(const uint8_t* data, size_t size) {
    auto* block = static_cast<uint8_t*>(MEMORY_ALLOC(size + 1));
    if (size > 0) std::memcpy(block, data, size);
    return block;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 1 << 20) return 0;
    static Quiet quiet;
    OutputConsole = &quiet;
    Input_Reset();
    IO_AllocVirtualKeys();
    const uint8_t mode = data[0];
    const uint8_t* body = data + 1;
    const size_t length = size - 1;

    switch (mode % 3) {
    case 0: {
        std::vector<uint8_t> packed;
        if ((mode & 8) != 0) {
            uLongf bound = compressBound(length);
            packed.resize(bound);
            if (compress(packed.data(), &bound, body, length) != Z_OK) return 0;
            packed.resize(bound);
        } else {
            packed.assign(body, body + length);
        }
        InputRecorder_LoadBytes(Copy(packed.data(), packed.size()), static_cast<int32_t>(packed.size()), "fuzz");
        InputRecorder_StartPlayback();
        for (int frame = 0; frame < 8 && InputRecorder_IsPlaying(); ++frame) IO_Update();
        IO_GetKeyboardString();
        break;
    }
    case 1: {
        uint8_t record[kFrameRecordBytes] = {};
        std::memcpy(record, body, length < sizeof record ? length : sizeof record);
        IO_DecodeFrameRecord(record);
        IO_GetKeyboardString();
        IO_Update();
        break;
    }
    case 2: {
        int32_t index = Buffer_CreateFromMemory(Copy(body, length), static_cast<int32_t>(length), true, BUFFER_FIXED, 1);
        if (IBuffer* buffer = Buffer_Get(index)) {
            IO_ReadSaveState(buffer);
            IO_UpdateVirtualKeys();
            for (int32_t handle = 0; handle <= kVirtualKeyEntries + 1; ++handle) IO_ShowVirtualKey(handle);
        }
        break;
    }
    }
    AsyncRequests_Clear();
    Buffer_FreeAll();
    Input_Reset();
    return 0;
}
