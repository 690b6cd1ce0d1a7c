#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/containers/probe_hash_map.h"
#include "sequences/tracks/keyframe_store.h"

class CSequenceBaseTrack;

// The event methods a sequence can have, by event index, under the member names they are kept in.
constexpr int32_t SEQUENCE_EVENT_METHOD_COUNT = 8;
extern const char* const SequenceEventMethodNames[SEQUENCE_EVENT_METHOD_COUNT];

enum SequencePlaybackMode : int32_t {
    SEQUENCE_PLAY_ONCE = 0,
    SEQUENCE_LOOP = 1,
    SEQUENCE_PING_PONG = 2,
};

using EventMethodMap = CProbeHashMap<int32_t, int32_t, IntKeyTraits>;

// A timed arrangement of tracks. It owns its message-event and moment stores from its
// construction, and the eight event members ("event_create" ... "event_broadcast_message"), each
// the number -1 until preparation binds a script function to it.
class CSequence final : public CSequenceBaseClass {
public:
    CSequence();

    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    // Puts the track at the head of the top-level list.
    void AddTrack(CSequenceBaseTrack* track);
    // Keeps the function name under the event index when the index is not -1 and there is a name;
    // otherwise nothing. The name is looked up when the sequences are prepared: a package's sequences
    // are read before its scripts exist.
    void AddEventMethod(int32_t eventIndex, const char* functionName);
    // Fills the sequence from the sequence record at image offset `record` of the chunk `chunk`
    // (its tag) whose body is `body` (`length` bytes): a SEQN record, or the one a sprite's entry
    // carries; `where` names it in the messages. False on damage (reported); the reader is
    // sequence_chunk.cpp.
    bool LoadFromChunk(const char* chunk, const uint8_t* body, uint32_t length, uint64_t record,
                       const std::string& where);

    int32_t m_id = 0; // its slot in the sequence table
    std::optional<std::string> m_name;
    int32_t m_loopmode = SEQUENCE_PLAY_ONCE;
    float m_playbackSpeed = 30.0f;
    int32_t m_playbackSpeedType = 0; // 0 frames per second, 1 frames per game step
    float m_length = 0;
    float m_xorigin = 0, m_yorigin = 0;
    float m_volume = 1.0f;
    bool m_fromPackage = false; // script destruction refuses the package's sequences
    CKeyFrameStore<CMessageEventKey>* m_messageEventKeyframes;
    CKeyFrameStore<CMomentEventKey>* m_momentKeyframes;
    CSequenceBaseTrack* m_firstTrack = nullptr;
    CSequenceBaseTrack* m_lastTrack = nullptr;
    int32_t m_eventMethodCount = 0;
    std::vector<std::pair<int32_t, std::string>> m_eventMethodNames; // event index, name; until prepared
    EventMethodMap m_eventMethods{128}; // event index -> function index
};
