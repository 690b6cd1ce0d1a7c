/*
 * Puts a sequence on a layer of a room and steps it through the engine's own update. SetUp swaps
 * the global game-speed timer for one at a known rate and TearDown puts the saved one back. A test
 * makes a sequence first, then places it, then steps it with Update.
 */
#pragma once

#include <gtest/gtest.h>

#include "curve_test_support.h"
#include "foundation/run/frame_timer.h"
#include "rooms/layers/layer.h"
#include "rooms/layers/layer_pools.h"
#include "rooms/layers/layers.h"
#include "rooms/room.h"
#include "sequences/playback/sequence_instance.h"
#include "sequences/playback/sequence_playback.h"
#include "sequences/sequence.h"
#include "sequences/sequences_state.h"

// A room of its own with one layer, the game running at 60 frames a second, and the sequence
// tables empty.
class SequenceRoomTest : public SequenceTablesTest {
protected:
    void SetUp() override {
        SequenceTablesTest::SetUp();
        Layer_ResetState();
        // The timer is a global shared with other tests, so its value is copied before the rate
        // changes.
        savedTimer = GameSpeedTimer;
        FrameTimer_SetFPS(&GameSpeedTimer, 60);
        room = new CRoom();
        layer = Layer_Create(room, 0, "seq");
    }
    void TearDown() override {
        // The room goes first and the base tables last, so neither disappears while the room still
        // stands.
        delete room;
        Layer_ResetState();
        GameSpeedTimer = savedTimer;
        SequenceTablesTest::TearDown();
    }

    CSequence* NewSequence(int32_t mode, float length, float speed, int32_t speedType) {
        CSequence* sequence = g_Sequences.sequences.CreateSequence();
        sequence->m_loopmode = mode;
        sequence->m_length = length;
        sequence->m_playbackSpeed = speed;
        sequence->m_playbackSpeedType = speedType;
        return sequence;
    }
    // An element of the sequence on the layer: initialising it makes its instance.
    CSequenceInstance* Place(CSequence* sequence) {
        CLayerSequenceElement* element = Layer_NewSequenceElement();
        // The index is set before the element is added, because adding it makes the instance from
        // that index.
        element->m_sequenceIndex = sequence->m_id;
        Layer_AddElement(room, layer, element, true);
        CSequenceInstance* instance = g_Sequences.sequences.GetInstance(element->m_instanceId);
        EXPECT_NE(instance, nullptr);
        EXPECT_EQ(instance->m_sequence, sequence->m_id);
        return instance;
    }
    void Update() { Sequence_UpdateAll(&g_Sequences.sequences, room); }

    CFrameTimer savedTimer{};
    CRoom* room = nullptr;
    CLayer* layer = nullptr;
};

