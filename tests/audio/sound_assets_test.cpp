/*
 * Loads small packages written as text and checks the sound table that comes out: ids, names,
 * flags, groups, buffers and the script built-ins that read them. Each test passes the output of
 * AudioPackage to Load before it asks anything, because the Audio_ and audio_group_ calls answer
 * from the state that the load leaves behind. Sections become slots in the order they are written,
 * so a sound's id is its position in the text. A section with kSineSound or an ogg line carries
 * data; a sound without data keeps buffer 0.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "audio/al/al_calls.h"
#include "audio/audio_engine_state.h"
#include "audio/audio_groups.h"
#include "audio/sound_assets.h"
#include "audio/sound_records.h"
#include "audio_engine_fixture.h"
#include "objects/asset_names.h"
#include "ogg_fixture.h"
#include "script/script_fixture.h"
#include "support/call_builtin.h"

// The package's sound chunks as the chunk walk reads them, and the preparation of start-up.

namespace {

using SoundAssets = AudioEngineTest;

TEST_F(SoundAssets, AnEmptySlotLeavesANullSoundAndKeepsTheLaterIds) {
    // Slot 1 has no body and becomes the null entry. Slot 3 is written with the name none, which
    // gives it data but a null name, so the two kinds of null can be told apart below.
    ASSERT_TRUE(Load(AudioPackage(std::string("sound snd_a {\n") + kSineSound + "}\nsound empty\nsound snd_c {\n" +
                                  kSineSound + "}\nsound none {\n" + kSineSound + "}\n")));
    ASSERT_EQ(Audio_SoundCount(), 4);
    EXPECT_NE(Audio_GetSound(0), nullptr);
    EXPECT_EQ(Audio_GetSound(1), nullptr);
    EXPECT_EQ(Audio_GetSoundName(1), nullptr);
    ASSERT_NE(Audio_GetSound(2), nullptr);
    EXPECT_STREQ(Audio_GetSoundName(2), "snd_c");
    EXPECT_GT(Audio_GetSound(2)->alBuffer, 0) << "the third slot keeps id 2 and its own data";
    ASSERT_NE(Audio_GetSound(3), nullptr) << "a name offset of 0 is a sound without a name";
    EXPECT_EQ(Audio_GetSoundName(3), nullptr);
    // Valid ids here run from 0 to 3, so 4 and -1 are the nearest values outside the range on
    // either side.
    EXPECT_EQ(Audio_GetSound(4), nullptr) << "the id equal to the count is no sound";
    EXPECT_EQ(Audio_GetSound(-1), nullptr);
}

TEST_F(SoundAssets, AnEntryFillsTheSoundsFieldsAndKindsSetTheirFlags) {
    struct Case {
        int32_t kind;
        bool streamed, compressed, decompress;
    };
    // Kinds 1 and 100 set both streamed and compressed, 102 sets compressed alone, 103 sets only
    // decompressAtLoad, and the rest set nothing. A new kind needs its own row here.
    const Case cases[] = {{-1, false, false, false}, {0, false, false, false},  {1, true, true, false},
                          {100, true, true, false},  {101, false, false, false}, {102, false, true, false},
                          {103, false, false, true}, {104, false, false, false}};
    std::string sections;
    // The name uses kind + 1, so kind -1 becomes k0 and no name holds a minus sign.
    for (const Case& c : cases)
        sections += "sound k" + std::to_string(c.kind + 1) + " {\n    kind " + std::to_string(c.kind) +
                    "\n    volume 0.25\n    file \"f.ogg\"\n}\n";
    ASSERT_TRUE(Load(AudioPackage(sections)));
    // The case index serves as the sound id, which holds only while the sections are appended in
    // table order.
    for (size_t i = 0; i < std::size(cases); ++i) {
        cAudio_Sound* sound = Audio_GetSound(static_cast<int32_t>(i));
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(std::make_tuple(sound->streamed, sound->compressed, sound->decompressAtLoad),
                  std::make_tuple(cases[i].streamed, cases[i].compressed, cases[i].decompress))
            << "kind " << cases[i].kind;
        EXPECT_FLOAT_EQ(sound->gain, 0.25F);
        // The text gives neither pitch nor length, so 1 and -1 are what a sound has without them.
        EXPECT_FLOAT_EQ(sound->pitch, 1.0F);
        EXPECT_FLOAT_EQ(sound->length, -1.0F);
        EXPECT_STREQ(sound->fileName, "f.ogg");
        EXPECT_EQ(sound->alBuffer, 0) << "no data: no buffer";
    }
}

// Without groups (no AGRP, or the engine off so that AGRP is not read) every sound is of group 0;
// start-up prepares them only with the engine on.
TEST_F(SoundAssets, WithoutGroupsEverySoundIsGroupZeroAndPreparedWithTheEngineOn) {
    struct Case {
        const char* what;
        bool agrp;
        bool engine;
    };
    // Two packages are loaded in one test, so each round ends by resetting the package before the
    // next Load.
    for (const Case& c : {Case{"no AGRP", false, true}, Case{"engine off", true, false}}) {
        SCOPED_TRACE(c.what);
        std::string sections = c.agrp ? "audio_group audiogroup_default\naudio_group music\n" : "";
        // The data lies in the package's own AUDO, as a builder without groups writes it.
        sections += std::string("sound a {\n    group 1\n    stored_in 0\n") + kSineSound +
                    "}\nsound b {\n    group 3\n    stored_in 0\n" + kSineSound + "}\n";
        ASSERT_TRUE(Load(AudioPackage(sections, c.engine)));
        EXPECT_TRUE(Audio_Engine().groups.empty());
        for (int32_t id : {0, 1}) {
            // The sections ask for groups 1 and 3, so a 0 here shows that the stored number was
            // not taken over.
            EXPECT_EQ(Audio_GetSound(id)->group, 0);
            // Compares two booleans: with the engine on both sounds must own a buffer, and with it
            // off neither may.
            EXPECT_EQ(Audio_GetSound(id)->alBuffer > 0, c.engine) << "sound " << id;
        }
        package.reset();
    }
}

TEST_F(SoundAssets, GroupZeroIsAlwaysLoadedAndNeverLoadsOrUnloads) {
    // The only sound names no group, which leaves music, group 1, without sounds for the checks at
    // the end.
    ASSERT_TRUE(Load(AudioPackage(std::string("audio_group audiogroup_default\naudio_group music\nsound a {\n") +
                                  kSineSound + "}\n")));
    // Load and unload both answer 0 for group 0. The two queries follow the unload, so they would
    // show it if the unload had taken effect.
    EXPECT_EQ(CallBuiltinReal("audio_group_load", {Number(0)}), 0.0);
    EXPECT_EQ(CallBuiltinReal("audio_group_unload", {Number(0)}), 0.0);
    EXPECT_EQ(CallBuiltinReal("audio_group_is_loaded", {Number(0)}), 1.0);
    EXPECT_EQ(CallBuiltinReal("audio_group_load_progress", {Number(0)}), 100.0);
    EXPECT_EQ(BuiltinText("audio_group_name", {Number(1)}), std::string("music"));
    // Two groups exist, so id 2 is the first one past the end.
    EXPECT_EQ(BuiltinText("audio_group_name", {Number(2)}), std::string("<undefined>"));
    EXPECT_EQ(CallBuiltinReal("audio_group_load", {Number(1)}), 0.0) << "a group without sounds";
    EXPECT_EQ(CallBuiltinReal("audio_group_is_loaded", {Number(1)}), 0.0);
    EXPECT_EQ(CallBuiltinReal("audio_group_load_progress", {Number(1)}), 0.0);
}

TEST_F(SoundAssets, NamesAnswerTheAssetLookupsAsKindTwoAndTheLastOfEqualNames) {
    ASSERT_TRUE(Load(AudioPackage(std::string("sound snd_a {\n}\nsound snd_b {\n}\nsound snd_b {\n}\n"))));
    // The name snd_b fills slots 1 and 2. A search from the front that stops at its first match
    // would give 1 instead of 2.
    EXPECT_EQ(Audio_FindSoundByName("snd_b"), 2);
    EXPECT_EQ(Audio_FindSoundByName("snd_x"), -1);
    EXPECT_EQ(CallAndFreeReal("asset_get_index", {String("snd_a")}), 0.0);
    EXPECT_EQ(CallAndFreeReal("asset_get_type", {String("snd_b")}), 2.0);
    EXPECT_STREQ(Asset_GetName(2, ASSET_SOUND), "snd_b");
    EXPECT_EQ(Asset_GetName(3, ASSET_SOUND), nullptr);
}

TEST_F(SoundAssets, AnAudoIndexOutsideTheTableLeavesTheSoundWithoutData) {
    // Index 7 lies past the end of the table and -1 before its start. Sound a is the control with
    // valid data; the other two must still exist as sounds, with a null data pointer and buffer 0.
    ASSERT_TRUE(Load(AudioPackage(std::string("sound a {\n") + kSineSound + "}\nsound b {\n    audo 7\n}\nsound c {\n    audo -1\n}\n")));
    EXPECT_NE(Audio_GetSound(0)->encoded, nullptr);
    for (int32_t id : {1, 2}) {
        EXPECT_EQ(Audio_GetSound(id)->encoded, nullptr) << id;
        EXPECT_EQ(Audio_GetSound(id)->alBuffer, 0) << id;
    }
}

TEST_F(SoundAssets, AnAgrpChunkIsReadOnlyWithTheEngineOn) {
    ASSERT_TRUE(Load(AudioPackage("audio_group audiogroup_default\naudio_group sfx\nsound a {\n    group 1\n}\n")));
    // AudioPackage is called without its engine argument here, and both groups are read. The case
    // with the engine off is in WithoutGroupsEverySoundIsGroupZeroAndPreparedWithTheEngineOn,
    // where the list stays empty.
    ASSERT_EQ(Audio_Engine().groups.size(), 2u);
    EXPECT_STREQ(AudioGroup_GetName(0), "audiogroup_default");
    EXPECT_EQ(Audio_Engine().groups[1]->soundCount, 1);
    EXPECT_EQ(Audio_GetSound(0)->group, 1);
}

// The builder's Ogg lines (libvorbisenc) as the package's sounds: decoded whole at start-up into a
// buffer that holds oggdec's decode, or kept for the Ogg player, which measures them.
TEST_F(SoundAssets, OggSoundsAreDecodedAtStartUpOrKeptForThePlayer) {
    // One sound for each way of preparing: kind 103 is decoded at the load, 102 keeps its Ogg
    // bytes, and 100 only names a file. The first three numbers after ogg are the sample rate, the
    // channels and the frames.
    ASSERT_TRUE(Load(AudioPackage("sound whole {\n    kind 103\n    ogg 48000 1 12000 96 0.5\n}\n"
                                  "sound later {\n    kind 102\n    ogg 44100 2 9000 120 0.5\n}\n"
                                  "sound file {\n    kind 100\n    file \"x.ogg\"\n}\n")));
    EXPECT_NE(Printed().find("Decoding ogg  ...\n"), std::string::npos);
    cAudio_Sound* whole = Audio_GetSound(0);
    cAudio_Sound* later = Audio_GetSound(1);
    ASSERT_NE(whole, nullptr);
    ASSERT_NE(later, nullptr);
    ASSERT_GT(whole->alBuffer, 0);
    ASSERT_NE(whole->compressedData, nullptr);
    ScratchDir folder;
    // The compressed bytes stay with the sound after decoding, so the very same stream can be
    // written out and decoded a second time by the external tool.
    folder.Write("whole.ogg", std::string(reinterpret_cast<const char*>(whole->compressedData),
                                          static_cast<size_t>(whole->compressedLength)));
    const std::string reference = OggdecRaw(folder, folder.Path() + "/whole.ogg");
    // 12,000 frames * 1 channel * 2 bytes = 24,000 bytes.
    EXPECT_EQ(reference.size(), 24000u) << "12,000 frames of 16-bit mono";
    ALbuffer* buffer = AL_FindBuffer(context, static_cast<uint32_t>(whole->alBuffer));
    ASSERT_NE(buffer, nullptr);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both blocks of sample bytes.
    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(buffer->data), static_cast<size_t>(buffer->size)) == reference);
    // 12,000 frames / 48,000 per second = 0.25 s.
    EXPECT_FLOAT_EQ(Audio_GetSoundLength(0), 0.25F);
    EXPECT_EQ(later->alBuffer, 0) << "played by the Ogg player from its bytes";
    EXPECT_NE(later->compressedData, nullptr);
    // About 0.204 s, known although the sound has no buffer, so the length cannot come from
    // decoded data held there.
    EXPECT_FLOAT_EQ(Audio_GetSoundLength(1), 9000.0F / 44100.0F);
    EXPECT_EQ(later->channels, 2);
    EXPECT_EQ(later->sampleRate, 44100);
    EXPECT_EQ(Audio_GetSound(2)->resolvedPath, nullptr) << "a streamed sound finds its file when it plays";
}

} // namespace
