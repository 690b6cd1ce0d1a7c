/*
 * Builds a small package from text, loads it, and checks what the builtin sprite_get_info returns
 * for a sprite with a sequence and for one without. SetUp has to build, load and register the
 * graphics functions before the test body can find sprites by name and call the builtin. Member
 * and Rows then turn the returned struct into values and text rows to compare. The function table
 * and two format settings are global, so TearDown empties the one and restores the others.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "draw/draw_registrars.h"
#include "foundation/run/run_settings.h"
#include "script/builtins/builtin_functions.h"
#include "script/gc/object_base.h"
#include "script/gc/root_stack.h"
#include "script/package/game_header.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"
#include "support/build_or_fail.h"
#include "support/call_builtin.h"
#include "support/package_fixture.h"

// sprite_get_info of a sprite its own sequence animates: the sequence's speed, its message texts
// and the keys of its frames track.

namespace sprite_info_sequence_test {

// The expected values below come from these numbers: "speed 7.5 1" is read back as frame_speed and
// frame_type, and "keyframe 4 8" with "key 0 0" as the row of frame 4, duration 8, image 0.
const char* kSource = R"(sequence seq_walk {
    sprite
    length 12
    speed 7.5 1
    message 2 0
    key 0 2 "step" "left"
    message 9 0
    key 0 1 "stop"
    track KSSpriteFramesTrack frames
    keyframe 0 4
    key 0 2
    keyframe 4 8
    key 0 0
    end
}
sprite spr_walk {
    sequence seq_walk
}
sprite spr_still {
}
)";

RValue Member(CVObjectBase* object, const char* name) {
    // A missing member is recorded as a failure without ending the test, and the caller gets an
    // empty value.
    EXPECT_TRUE(object->HasMember(name)) << name;
    return object->HasMember(name) ? *object->GetMemberByName(name) : RValue{};
}

// One row per element of an array of structs: the named members, numbers as text.
std::vector<std::string> Rows(CVObjectBase* info, const char* array, std::vector<const char*> names) {
    std::vector<std::string> rows;
    const RValue list = Member(info, array);
    if (RValue_Kind(&list) != KIND_ARRAY) {
        ADD_FAILURE() << array << " is no array";
        return rows;
    }
    for (int32_t i = 0; i < list.arr->m_length; ++i) {
        std::string row;
        for (const char* name : names) {
            const RValue value = Member(list.arr->m_items[i].obj, name);
            // std::to_string prints six decimals, so 2 becomes "2.000000", and each cell is
            // followed by a space, the last one too; expected rows must be spelled that way.
            row += RValue_Kind(&value) == KIND_STRING ? std::string(RValue_GetText(&value)) : std::to_string(value.real);
            row += " ";
        }
        rows.push_back(row);
    }
    return rows;
}

class SpriteInfoOfSequence : public ::testing::Test {
protected:
    void SetUp() override {
        // Both settings are saved before the build and the load, so TearDown restores what was
        // there before this test.
        m_savedHeader = g_GameHeader.newerFormat;
        m_savedFormat = RunSettings_NewPackageFormat();
        m_built = BuildOrFail(kSource);
        m_fixture = std::make_unique<PackageFixture>(m_built.bytes);
        // A fatal failure here makes gtest skip the test body but still run TearDown.
        ASSERT_TRUE(m_fixture->Load());
        Function_FreeTable();
        RegisterGraphicsFunctions();
    }
    void TearDown() override {
        Function_FreeTable();
        m_fixture.reset();
        g_GameHeader.newerFormat = m_savedHeader;
        RunSettings_SetNewPackageFormat(m_savedFormat);
    }

    packbuilder::BuildResult m_built;
    std::unique_ptr<PackageFixture> m_fixture;
    bool m_savedHeader = false;
    bool m_savedFormat = false;
};

TEST_F(SpriteInfoOfSequence, MessagesAndFrameKeysComeFromTheSequence) {
    const int32_t walk = Sprite_Find("spr_walk");
    ASSERT_GE(walk, 0);
    ASSERT_NE(Sprite_Data(walk)->m_sequence, nullptr);
    RValue info = CallBuiltin("sprite_get_info", {RValue_Number(walk)});
    ASSERT_EQ(RValue_Kind(&info), KIND_OBJECT);
    GCRootScope root(info.obj);
    EXPECT_EQ(Member(info.obj, "frame_speed").real, 7.5);
    EXPECT_EQ(Member(info.obj, "frame_type").real, 1);
    // A message keyframe gives one row per text, so the two texts at frame 2 make two rows with
    // the same frame.
    EXPECT_EQ(Rows(info.obj, "messages", {"frame", "message"}),
              (std::vector<std::string>{"2.000000 step ", "2.000000 left ", "9.000000 stop "}));
    EXPECT_EQ(Rows(info.obj, "frame_info", {"frame", "duration", "image_index"}),
              (std::vector<std::string>{"0.000000 4.000000 2.000000 ", "4.000000 8.000000 0.000000 "}));

    const int32_t still = Sprite_Find("spr_still");
    RValue plain = CallBuiltin("sprite_get_info", {RValue_Number(still)});
    ASSERT_EQ(RValue_Kind(&plain), KIND_OBJECT);
    // Without a sequence the speed is -1, and the two arrays are absent from the struct, not
    // present and empty.
    EXPECT_EQ(Member(plain.obj, "frame_speed").real, -1) << "no sequence";
    EXPECT_FALSE(plain.obj->HasMember("messages"));
    EXPECT_FALSE(plain.obj->HasMember("frame_info"));
}

} // namespace sprite_info_sequence_test
