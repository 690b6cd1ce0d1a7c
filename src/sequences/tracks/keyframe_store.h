#pragma once

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <map>
#include <vector>

#include "script/gc/collector.h"
#include "sequences/sequence_base.h"
#include "sequences/tracks/track_keys.h"

// A track's animation data: keyframes sorted by frame, each holding at most one key per channel.
// One `Keyframe` and one `CKeyFrameStore` class per key class.

// What every keyframe has, whatever its key class.
class CKeyframeBase : public CSequenceBaseClass {
public:
    // The keys of its channels in ascending channel order.
    virtual void GetKeys(std::vector<CTrackKeyBase*>* keys) const = 0;
    // The key of the first channel; null without one.
    virtual CTrackKeyBase* FirstKey() const = 0;
    // The channels become the keys, each under its own channel number (a later key replaces an
    // earlier one of the same number), with the write barrier to each; the keyframe takes a new
    // stamp. The keys are of the keyframe's key class.
    virtual void ReplaceKeys(const std::vector<CTrackKeyBase*>& keys) = 0;

    const int32_t m_keyClass; // the class of the keys it holds
    float m_frame = 0;
    float m_length = 0;
    bool m_stretch = false;  // spans to the next keyframe (the last one: without end)
    bool m_disabled = false; // kept for scripts; playback does not consult it

protected:
    explicit CKeyframeBase(int32_t keyClass);
};

// The refresh of a keyframe's stamp from its keys; a keyframe of real keys asks the curves its keys
// name by index instead (a key's own edits are not its concern).
template <typename Key>
void Keyframe_RefreshFromKeys(CSequenceBaseClass* keyframe, const std::map<int32_t, Key*>& channels);

template <typename Key>
class Keyframe final : public CKeyframeBase {
public:
    Keyframe() : CKeyframeBase(Key::kKeyClass) {}

    bool Mark(uint32_t* bitmap, int32_t bitCount) override {
        if (!CVObjectBase::Mark(bitmap, bitCount)) return false;
        for (auto& [channel, key] : m_channels) SequenceObject_QueueMark(key);
        return true;
    }
    void UpdateChangeStamp() override { Keyframe_RefreshFromKeys(this, m_channels); }
    void GetKeys(std::vector<CTrackKeyBase*>* keys) const override {
        keys->clear();
        for (const auto& [channel, key] : m_channels) keys->push_back(key);
    }
    CTrackKeyBase* FirstKey() const override { return m_channels.empty() ? nullptr : m_channels.begin()->second; }
    void ReplaceKeys(const std::vector<CTrackKeyBase*>& keys) override {
        m_channels.clear();
        for (CTrackKeyBase* key : keys) {
            m_channels[key->m_channel] = static_cast<Key*>(key);
            GC_WriteBarrier(this, key);
        }
        SetChanged();
    }
    // The write barrier from the keyframe to each of its keys.
    void BarrierChannels() {
        for (auto& [channel, key] : m_channels) GC_WriteBarrier(this, key);
    }

    std::map<int32_t, Key*> m_channels;
};

template <typename Key>
void Keyframe_RefreshFromKeys(CSequenceBaseClass* keyframe, const std::map<int32_t, Key*>& channels) {
    const int32_t own = keyframe->m_changeStamp;
    for (const auto& [channel, key] : channels)
        if (key != nullptr && key->IsChangedSince(own))
            keyframe->m_changeStamp = std::max(keyframe->m_changeStamp, key->m_changeStamp);
}

template <>
void Keyframe_RefreshFromKeys<CRealTrackKey>(CSequenceBaseClass* keyframe,
                                             const std::map<int32_t, CRealTrackKey*>& channels);

// The keyframe of `n` whose span holds the position (`frameOf(k)` its frame, `spanEnd(k)` where its
// span ends): the one search behind `CKeyFrameStore::FindActiveKey` and the flat spans' search.
template <typename FrameOf, typename SpanEnd>
int32_t KeyframeSearch_Active(int32_t n, float position, float end, FrameOf frameOf, SpanEnd spanEnd) {
    if (n == 0) return -1;
    auto holds = [&](int32_t k) { return frameOf(k) <= position && position < spanEnd(k); };
    int32_t lo = 0, hi = n, mid = n / 2;
    while (mid != lo) {
        if (holds(mid)) return mid;
        if (frameOf(mid) <= position)
            lo = mid;
        else
            hi = mid;
        mid = (lo + hi) / 2;
    }
    if (holds(mid)) return mid;
    if (mid == n - 1 && position == end && spanEnd(mid) == end) return mid;
    return -1;
}

// A store of keyframes of one key class. Scripts see it as a plain struct of class
// "SequenceKeyframeStore" whose own member "keyframes" reads and replaces the keyframes.
class IKeyframeStore : public CSequenceBaseClass {
public:
    // A keyframe as the evaluation's searches read it, in one contiguous array per store.
    struct KeySpan {
        float frame;
        float end; // where its span ends: FLT_MAX for a last one that stretches
        float length;
        bool stretch;
        CKeyframeBase* keyframe;
        CTrackKeyBase* firstKey; // its first channel's key when of the store's class, else null
    };

    virtual int32_t GetKeyframeCount() const = 0;
    virtual CKeyframeBase* KeyframeAt(int32_t index) const = 0;
    // The keyframes become these, in this order (each of the store's key class), with the write
    // barrier to each; they are not sorted. The store takes a new stamp: the keyframes it holds
    // now may be older than those it let go.
    virtual void ReplaceKeyframes(const std::vector<CKeyframeBase*>& keyframes) = 0;

    // The keyframes whose spans meet the interval a head travelled from `from` to `to`: a key's span
    // runs from its frame to frame + length (a key without length is a point). The end the head
    // came from is included and the end it reached is not, except that `endInclusive` admits a key
    // lying exactly on the end of the sequence the head stopped at (`length` moving forward, 0
    // moving backward). first and last are given in the order of travel. False when none.
    bool FindKeyRange(float from, float to, float direction, bool endInclusive, float length, int32_t* first,
                      int32_t* last) const;
    // The keyframes crossed by one step of a head under a playback mode: range 0 and, when the head
    // wrapped or bounced, range 1 after it; each (first, last) in the order of travel, -1 when
    // empty. `inverseSpeed` is 1 over the distance the head moves in a step (ping-pong uses it to
    // tell a bounce from a turn of direction); `wrapped` is the step's own wrap.
    bool FindCrossedKeyframes(int32_t loopmode, float inverseSpeed, float length, float previous, float head,
                              float direction, int32_t first[2], int32_t last[2], bool endInclusive,
                              bool wrapped) const;

    // `CKeyFrameStore::FindActiveKey`'s answer from the flat spans, made again first when anything below the store changed
    // since they were made. `near` (-1: none) is the answer a head gave last time: while the spans
    // are in order and apart at most one holds a position, so when it or a neighbour holds it, that
    // is the search's answer.
    int32_t FindActiveNear(float position, float end, int32_t near);
    // `FindCrossedKeyframes` (no end inclusion, no wrap) on the flat spans, made again first as
    // above.
    bool FindCrossedSpans(int32_t loopmode, float inverseSpeed, float length, float previous, float head,
                          float direction, int32_t first[2], int32_t last[2]);
    // The span of a keyframe either answered, the store unchanged since.
    const KeySpan& SpanAt(int32_t index) const { return m_spans[static_cast<size_t>(index)]; }
    int32_t SpanCount() const { return static_cast<int32_t>(m_spans.size()); }

    const int32_t m_keyClass;

protected:
    explicit IKeyframeStore(int32_t keyClass);

private:
    // The spans made again when anything below the store changed since they were made.
    void EnsureSpans();

    std::vector<KeySpan> m_spans;
    int32_t m_spansStamp = 0;     // the spans stand while nothing below the store changed since
    bool m_spansBuilt = false;
    bool m_spansApart = false;    // frames rising and no span past the next frame
};

template <typename Key>
class CKeyFrameStore final : public IKeyframeStore {
public:
    CKeyFrameStore() : IKeyframeStore(Key::kKeyClass) {}

    bool Mark(uint32_t* bitmap, int32_t bitCount) override {
        if (!CVObjectBase::Mark(bitmap, bitCount)) return false;
        for (Keyframe<Key>* keyframe : m_keyframes) SequenceObject_QueueMark(keyframe);
        return true;
    }
    void UpdateChangeStamp() override {
        const int32_t own = m_changeStamp;
        for (Keyframe<Key>* keyframe : m_keyframes)
            if (keyframe != nullptr && keyframe->IsChangedSince(own))
                m_changeStamp = std::max(m_changeStamp, keyframe->m_changeStamp);
    }
    int32_t GetKeyframeCount() const override { return static_cast<int32_t>(m_keyframes.size()); }
    CKeyframeBase* KeyframeAt(int32_t index) const override {
        return index >= 0 && index < GetKeyframeCount() ? m_keyframes[static_cast<size_t>(index)] : nullptr;
    }
    void ReplaceKeyframes(const std::vector<CKeyframeBase*>& keyframes) override {
        std::vector<Keyframe<Key>*> replaced;
        replaced.reserve(keyframes.size());
        for (CKeyframeBase* keyframe : keyframes) {
            replaced.push_back(static_cast<Keyframe<Key>*>(keyframe));
            GC_WriteBarrier(this, keyframe);
        }
        m_keyframes.swap(replaced);
        SetChanged();
    }

    // A new keyframe at its place in frame order holding the keys of the map under their
    // channels; the keyframe and the store take new stamps. Null, with nothing changed, when a
    // keyframe of the store has that frame already.
    Keyframe<Key>* AddKeyframe(float frame, float length, bool stretch, bool disabled, std::map<int32_t, Key*> channels) {
        auto at = std::lower_bound(m_keyframes.begin(), m_keyframes.end(), frame,
                                   [](const Keyframe<Key>* k, float f) { return k->m_frame < f; });
        if (at != m_keyframes.end() && (*at)->m_frame == frame) return nullptr;
        auto* keyframe = new Keyframe<Key>();
        keyframe->m_frame = frame;
        keyframe->m_length = length;
        keyframe->m_stretch = stretch;
        keyframe->m_disabled = disabled;
        keyframe->m_channels = std::move(channels);
        keyframe->BarrierChannels();
        m_keyframes.insert(at, keyframe);
        GC_WriteBarrier(this, keyframe);
        keyframe->SetChanged();
        SetChanged();
        return keyframe;
    }
    // The same with one key (none for null) under its channel.
    Keyframe<Key>* AddKeyframe(float frame, float length, bool stretch, bool disabled, Key* key) {
        std::map<int32_t, Key*> channels;
        if (key != nullptr) channels[key->m_channel] = key;
        return AddKeyframe(frame, length, stretch, disabled, std::move(channels));
    }

    // The keyframe whose span holds the position: from its frame to frame + length, or to the next
    // keyframe's frame when it stretches (the last one without end). At the very end of the last
    // span the position counts as inside when it equals `end`. -1 when none.
    int32_t FindActiveKey(float position, float end) const {
        const int32_t n = GetKeyframeCount();
        return KeyframeSearch_Active(
            n, position, end, [&](int32_t k) { return m_keyframes[static_cast<size_t>(k)]->m_frame; },
            [&](int32_t k) {
                const Keyframe<Key>* keyframe = m_keyframes[static_cast<size_t>(k)];
                if (!keyframe->m_stretch) return keyframe->m_frame + keyframe->m_length;
                return k + 1 < n ? m_keyframes[static_cast<size_t>(k) + 1]->m_frame : FLT_MAX;
            });
    }

    std::vector<Keyframe<Key>*> m_keyframes;
};

// The whole-list assignment of a store's keyframes (index: the one the script wrote, or
// `ARRAY_INDEX_NONE`): an index, an entry that is not a keyframe or a keyframe of other keys is
// reported and changes nothing; a value that is not an array changes nothing. True when replaced.
bool KeyframeStore_AssignList(IKeyframeStore* store, const RValue* value, int32_t index);
