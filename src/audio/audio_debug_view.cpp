/*
 * Walks the current context's linked list of sources under its lock and prints a row for those
 * whose state has a colour. Columns are spaced by text widths measured at the start of the call,
 * so the layout follows the font. The queue is drawn from each listed source's own buffer chain,
 * while the buffer id and name also depend on the engine's voice table.
 */
#include "audio/audio_debug_view.h"

#include <climits>
#include <cstdint>

#include "audio/al/al_records.h"
#include "audio/al/al_state.h"
#include "audio/audio_engine_state.h"
#include "audio/sound_records.h"
#include "draw/debug_draw.h"

namespace {

constexpr uint32_t kViewOutline = 0x0ff00000u;
// Colours hold alpha in the top byte, then blue, green and red, so 0xff00ffff is yellow and this
// file's marker is blue.
constexpr uint32_t kViewWhite = 0xffffffffu;
constexpr uint32_t kViewMarker = 0xffff0000u;
constexpr float kViewTop = 100.0f;

// Zero means the state gets no row; the drawn colours all have full alpha, so none can be mistaken
// for it.
uint32_t RowColour(int32_t state) {
    switch (state) {
    case AL_PLAYING: return 0xffffffffu;
    case AL_PAUSED: return 0xff00ffffu;
    case AL_STOPPED: return 0xff0000ffu;
    default: return 0;
    }
}

// A source is bound while the voice on its slot is active.
bool Bound(const ALsource& source) {
    const auto& voices = Audio_Engine().voices;
    // Source ids start at 1 and voice slots at 0, so source 5 looks up voice 4. The signed 64-bit
    // step turns id 0 into -1, which the range check rejects.
    const int64_t slot = static_cast<int64_t>(source.id) - 1;
    return slot >= 0 && slot < static_cast<int64_t>(voices.size()) && voices[static_cast<size_t>(slot)] != nullptr &&
           voices[static_cast<size_t>(slot)]->active;
}

} // namespace

void Audio_DrawDebug() {
    ContextLock hold;
    if (hold.context == nullptr) return;
    const float w3 = static_cast<float>(DebugDraw_TextWidth("MMM", INT_MAX));
    const float w5 = static_cast<float>(DebugDraw_TextWidth("MMMMM", INT_MAX));
    const float w8 = static_cast<float>(DebugDraw_TextWidth("MMMMMMMM", INT_MAX));
    const auto h = static_cast<float>(DebugDraw_LineHeight());
    DebugDraw_TextOutlined(10.0f, kViewTop, kViewOutline, kViewWhite, "Audio Debug!");
    DebugDraw_TextOutlined(10.0f, kViewTop + h, kViewOutline, kViewWhite, "Active Sources");
    float y = kViewTop + 2.0f * h;
    for (const ALsource* source = hold.context->sourceHead; source != nullptr; source = source->next) {
        const uint32_t colour = RowColour(source->state);
        // Skipping before y advances keeps the rows packed without gaps.
        if (colour == 0) continue;
        const ALbuffer* current = Bound(*source) ? source->CurrentBuffer : nullptr;
        DebugDraw_TextOutlined(10.0f, y, kViewOutline, colour, "%d", static_cast<int32_t>(source->id));
        DebugDraw_TextOutlined(w3 + 10.0f, y, kViewOutline, colour, "%d",
                               current != nullptr ? static_cast<int32_t>(current->id) : -1);
        DebugDraw_TextOutlined(2.0f * w3 + 10.0f, y, kViewOutline, colour, "%d", source->BuffersProcessed);
        DebugDraw_TextOutlined(3.0f * w3 + 10.0f, y, kViewOutline, colour, "%d", source->BuffersQueued);
        // Gain is shown as a whole number scaled by 65536: 0.5 prints 32768 and full gain 65536,
        // five digits, hence the w5 column.
        DebugDraw_TextOutlined(4.0f * w3 + 10.0f, y, kViewOutline, colour, "%d",
                               static_cast<int32_t>(source->AppliedGain * 65536.0f));
        const float x1 = 4.0f * w3 + 10.0f + w5;
        const char* name = current != nullptr && current->name != nullptr ? current->name : "none";
        DebugDraw_TextOutlined(x1, y, kViewOutline, colour, "%-10s", name);
        DebugDraw_TextOutlined(x1 + 2.0f * w8, y, kViewOutline, colour, "%08x", source->SamplePosition);
        float x = x1 + 3.0f * w8;
        for (const ALbuffer* buffer = source->queueFirst; buffer != nullptr; buffer = buffer->queueNext) {
            DebugDraw_Rectangle(x, y, 100.0f, h, colour);
            DebugDraw_TextOutlined(x + 40.0f, y, 0, kViewMarker, "%d", static_cast<int32_t>(buffer->id));
            // A buffer without a loop end has no place to mark.
            if (buffer == source->CurrentBuffer && buffer->LoopEnd != 0) {
                // Scales the position to the block's 100 pixels: sample 11025 of a loop end of
                // 44100 lands 25 pixels in.
                const float at = static_cast<float>(static_cast<double>(source->SamplePosition) * 100.0 /
                                                    static_cast<double>(buffer->LoopEnd));
                DebugDraw_Rectangle(x + at, y, 1.0f, h, kViewMarker);
            }
            // A 100-pixel block plus a 5-pixel gap.
            x += 105.0f;
        }
        y += h;
    }
}
