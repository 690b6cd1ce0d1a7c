#pragma once

#include <cstdint>

#include "sequences/sequence_base.h"

class CSequence;
class CSequenceBaseTrack;
class IKeyframeStore;

// What one track of a playing sequence instance evaluates to at the current head: its transform,
// colours, audio values and the value of its type. Nodes form a tree like the tracks they
// evaluate; scripts read it as the instance's "activeTracks".
class TrackEvalNode final : public CSequenceBaseClass {
public:
    explicit TrackEvalNode(TrackEvalNode* parent);

    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    // M becomes T(-origin) x S(scale) x Rz(rotation, degrees) x T(position) x M (row vectors).
    static void BuildMatrix(float* matrix, float posx, float posy, float scalex, float scaley, float rotation,
                            float xorigin, float yorigin);

    CSequenceBaseTrack* m_track = nullptr;
    float m_matrix[16] = {};
    float m_lastEvaluatedHead = -1.0f;
    uint8_t m_derivedFlags = 0;
    int32_t m_heldParams = 0;
    int32_t m_setParams = 0;
    float m_posx = 0, m_posy = 0, m_rotation = 0;
    float m_scalex = 1, m_scaley = 1;
    float m_colormultiply[4] = {1, 1, 1, 1};
    float m_coloradd[4] = {0, 0, 0, 0};
    float m_xorigin = 0, m_yorigin = 0;
    float m_gain = 1, m_pitch = 1;
    float m_falloff = 0;
    float m_imageindex = 0;
    float m_imagespeed = 1;
    float m_imageSpeedFrame = 0;
    // The values of the track's type: graphic, audio, instance, sequence and text tracks.
    int32_t m_spriteIndex = 0;
    int32_t m_emitterIndex = 0, m_soundIndex = 0;
    int32_t m_instanceID = 0;
    CSequence* m_sequence = nullptr; // the nested sequence of a sequence track
    int32_t m_sequenceID = 0;
    float m_frameSizeX = 0, m_frameSizeY = 0, m_characterSpacing = 0, m_lineSpacing = 0, m_paragraphSpacing = 0;
    // The frame position of the sprite's own sequence at the last evaluation, and the graphic key
    // it was in (-1 none): the start of the interval whose message keys the next step collects.
    float m_previousSpriteFrame = 0;
    int32_t m_spriteFrameKey = -1;
    // The segment of its points each of the first parameter sub-tracks found the head in at the
    // last evaluation: where the next search starts.
    static constexpr int32_t kRememberedSegments = 8;
    int32_t m_segments[kRememberedSegments] = {};
    // The point the image-speed integral last began after: where its next search starts.
    int32_t m_integralStart = 0;
    // The last answers of the track's own store to the searches a step makes, each with what it
    // read: the store, the head (and the step's other figures) and the change counter below which
    // every stamp it saw lay, so that a later change to the store, its keyframes or their keys
    // invalidates it. A head standing still, or a second search at the same head within a step,
    // is answered without searching.
    struct ActiveKeyMemo {
        IKeyframeStore* store = nullptr;
        float head = 0, length = 0;
        int32_t stamp = 0;
        int32_t index = -1;
    };
    ActiveKeyMemo m_activeKey;
    struct CrossingMemo {
        IKeyframeStore* store = nullptr;
        int32_t loopmode = 0;
        float speed = 0, length = 0, previous = 0, head = 0, direction = 0;
        int32_t stamp = 0;
        int32_t first[2] = {-1, -1}, last[2] = {-1, -1};
    };
    CrossingMemo m_crossing;
    TrackEvalNode* m_nextSibling = nullptr;
    TrackEvalNode* m_parent;
    TrackEvalNode* m_firstChild = nullptr;
};
