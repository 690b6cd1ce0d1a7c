/*
 * Draws a debug view of one sync group of Ogg streams: a caption, a row of bars for the buffers
 * queued on the group's OpenAL source, and a line of text for each member. The group's shared
 * fields are first copied under its lock into SyncMemberView records, and the drawing works from
 * those copies. The source is asked directly for its state, queue and play offset. When debugGroup
 * yields no record, just the number of groups in use is shown.
 */
#include <cstdint>
#include <vector>

#include "audio/al/al_calls.h"
#include "audio/ogg/audio_ogg_front.h"
#include "audio/ogg/ogg_audio.h"
#include "audio/ogg/ogg_sync_group.h"
#include "audio/sound_records.h"
#include "draw/debug_draw.h"

namespace {

constexpr uint32_t kSyncOutline = 0xff000000u;
constexpr uint32_t kSyncWhite = 0xffffffffu;
constexpr uint32_t kSyncMarker = 0xff0000ffu;
constexpr float kSyncTop = 100.0f;

// What a line of the view shows of one member, copied while the group's lock is held so that the
// drawing (and any probe of the sound) runs without it.
struct SyncMemberView {
    cAudio_Sound* sound = nullptr;
    int64_t pcmTotal = 0;
    int64_t length = 0;
    float volume = 0.0F;
};

// The state is that of the source the whole group shares, while the volume is the member's own. A
// playing member at 0.01 or below therefore gets a different colour, which tells a silent member
// from an audible one.
uint32_t SyncRowColour(int32_t state, float volume) {
    switch (state) {
    case AL_PLAYING: return volume > 0.01F ? 0xff00ff00u : 0xff0000ffu;
    case AL_PAUSED: return 0xffff0000u;
    case AL_STOPPED: return 0xffff00ffu;
    default: return 0xff00ffffu;
    }
}

} // namespace

void COggAudio::DrawSyncGroupDebug() {
    SOggSyncGroup* record = SyncGroup(debugGroup);
    if (record == nullptr) {
        DebugDraw_TextOutlined(10.0f, kSyncTop, kSyncOutline, kSyncWhite, "Audio Sync Count %d", usedGroups);
        return;
    }
    const int32_t state = Ogg_SourceState(record->alSource);
    std::vector<SyncMemberView> members;
    int64_t position = 0;
    {
        // The worker opens, decodes and ends members under this lock.
        MutexGuard hold(&record->lock);
        position = record->position;
        members.resize(static_cast<size_t>(record->memberCount));
        for (size_t i = 0; i < members.size(); ++i) {
            SOggChannel& member = record->members[i];
            SyncMemberView& view = members[i];
            view.sound = member.pendingSound;
            view.length = member.length;
            view.volume = member.volume;
            if (state != AL_INITIAL && member.decoderOpen) view.pcmTotal = ov_pcm_total(&member.decoder, -1);
            // ov_pcm_total returns a negative error code when it can't tell the total, for example
            // on a stream that can't be sought; the row then shows 0.
            if (view.pcmTotal < 0) view.pcmTotal = 0;
        }
    }
    int32_t queued = 0;
    int32_t offset = 0;
    // Without a source both values stay 0, so no bar is drawn and OpenAL isn't asked about the
    // name 0, which would raise an error.
    if (record->alSource != 0) {
        alGetSourcei(record->alSource, AL_BUFFERS_QUEUED, &queued);
        alGetSourcei(record->alSource, AL_SAMPLE_OFFSET, &offset);
    }
    const auto h = static_cast<float>(DebugDraw_LineHeight());
    DebugDraw_TextOutlined(10.0f, kSyncTop, kSyncOutline, kSyncWhite, "Audio Sync Count %d Debug %d, %d channels, %d fails",
                           usedGroups, debugGroup, record->memberCount, record->restarts.load());
    const float queueTop = kSyncTop + 2.0f * h;
    for (int32_t i = 0; i < queued; ++i) {
        // Bars are 100 wide at steps of 105, leaving a gap of 5: the third one starts at 10 + 210
        // = 220.
        const float x = 10.0f + 105.0f * static_cast<float>(i);
        DebugDraw_Rectangle(x, queueTop, 100.0f, h, kSyncWhite);
        if (i == 0) {
            const int32_t c = !members.empty() && members[0].sound != nullptr ? members[0].sound->channels : 1;
            // Turns the offset in sample frames into bytes (2 per sample and channel) and scales
            // it to the bar, 100 units for 16384 bytes. A stereo offset of 2048 frames is 8192
            // bytes, so the marker stands at 50, the middle of the bar.
            const double at = static_cast<double>(offset) * 100.0 * 2.0 * c / 16384.0;
            DebugDraw_Rectangle(x + static_cast<float>(at), queueTop, 1.0f, h, kSyncMarker);
        }
    }
    DebugDraw_TextOutlined(10.0f, queueTop, kSyncOutline, kSyncWhite, "%d buffers queued", queued);
    float y = kSyncTop + 4.0f * h;
    for (size_t i = 0; i < members.size(); ++i) {
        const SyncMemberView& view = members[i];
        int32_t channels = 1;
        int32_t rate = 44100;
        if (view.sound != nullptr) {
            // Probes the sound just while its rate is unknown. This has to come before the two
            // reads below, and it runs after the group's lock was given back.
            if (view.sound->sampleRate <= 0) GetStreamInfo(view.sound);
            channels = view.sound->channels;
            rate = view.sound->sampleRate;
        }
        // A member not yet started keeps an unbounded length: the position is shown whole.
        const int64_t within = view.length > 0 ? position % view.length : position;
        DebugDraw_TextOutlined(10.0f, y, kSyncOutline, SyncRowColour(state, view.volume),
                               "Channel %d : %s : %lld bytes %d channels %d hz synclen %lld (%lld)", static_cast<int32_t>(i),
                               view.sound != nullptr && view.sound->fileName != nullptr ? view.sound->fileName : "NULL",
                               static_cast<long long>(view.pcmTotal), channels, rate, static_cast<long long>(view.length),
                               static_cast<long long>(within));
        y += h;
    }
}

void Audio_DumpSyncGroups() { Ogg_Player().DrawSyncGroupDebug(); }
