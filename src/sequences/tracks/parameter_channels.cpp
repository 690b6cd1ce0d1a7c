#include <algorithm>
#include <bit>
#include <cmath>

#include "foundation/text/console.h"
#include "sequences/curves/anim_curve.h"
#include "sequences/curves/anim_curve_sampling.h"
#include "sequences/sequences_state.h"
#include "sequences/tracks/sequence_track.h"

// The point lists of real and colour tracks: plain keys hold their value over their span, curve
// keys lay their curve's samples over it.

namespace {

// What sets the two kinds of parameter track apart: where a plain key's value comes from, where a
// held value ends (a colour blends into the next key over its last frame) and the scale of curve
// samples.
template <typename Key>
struct ChannelRules;

template <>
struct ChannelRules<CRealTrackKey> {
    static float PlainValue(const CRealTrackKey* key, int32_t) { return key->m_value; }
    static constexpr float kHoldOffset = 0.0f;
    static constexpr float kCurveScale = 1.0f;
    // A plain number belongs to its own channel only.
    static constexpr bool kPlainKeyFillsEveryChannel = false;
};

template <>
struct ChannelRules<CColorTrackKey> {
    static float PlainValue(const CColorTrackKey* key, int32_t channel) {
        int32_t shift;
        switch (channel) {
        case 0: shift = 24; break;
        case 1: shift = 0; break;
        case 2: shift = 8; break;
        case 3: shift = 16; break;
        default: return 0.0f;
        }
        return static_cast<float>((key->m_colour >> shift) & 0xFFu) / 255.0f;
    }
    static constexpr float kHoldOffset = -1.0f;
    static constexpr float kCurveScale = 1.0f / 255.0f;
    // A packed colour carries all four components, whichever channel it was filed under.
    static constexpr bool kPlainKeyFillsEveryChannel = true;
};

template <typename Key>
bool IsCurveKey(const Key* key) {
    return key->m_curve != -1 || key->m_embeddedCurve != nullptr;
}

// The key a keyframe gives the channel: its own entry, or else its first one when that carries
// every channel (a curve key, or a packed colour). A key of another class than the track's is not
// read.
template <typename Key>
const Key* ChannelKey(const Keyframe<Key>* keyframe, int32_t channel) {
    if (keyframe == nullptr || keyframe->m_keyClass != Key::kKeyClass) return nullptr;
    auto valid = [](const Key* key) {
        return key != nullptr && static_cast<const CTrackKeyBase*>(key)->KeyClass() == Key::kKeyClass;
    };
    auto own = keyframe->m_channels.find(channel);
    if (own != keyframe->m_channels.end()) return valid(own->second) ? own->second : nullptr;
    if (keyframe->m_channels.empty()) return nullptr;
    const Key* first = keyframe->m_channels.begin()->second;
    return valid(first) && (IsCurveKey(first) || ChannelRules<Key>::kPlainKeyFillsEveryChannel) ? first : nullptr;
}

void AddPoint(CSequenceParameterTrack* track, int32_t channel, float x, float value) {
    CurveSample* point = track->AddChannelSample(channel);
    point->x = x;
    point->value = value;
}

template <typename Track>
void BuildChannel(Track* track, int32_t channel, float length) {
    using Key = typename Track::KeyType;
    using Rules = ChannelRules<Key>;
    const auto c = static_cast<size_t>(channel);
    if (track->m_channelSamples.size() <= c) track->m_channelSamples.resize(c + 1);
    if (track->m_channelBuilt.size() < track->m_channelSamples.size())
        track->m_channelBuilt.resize(track->m_channelSamples.size(), false);
    track->m_channelSamples[c].clear();
    track->m_channelBuilt[c] = true;
    ++track->m_layoutVersion;
    const float end = length + 1.0f;
    // The count follows the link, the keys are the track's own.
    const int32_t count = Track_GetKeyframeCount(track);
    const CKeyFrameStore<Key>* store = track->Keyframes();
    if (store == nullptr) return;
    for (int32_t i = 0; i < count; ++i) {
        const auto* keyframe = static_cast<const Keyframe<Key>*>(store->KeyframeAt(i));
        const Key* key = ChannelKey(keyframe, channel);
        if (key == nullptr) continue;
        const auto* next = static_cast<const Keyframe<Key>*>(store->KeyframeAt(i + 1));
        const bool isLast = i + 1 >= count || next == nullptr;
        const float frame = keyframe->m_frame;
        if (!IsCurveKey(key)) {
            const float value = Rules::PlainValue(key, channel);
            AddPoint(track, channel, frame, value);
            if (!keyframe->m_stretch) {
                if (keyframe->m_length > 1.0f) AddPoint(track, channel, frame + keyframe->m_length + Rules::kHoldOffset, value);
            } else if (isLast) {
                if (end - frame > 1.0f) AddPoint(track, channel, end, value);
            } else if (next->m_frame > frame + 1.0f) {
                AddPoint(track, channel, next->m_frame + Rules::kHoldOffset, value);
            }
            continue;
        }
        float span = std::trunc(keyframe->m_length);
        if (keyframe->m_stretch) {
            if (isLast) {
                if (end <= 0.0f) continue;
                span = std::trunc(end - frame);
            } else if (next->m_frame > frame) {
                span = std::trunc(next->m_frame - frame);
            }
        }
        CAnimCurve* curve = key->m_curveEmbedded != 0 ? key->m_embeddedCurve : g_Sequences.curves.GetCurve(key->m_curve);
        if (curve == nullptr) {
            OutputConsole->Output("Could not find anim curve.\n");
            continue;
        }
        const auto channels = static_cast<int32_t>(curve->m_channels.size());
        if (channels == 0) continue;
        const int32_t curveChannel = std::min(channel, channels - 1);
        AnimCurve_AppendChannelSamples(curve, track, curveChannel, channel, frame, span, Rules::kCurveScale);
    }
}

} // namespace

inline bool CSequenceParameterTrack::ChannelsReady(uint32_t mask) const {
    return m_stampCheckedAt >= g_Sequences.changeCounter && m_layoutFactsAt == m_layoutVersion &&
           (m_readyChannels & mask) == mask;
}

bool CSequenceParameterTrack::EnsureChannel(int32_t channel, float length) {
    // Nothing changed since the stamp was last checked and the channel has its points as laid out.
    if (channel < 32 && ChannelsReady(1u << channel)) return true;
    const auto c = static_cast<size_t>(channel);
    const size_t oldCount = m_channelSamples.size();
    // A channel never laid out, or laid out empty, has no point list yet.
    bool rebuild = c >= oldCount || c >= m_channelBuilt.size() || !m_channelBuilt[c] || m_channelSamples[c].empty();
    if (m_stampCheckedAt < g_Sequences.changeCounter) {
        if (IsStoreChangedSince(m_changeStamp)) rebuild = true;
        m_stampCheckedAt = g_Sequences.changeCounter;
    }
    if (rebuild) {
        // Every channel asked for before is laid out again with this one.
        const size_t channels = std::max(oldCount, c + 1);
        for (size_t k = 0; k < channels; ++k) {
            const bool built = k < m_channelBuilt.size() && m_channelBuilt[k];
            if (built || k >= oldCount || k == c) BuildChannelCurve(static_cast<int32_t>(k), length);
        }
        m_changeStamp = std::max(m_changeStamp, GetStoreChangeStamp());
    }
    return !m_channelSamples[c].empty();
}

void CSequenceParameterTrack::RefreshLayoutFacts() {
    m_layoutFactsAt = m_layoutVersion;
    m_sortedChannels = m_sameFramesAsFirst = m_sameFrameBitsAsFirst = m_readyChannels = 0;
    const size_t channels = std::min<size_t>(m_channelSamples.size(), 32);
    for (size_t c = 0; c < channels; ++c) {
        const std::vector<CurveSample>& points = m_channelSamples[c];
        if (c < m_channelBuilt.size() && m_channelBuilt[c] && !points.empty()) m_readyChannels |= 1u << c;
        bool sorted = true;
        for (size_t k = 1; k < points.size() && sorted; ++k) sorted = points[k - 1].x <= points[k].x;
        if (sorted) m_sortedChannels |= 1u << c;
        const std::vector<CurveSample>& first = m_channelSamples[0];
        bool same = points.size() == first.size();
        for (size_t k = 0; k < points.size() && same; ++k) same = points[k].x == first[k].x;
        if (same) m_sameFramesAsFirst |= 1u << c;
        for (size_t k = 0; k < points.size() && same; ++k)
            same = std::bit_cast<uint32_t>(points[k].x) == std::bit_cast<uint32_t>(first[k].x);
        if (same) m_sameFrameBitsAsFirst |= 1u << c;
    }
}

[[gnu::always_inline]] inline int32_t CSequenceParameterTrack::Locate(size_t channel, float head, int32_t* segment) const {
    const std::vector<CurveSample>& points = m_channelSamples[channel];
    const auto n = static_cast<int32_t>(points.size());
    if (head < points.front().x) return -1;
    if (head > points.back().x) return n;
    // On frames that never go back the segment holding the head is the one point at or before it
    // whose successor lies after it, which is what the search below finds: a remembered segment, or
    // the next one, is taken when it is that one.
    const bool sorted = channel < 32 && (m_sortedChannels & (1u << channel)) != 0;
    if (sorted && segment != nullptr) {
        for (int32_t at = *segment; at <= *segment + 1; ++at)
            if (at >= 0 && at < n && points[static_cast<size_t>(at)].x <= head &&
                (at + 1 == n || points[static_cast<size_t>(at) + 1].x > head)) {
                *segment = at;
                return at;
            }
    }
    int32_t lo = 0, hi = n, mid = n / 2;
    while (mid != lo) {
        if (points[static_cast<size_t>(mid)].x <= head)
            lo = mid;
        else
            hi = mid;
        mid = (lo + hi) / 2;
    }
    if (sorted && segment != nullptr) *segment = mid;
    return mid;
}

[[gnu::always_inline]] inline float CSequenceParameterTrack::SampleChannel(size_t channel, float head, int32_t at) const {
    const std::vector<CurveSample>& points = m_channelSamples[channel];
    const auto n = static_cast<int32_t>(points.size());
    if (at < 0) return points.front().value;
    if (at >= n) return points.back().value;
    const CurveSample& point = points[static_cast<size_t>(at)];
    if (m_interpolation != 0 && at + 1 < n) {
        const CurveSample& after = points[static_cast<size_t>(at) + 1];
        const float width = after.x - point.x;
        const float t = width > 0.0f ? (head - point.x) / width : 0.0f;
        return (1.0f - t) * point.value + t * after.value;
    }
    return point.value;
}

[[gnu::always_inline]] inline void CSequenceParameterTrack::SampleFromFirst(int32_t count, float head, int32_t at,
                                                                           float* out) const {
    const std::vector<CurveSample>& lead = m_channelSamples[0];
    const auto n = static_cast<int32_t>(lead.size());
    if (at < 0 || at >= n) {
        for (int32_t k = 0; k < count; ++k) {
            const std::vector<CurveSample>& points = m_channelSamples[static_cast<size_t>(k)];
            out[k] = at < 0 ? points.front().value : points.back().value;
        }
        return;
    }
    const auto i = static_cast<size_t>(at);
    if (m_interpolation != 0 && at + 1 < n) {
        const float width = lead[i + 1].x - lead[i].x;
        const float t = width > 0.0f ? (head - lead[i].x) / width : 0.0f;
        for (int32_t k = 0; k < count; ++k) {
            const std::vector<CurveSample>& points = m_channelSamples[static_cast<size_t>(k)];
            out[k] = (1.0f - t) * points[i].value + t * points[i + 1].value;
        }
        return;
    }
    for (int32_t k = 0; k < count; ++k) out[k] = m_channelSamples[static_cast<size_t>(k)][i].value;
}

bool CSequenceParameterTrack::EvaluateChannel(int32_t channel, float head, float length, float* out) {
    if (out == nullptr || channel < 0) return false;
    if (!EnsureChannel(channel, length)) return false;
    if (m_layoutFactsAt != m_layoutVersion) RefreshLayoutFacts();
    const auto c = static_cast<size_t>(channel);
    *out = SampleChannel(c, head, Locate(c, head, nullptr));
    return true;
}

uint32_t CSequenceParameterTrack::EvaluatePair(int32_t channel, int32_t count, float head, float length, uint32_t* out,
                                               int32_t* segment) {
    if (!IsEnabled()) return 0;
    const uint32_t wanted = m_type == TRACK_TYPE_COLOUR                      ? 0xFu
                            : channel >= 0 && channel + count <= 32 ? ((1u << count) - 1u) << channel
                                                                     : 0u;
    // Channels laid out with points, nothing changed since, were laid out from keyframes of the
    // track's own that are still there: the store is read only when that is not known.
    if (wanted == 0 || !ChannelsReady(wanted)) {
        const IKeyframeStore* store = m_type == TRACK_TYPE_REAL ? static_cast<CSequenceRealTrack*>(this)->m_keyframes
                                                                : static_cast<CSequenceColorTrack*>(this)->m_keyframes;
        if (store == nullptr || store->GetKeyframeCount() == 0) return 0;
    }
    if (m_type == TRACK_TYPE_COLOUR) {
        // The packed colour whatever the channel; a failed attempt is made again for the next
        // channel, as a separate evaluation would.
        uint32_t done = 0;
        for (int32_t k = 0; k < count; ++k) {
            if (k > 0 && (done & 1u) != 0) {
                out[k] = out[0];
                done |= 1u << k;
                continue;
            }
            bool ready = ChannelsReady(0xFu);
            for (int32_t c = 0; c < 4 && !ready; ++c) {
                if (!EnsureChannel(c, length)) break;
                ready = c == 3;
            }
            if (!ready) continue;
            if (m_layoutFactsAt != m_layoutVersion) RefreshLayoutFacts();
            const int32_t first = Locate(0, head, segment);
            float value[4];
            if ((m_sameFrameBitsAsFirst & 0xEu) == 0xEu) {
                SampleFromFirst(4, head, first, value);
            } else {
                for (size_t c = 0; c < 4; ++c) {
                    const int32_t at =
                        c == 0 || (m_sameFramesAsFirst & (1u << c)) != 0 ? first : Locate(c, head, nullptr);
                    value[c] = SampleChannel(c, head, at);
                }
            }
            uint32_t component[4];
            for (size_t c = 0; c < 4; ++c) {
                // A curve dipping below zero gives no colour, not full colour.
                const float scaled = std::trunc(value[c] * 255.0f);
                component[c] = !(scaled > 0.0f) ? 0u : scaled >= 255.0f ? 255u : static_cast<uint32_t>(scaled);
            }
            out[k] = (component[0] << 24) | (component[3] << 16) | (component[2] << 8) | component[1];
            done |= 1u << k;
        }
        return done;
    }
    if (channel < 0) return 0;
    bool has[2] = {false, false};
    if (wanted != 0 && ChannelsReady(wanted))
        has[0] = has[1] = true;
    else
        for (int32_t k = 0; k < count; ++k) has[k] = EnsureChannel(channel + k, length);
    if (m_layoutFactsAt != m_layoutVersion) RefreshLayoutFacts();
    if (channel == 0 && count == 2 && has[0] && has[1] && (m_sameFrameBitsAsFirst & 2u) != 0) {
        float value[2];
        SampleFromFirst(2, head, Locate(0, head, segment), value);
        out[0] = std::bit_cast<uint32_t>(value[0]);
        out[1] = std::bit_cast<uint32_t>(value[1]);
        return 3u;
    }
    uint32_t done = 0;
    int32_t first = 0;
    for (int32_t k = 0; k < count; ++k) {
        if (!has[k]) continue;
        const auto c = static_cast<size_t>(channel + k);
        // A second channel laid out at the first one's frames lies in the first one's segment.
        const bool shared = k > 0 && has[0] && channel == 0 && c < 32 && (m_sameFramesAsFirst & (1u << c)) != 0;
        const int32_t at = shared ? first : Locate(c, head, k == 0 ? segment : nullptr);
        if (k == 0) first = at;
        out[k] = std::bit_cast<uint32_t>(SampleChannel(c, head, at));
        done |= 1u << k;
    }
    return done;
}

bool CSequenceParameterTrack::IntegrateChannel(int32_t channel, float from, float to, float, float* out,
                                               int32_t* start) {
    if (out == nullptr || !IsEnabled() || channel < 0) return false;
    const IKeyframeStore* store = GetKeyframeStore();
    if (store == nullptr || store->GetKeyframeCount() == 0) return false;
    const auto c = static_cast<size_t>(channel);
    if (c >= m_channelSamples.size() || m_channelSamples[c].empty()) return false;
    const std::vector<CurveSample>& points = m_channelSamples[c];
    if (to <= from) {
        *out = 0.0f;
        return true;
    }
    const bool linear = m_interpolation == 1;
    double total = 0.0;
    const CurveSample& firstPoint = points.front();
    const CurveSample& lastPoint = points.back();
    if (from < firstPoint.x) total += (std::min(to, firstPoint.x) - from) * static_cast<double>(firstPoint.value);
    // Only the segments from the one holding `from` on can meet the interval: the point before the
    // first one after `from`. On frames that never go back that point is unique, so the caller's
    // remembered one is taken when it is that point.
    const auto n = static_cast<int32_t>(points.size());
    const bool sorted = c < 32 && m_layoutFactsAt == m_layoutVersion && (m_sortedChannels & (1u << c)) != 0;
    const int32_t hint = start != nullptr ? *start : -1;
    size_t first;
    if (sorted && hint >= 0 && hint < n && (hint == 0 || !(from < points[static_cast<size_t>(hint)].x)) &&
        (hint + 1 == n || from < points[static_cast<size_t>(hint) + 1].x)) {
        first = static_cast<size_t>(hint);
    } else {
        const auto firstAfter = std::upper_bound(points.begin(), points.end(), from,
                                                 [](float x, const CurveSample& point) { return x < point.x; });
        first = firstAfter == points.begin() ? 0 : static_cast<size_t>(firstAfter - points.begin()) - 1;
        if (start != nullptr) *start = static_cast<int32_t>(first);
    }
    for (size_t k = first; k + 1 < points.size(); ++k) {
        const CurveSample& p = points[k];
        const CurveSample& q = points[k + 1];
        if (p.x >= to) break;
        const float a = std::max(from, p.x);
        const float b = std::min(to, q.x);
        if (!(b > a)) continue;
        if (linear && q.x > p.x) {
            auto at = [&](float x) { return p.value + (q.value - p.value) * ((x - p.x) / (q.x - p.x)); };
            total += (b - a) * 0.5 * (static_cast<double>(at(a)) + at(b));
        } else {
            total += (b - a) * static_cast<double>(p.value);
        }
    }
    if (to > lastPoint.x) total += (to - std::max(from, lastPoint.x)) * static_cast<double>(lastPoint.value);
    *out = static_cast<float>(std::max(0.0, total));
    return true;
}

void CSequenceRealTrack::BuildChannelCurve(int32_t channel, float length) {
    if (channel >= 0) BuildChannel(this, channel, length);
}

void CSequenceColorTrack::BuildChannelCurve(int32_t channel, float length) {
    if (channel >= 0) BuildChannel(this, channel, length);
}
