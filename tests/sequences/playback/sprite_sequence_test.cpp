#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "game/lifecycle.h"
#include "script/gc/collector.h"
#include "sequences/curve_test_support.h"
#include "sequences/sequence.h"
#include "sequences/sequence_table.h"
#include "sequences/sequences_state.h"
#include "sequences/tracks/sequence_track.h"
#include "support/build_or_fail.h"
#include "support/gc_checks.h"
#include "support/package_fixture.h"

// Sprites' own sequences, read from the sequence block of their SPRT entries.

namespace {

// One listed sequence and one a sprite owns, whose origin replaces the sprite's; a sprite without a
// sequence offset and one of version 1 (no offset word at all) have none.
const char* const kSprites = R"(sequence seq_listed {
}
sequence seq_walk {
    sprite
    length 12
    speed 8 1
    origin 7 -3
    message 4 0
    key 0 1 "step"
    track KSSpriteFramesTrack frames
    keyframe 0 4
    key 0 0
    keyframe 4 4
    key 0 1
    keyframe 8 4
    key 0 2
    end
    track KSRealTrack x
    interpolation 1
    keyframe 0 1
    key 0 2.5 0 -1
    end
}
sprite spr_walk {
    origin 1 1
    sequence seq_walk
}
sprite spr_plain {
    origin 2 2
}
sprite spr_old {
    version 1
}
)";

class SpriteSequence : public ::testing::Test {
protected:
    bool Load(const std::string& source) {
        m_built = BuildOrFail(source);
        m_fixture.reset(); // the previous package goes first
        m_fixture = std::make_unique<PackageFixture>(m_built.bytes);
        return m_fixture->Load();
    }
    std::string Error() { return m_fixture->Consoles().Error(); }

private:
    packbuilder::BuildResult m_built;
    std::unique_ptr<PackageFixture> m_fixture;
};

template <typename Key>
Key* FirstKey(CKeyFrameStore<Key>* store, size_t keyframe) {
    if (store == nullptr || keyframe >= store->m_keyframes.size()) return nullptr;
    auto& channels = store->m_keyframes[keyframe]->m_channels;
    return channels.empty() ? nullptr : channels.begin()->second;
}

// Whichever chunk the walk meets first, the sprite reads its sequence whole, and the table holds
// only the SEQN chunk's.
TEST_F(SpriteSequence, ASpriteHoldsItsOwnSequenceOutsideTheTable) {
    for (const char* order : {"", "order GEN8 STRG SPRT SEQN\n", "order GEN8 STRG SEQN SPRT\n"}) {
        SCOPED_TRACE(order);
        ASSERT_TRUE(Load(std::string(kSprites) + order)) << Error();
        ASSERT_EQ(Sprite_Count(), 3);
        CSprite* walk = Sprite_Data(0);
        ASSERT_NE(walk->m_sequence, nullptr);
        CSequence* sequence = walk->m_sequence;
        EXPECT_EQ(sequence->m_name, std::optional<std::string>("seq_walk"));
        EXPECT_EQ(sequence->m_length, 12.0f);
        EXPECT_EQ(sequence->m_playbackSpeed, 8.0f);
        EXPECT_EQ(sequence->m_playbackSpeedType, 1);
        EXPECT_TRUE(sequence->m_fromPackage);
        EXPECT_EQ(walk->m_originX, 7) << "the sequence's origin is the sprite's";
        EXPECT_EQ(walk->m_originY, -3);
        CMessageEventKey* message = FirstKey(sequence->m_messageEventKeyframes, 0);
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->m_events, std::vector<std::string>{"step"});

        // Tracks come out in reverse order: the frames track was written first.
        ASSERT_NE(sequence->m_firstTrack, nullptr);
        EXPECT_EQ(sequence->m_firstTrack->m_type, TRACK_TYPE_REAL);
        CSequenceBaseTrack* frames = sequence->m_firstTrack->m_next;
        ASSERT_NE(frames, nullptr);
        ASSERT_EQ(frames->m_type, TRACK_TYPE_SPRITE_FRAMES);
        EXPECT_EQ(Track_GetKeyframeCount(frames), 3);
        CSpriteFramesTrackKey* third = FirstKey(static_cast<CSequenceSpriteFramesTrack*>(frames)->Keyframes(), 2);
        ASSERT_NE(third, nullptr);
        EXPECT_EQ(third->m_imageIndex, 2);
        CRealTrackKey* x = FirstKey(static_cast<CSequenceRealTrack*>(sequence->m_firstTrack)->Keyframes(), 0);
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(x->m_value, 2.5f);

        EXPECT_EQ(g_Sequences.sequences.sequenceCount, 1);
        EXPECT_EQ(Sequence_Find("seq_walk"), -1);
        EXPECT_FALSE(g_Sequences.sequences.Contains(sequence));

        EXPECT_EQ(Sprite_Data(1)->m_sequence, nullptr);
        EXPECT_EQ(Sprite_Data(1)->m_originX, 2);
        EXPECT_EQ(Sprite_Data(2)->m_sequence, nullptr) << "version 1 has no sequence offset";
    }
}

// Nothing but the sequences' record holds a sprite's sequence: it survives collections while its
// package is loaded and goes with the package.
TEST(SpriteSequenceLifetime, TheSequenceLivesWhileItsPackageDoes) {
    packbuilder::BuildResult built = BuildOrFail(kSprites);
    PackageFixture fixture(built.bytes);
    ASSERT_TRUE(fixture.Load()) << fixture.Consoles().Error();
    CSequence* sequence = Sprite_Data(0)->m_sequence;
    ASSERT_NE(sequence, nullptr);
    ObjectWatch sequenceWatch(sequence), trackWatch(sequence->m_firstTrack),
        storeWatch(sequence->m_firstTrack->GetKeyframeStore());
    GC_CollectEverything();
    EXPECT_TRUE(sequenceWatch.Alive());
    EXPECT_TRUE(trackWatch.Alive());
    EXPECT_TRUE(storeWatch.Alive());
    EXPECT_EQ(Sprite_Data(0)->m_sequence, sequence);

    Lifecycle_PackageGone();
    EXPECT_TRUE(g_Sequences.spriteSequences.empty());
    EXPECT_FALSE(AnyObjectOfKindsInTheTable(OBJECT_KIND_SEQUENCE, OBJECT_KIND_TRACK_EVAL_NODE));
}

// The builder refuses a sprite's sequence it could not write where the reader looks.
TEST(SpriteSequenceBuilder, RefusesASequenceTheEntryCannotCarry) {
    struct Case {
        const char* what;
        std::string source;
        const char* error;
    };
    const std::string seq = "sequence seq_own {\n sprite\n}\n";
    const Case cases[] = {
        {"unknown name", "sprite spr {\n sequence seq_other\n}\n" + seq, "no sequence section marked sprite"},
        {"version 1", "sprite spr {\n version 1\n sequence seq_own\n}\n" + seq, "version 2"},
        {"plain form", "sprite spr {\n form plain\n sequence seq_own\n}\n" + seq, "versioned form"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        packbuilder::BuildResult built = packbuilder::BuildFromSource(c.source);
        EXPECT_FALSE(built.Ok());
        EXPECT_NE(built.error.find(c.error), std::string::npos) << built.error;
    }
}

} // namespace
