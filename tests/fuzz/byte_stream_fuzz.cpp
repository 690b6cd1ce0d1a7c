// Drives a byte stream with untrusted bytes: the data-structure text form (hex), typed reads of
// damaged data, and inflation of damaged zlib blocks. Every read must stay inside the block.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/files/byte_stream.h"
#include "foundation/memory/memory_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    uint8_t mode = data[0];
    const uint8_t* body = data + 1;
    size_t length = size - 1;

    CStream stream(0);
    if (mode & 1) {
        std::string text(reinterpret_cast<const char*>(body), length);
        stream.FromHex(text.c_str());
    } else {
        stream.WriteBytes(body, static_cast<int64_t>(length));
        stream.Seek(0, 0);
    }
    if (mode & 2) {
        CStream* inflated = ZDecompressStream(&stream);
        delete inflated;
        return 0;
    }
    // Typed reads in an order picked by the mode byte, until the stream runs out.
    uint8_t buffer[64];
    for (int step = 0; step < 64 && stream.Position() < stream.Size(); ++step) {
        switch (((mode >> 2) + step) & 3) {
        case 0: stream.ReadInteger(); break;
        case 1: stream.ReadInt64(); break;
        case 2: MemoryManager_Free(stream.ReadString()); break;
        case 3: stream.ReadBytes(buffer, (step * 7) % 65); break;
        }
    }
    char* hex = stream.ToHex();
    if (hex != nullptr && std::strlen(hex) > 2 * static_cast<size_t>(stream.Size())) std::abort();
    MemoryManager_Free(hex);
    return 0;
}
