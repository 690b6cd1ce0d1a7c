#pragma once

#include <cstdint>

#include "sequences/sequence_base.h"

class CAnimCurve;

// The value of one channel of a keyframe. Every key class derives from this one; so far the real
// key (a number with an optional animation curve) is written.
class CTrackKeyBase : public CSequenceBaseClass {
public:
    int32_t m_channel = -1; // the keyframe's channel this key fills

protected:
    CTrackKeyBase() : CSequenceBaseClass(OBJECT_KIND_TRACK_KEY) {}
};

class CRealTrackKey final : public CTrackKeyBase {
public:
    CRealTrackKey();

    // Keeps the curve it names by index, and its embedded one, alive.
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    // The curve the key's value follows: the embedded one when `m_curveEmbedded` is set, else the
    // curve table's at `m_curve`; null for none.
    CAnimCurve* Curve() const;

    float m_value = 0;
    int32_t m_curveEmbedded = 0;
    int32_t m_curve = -1; // an index of the curve table
    CAnimCurve* m_embeddedCurve = nullptr;
};
