#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sequences/sequence_base.h"

class CAnimCurve;

// The key classes, one per kind of channel value. A store and its keyframes hold keys of one class
// only; the class number tells them apart where only the base is at hand.
enum TrackKeyClass : int32_t {
    TRACK_KEY_ANY = -1, // the base class itself, which names no value
    TRACK_KEY_GRAPHIC = 0,
    TRACK_KEY_AUDIO,
    TRACK_KEY_REAL,
    TRACK_KEY_COLOUR,
    TRACK_KEY_BOOL,
    TRACK_KEY_STRING,
    TRACK_KEY_SEQUENCE,
    TRACK_KEY_SPRITE_FRAMES,
    TRACK_KEY_INSTANCE,
    TRACK_KEY_TEXT,
    TRACK_KEY_MESSAGE_EVENT,
    TRACK_KEY_MOMENT_EVENT,
    TRACK_KEY_CLASS_COUNT
};

// The value of one channel of a keyframe. Every key class derives from this one.
class CTrackKeyBase : public CSequenceBaseClass {
public:
    static constexpr int32_t kKeyClass = TRACK_KEY_ANY;
    virtual int32_t KeyClass() const { return kKeyClass; }
    // Gives the key the script class of its key class (the constructors do; the loader again).
    virtual void InitScriptInterface();

    int32_t m_channel = -1; // the keyframe's channel this key fills

protected:
    CTrackKeyBase() : CSequenceBaseClass(OBJECT_KIND_TRACK_KEY) {}
};

// A key class of its number: the script class is set up when the key is made.
template <int32_t Class>
class CTrackKeyOf : public CTrackKeyBase {
public:
    static constexpr int32_t kKeyClass = Class;
    int32_t KeyClass() const final { return Class; }

protected:
    CTrackKeyOf() { CTrackKeyOf::InitScriptInterface(); }
};

class CGraphicTrackKey final : public CTrackKeyOf<TRACK_KEY_GRAPHIC> {
public:
    int32_t m_spriteIndex = -1;
};

class CAudioTrackKey final : public CTrackKeyOf<TRACK_KEY_AUDIO> {
public:
    int32_t m_soundIndex = -1;
    int32_t m_emitterIndex = -1;
    int32_t m_playbackMode = 0;
};

// A value with an optional animation curve: the embedded one (owned by the track) when
// `m_curveEmbedded` is set, else the curve table's at `m_curve`.
template <int32_t Class>
class CCurveTrackKey : public CTrackKeyOf<Class> {
public:
    // Keeps the curve it names by index, and its embedded one, alive.
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    // The curve the key's value follows; null for none.
    CAnimCurve* Curve() const;

    int32_t m_curveEmbedded = 0;
    int32_t m_curve = -1; // an index of the curve table
    CAnimCurve* m_embeddedCurve = nullptr;
};

class CRealTrackKey final : public CCurveTrackKey<TRACK_KEY_REAL> {
public:
    float m_value = 0;
};

// The colour is packed 0xAABBGGRR.
class CColorTrackKey final : public CCurveTrackKey<TRACK_KEY_COLOUR> {
public:
    uint32_t m_colour = 0xFFFFFFFFu;
};

class CBoolTrackKey final : public CTrackKeyOf<TRACK_KEY_BOOL> {
public:
    bool m_value = false;
};

class CStringTrackKey final : public CTrackKeyOf<TRACK_KEY_STRING> {
public:
    std::optional<std::string> m_value;
};

class CSequenceTrackKey final : public CTrackKeyOf<TRACK_KEY_SEQUENCE> {
public:
    // Keeps the sequence it names by index alive.
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;

    int32_t m_sequence = -1; // an index of the sequence table
};

class CSpriteFramesTrackKey final : public CTrackKeyOf<TRACK_KEY_SPRITE_FRAMES> {
public:
    int32_t m_imageIndex = 0;
};

class CInstanceTrackKey final : public CTrackKeyOf<TRACK_KEY_INSTANCE> {
public:
    int32_t m_objectIndex = -1;
};

// The alignment word holds the horizontal alignment in its low byte, the vertical one above it.
class CTextTrackKey final : public CTrackKeyOf<TRACK_KEY_TEXT> {
public:
    int32_t AlignmentH() const { return m_alignment & 0xFF; }
    int32_t AlignmentV() const { return m_alignment >> 8; }

    std::optional<std::string> m_text;
    bool m_wrap = false;
    int32_t m_alignment = 0;
    int32_t m_fontIndex = -1;
};

class CMessageEventKey final : public CTrackKeyOf<TRACK_KEY_MESSAGE_EVENT> {
public:
    std::vector<std::string> m_events;
};

// A moment: the name of the script function it runs until preparation binds it, after which the
// key's member "event" holds the method (the number -1 until then, and when nothing was bound).
class CMomentEventKey final : public CTrackKeyOf<TRACK_KEY_MOMENT_EVENT> {
public:
    CMomentEventKey();

    std::optional<std::string> m_eventName;
};
