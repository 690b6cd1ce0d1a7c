// Where the decoder reads from: a sound's bytes in memory, or a file.
#include <cstdio>
#include <cstring>

#include "audio/ogg/ogg_channel.h"
#include "audio/ogg/ogg_error_text.h"
#include "audio/sound_records.h"

namespace {

SOggChannel* ChannelOf(void* source) { return static_cast<SOggChannel*>(source); }

// A channel without a sound or without bytes counts as empty, so reads on it report the end of the
// data instead of following a null pointer.
uint32_t DataSize(const SOggChannel* channel) {
    return channel->sound != nullptr && channel->sound->compressedData != nullptr
               ? static_cast<uint32_t>(channel->sound->compressedLength)
               : 0;
}

} // namespace

// Follows fread: the answer is in items, not bytes, and 0 means the end. With 100 bytes left, a
// request for 8,192 items of size 1 copies 100 and returns 100.
size_t OggMem_Read(void* destination, size_t size, size_t count, void* source) {
    SOggChannel* channel = ChannelOf(source);
    const uint32_t total = DataSize(channel);
    if (size == 0 || channel->readPosition >= total) return 0;
    const size_t left = total - channel->readPosition;
    const size_t bytes = std::min(size * count, left);
    std::memcpy(destination, channel->sound->compressedData + channel->readPosition, bytes);
    channel->readPosition += static_cast<uint32_t>(bytes);
    return bytes / size;
}

// Negative offsets work through unsigned wrap-around: from position 100, SEEK_CUR with -30 gives
// 70. A target equal to the total is valid, which lets SEEK_END with 0 find the length.
int OggMem_Seek(void* source, ogg_int64_t offset, int origin) {
    SOggChannel* channel = ChannelOf(source);
    const uint32_t total = DataSize(channel);
    uint64_t target = 0;
    switch (origin) {
    case SEEK_SET: target = static_cast<uint64_t>(offset); break;
    case SEEK_CUR: target = channel->readPosition + static_cast<uint64_t>(offset); break;
    case SEEK_END: target = total + static_cast<uint64_t>(offset); break;
    default: return -1;
    }
    // Compared unsigned, so a position before the start counts as past the end.
    if (target > total) {
        // After a refused seek the position is at the end, so the next read returns 0.
        channel->readPosition = total;
        return -1;
    }
    channel->readPosition = static_cast<uint32_t>(target);
    return 0;
}

// There is nothing to close, as the bytes belong to the sound and outlive the decoder's use of
// them.
int OggMem_Close(void* /*source*/) { return 0; }

long OggMem_Tell(void* source) { return static_cast<long>(ChannelOf(source)->readPosition); }

const ov_callbacks kOggMemoryCallbacks = {OggMem_Read, OggMem_Seek, OggMem_Close, OggMem_Tell};

// The channel's flag and state change only on success; on failure the message is written if
// `errors` is given.
bool Ogg_OpenFile(const char* path, SOggChannel* channel, OggErrorText* errors, Mutex* lock) {
    FILE* file = path != nullptr ? std::fopen(path, "rb") : nullptr;
    if (file == nullptr) {
        if (errors != nullptr) errors->Append(lock, "Could not open Ogg file %s\n", path != nullptr ? path : "");
        return false;
    }
    // The decoder closes the file when it is cleared; a refused file stays ours to close.
    if (int result = ov_open(file, &channel->decoder, nullptr, 0); result != 0) {
        std::fclose(file);
        if (errors != nullptr) errors->Append(lock, "ov_open error %d\n", result);
        return false;
    }
    channel->decoderOpen = true;
    channel->state = OGG_OPENED;
    return true;
}
