/*
 * Runs the layer, element, tile map, effect and sequence-element built-ins against a small room
 * and checks each call's result, console text and error. LayerBuiltins sets up the two layers the
 * cases refer to by id or name, and TilemapBuiltins adds a tile set to the global background
 * table. Calls that share an outcome pattern are written as tables of Case rows run by Expect,
 * while longer cases carry ids from one call to the next. Layer, sequence and room tables are
 * global, so cases undo what they add, and ids are predictable only because the layer state is
 * reset first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "foundation/containers/string_duplicate.h"
#include "layer_builtins_support.h"
#include "objects/instances/instance.h"
#include "objects/instances/pending_instances.h"
#include "objects/skeleton/skeleton_fixture.h"
#include "rooms/layers/builtins_layer_fx.h"
#include "rooms/layers/layer_scripts.h"
#include "rooms/layers/layers.h"
#include "rooms/room.h"
#include "rooms/rooms_state.h"
#include "rooms/tiles/background.h"
#include "rooms/tiles/background_table.h"
#include "rooms/tiles/sprite_frames.h"
#include "script/gc/collector.h"
#include "script/gc/object_container.h"
#include "script/script_fixture.h"
#include "script/structs/method_values.h"
#include "sequences/playback/sequence_instance.h"
#include "sequences/playback/sequence_lifetime.h"
#include "sequences/sequence.h"
#include "sequences/sequences_state.h"
#include "support/gc_checks.h"
#include "support/instance_fixture.h"
#include "support/test_sprites.h"
#include "support/vm_fixture.h"

namespace {

// A current room with two named layers: "Back" (id 1, depth 100) and "Front" (id 2, depth 0).
class LayerBuiltins : public ::testing::Test {
protected:
    // The reset comes first so that ids start again at 1, and Back is made before Front because
    // the tables rely on ids 1 and 2 in that order.
    void SetUp() override {
        Layer_ResetState();
        back = Layer_Create(&world.Room(), 100, "Back");
        front = Layer_Create(&world.Room(), 0, "Front");
    }
    // The room's layers are cleared while the room still exists: world is destroyed only after
    // TearDown has run.
    void TearDown() override {
        Layer_ClearRoom(&world.Room());
        Layer_ResetState();
    }
    // std::stoi stops at the first character that is no digit, so text holding more than one
    // number gives the first.
    int32_t Number(const std::string& shown) { return std::stoi(shown); }

    InstanceFixture world;
    // Both pointers are for looking at the layers directly. They are good only until the layer is
    // destroyed or the room is cleared.
    CLayer* back = nullptr;
    CLayer* front = nullptr;
};

// One call and everything it gives. A row that expects an error leaves result as "", because
// Expect does not compare it then.
struct Case {
    const char* name;
    // An initializer_list does not own its elements, so a row has to be written in place, in the
    // array or in the call to Expect, for its arguments to last as long as the row.
    std::initializer_list<Arg> arguments;
    const char* result;
    const char* console;
    const char* error;
};

void Expect(const Case& c) {
    const Outcome o = Call(c.name, c.arguments);
    EXPECT_EQ(o.error, c.error) << c.name;
    // A call that raised has no result of its own to compare; Call shows whatever the result value
    // was set to before the call.
    if (c.error[0] == '\0') {
        EXPECT_EQ(o.result, c.result) << c.name;
    }
    EXPECT_EQ(o.console, c.console) << c.name;
}

TEST_F(LayerBuiltins, MissingLayersAndElementsLeaveTheDefaultWithTheirLines) {
    // "nothing", "zz" and 99 name no layer, and 1234 names no element. What a built-in then
    // answers is its own: layer_get_x gives 0 silently, layer_get_depth gives -1 with a line, and
    // some creators raise. Two rows find layers and still need care: layer_get_id takes a name, so
    // the existing id 2 gives -1, and layer_get_all lists by rising depth, so Front at 0 comes
    // before Back at 100.
    const Case cases[] = {
        {"layer_get_depth", {"nothing"}, "-1", "layer_get_depth() - layer not found in current room\n", ""},
        {"layer_get_x", {"nothing"}, "0", "", ""},
        {"layer_get_vspeed", {99}, "0", "", ""},
        {"layer_get_depth", {"BACK"}, "100", "", ""},
        {"layer_exists", {2}, "1", "", ""},
        {"layer_exists", {99}, "0", "", ""},
        {"layer_get_id", {"front"}, "2", "", ""},
        {"layer_get_id", {2}, "-1", "", ""},
        {"layer_get_name", {1}, "\"Back\"", "", ""},
        {"layer_get_name", {99}, "-1", "", ""},
        {"layer_destroy", {"zz"}, "-1", "layer_destroy() - layer not found in current room\n", ""},
        {"layer_depth", {"zz", 3}, "-1", "layer_depth() - can't find specified layer\n", ""},
        {"layer_get_visible", {"zz"}, "0", "layer_get_visible() - could not find specified layer in current room\n", ""},
        {"layer_set_visible", {"zz", 0}, "-1", "layer_set_visible() - could not find specified layer in current room\n",
         ""},
        {"layer_get_shader", {1}, "-1", "", ""},
        {"layer_get_script_begin", {1}, "-1", "", ""},
        {"layer_get_all_elements", {99}, "-1", "layer_get_all_elements() - can't find specified layer\n", ""},
        {"layer_get_all_elements", {1}, "[]", "", ""},
        {"layer_get_all", {}, "[2, 1]", "", ""},
        {"layer_get_element_type", {1234}, "-1", "layer_get_element_type() - can't find specified element\n", ""},
        {"layer_get_element_layer", {1234}, "-1", "layer_get_element_layer() - can't find specified element\n", ""},
        {"layer_element_move", {1234, 1}, "-1", "layer_element_move() - can't find specified element\n", ""},
        {"layer_instance_get_instance", {1234}, "-4", "", ""},
        {"layer_has_instance", {"zz", 0}, "-1", "layer_has_instance() - could not find specified layer in current room\n",
         ""},
        {"layer_has_instance", {1, 100123}, "-1", "layer_has_instance() - could not find specified instance\n", ""},
        {"layer_destroy_instances", {99}, "-1", "layer_destroy_instances() - can't find specified layer\n", ""},
        {"instance_deactivate_layer", {99}, "0", "", ""},
        {"instance_activate_layer", {99}, "0", "", ""},
        {"sequence_instance_exists", {3}, "false", "", ""},
        {"layer_get_target_room", {}, "-1", "", ""},
        {"layer_is_draw_depth_forced", {}, "0", "", ""},
        {"layer_background_get_visible", {1234}, "-1", "", ""},
        {"layer_background_exists", {"zz", 0}, "0", "", ""},
        {"layer_sprite_index", {1234, 2}, "0", "", ""},
        {"layer_sprite_get_x", {1234}, "-1", "", ""},
        {"layer_sequence_x", {1234, 2}, "-1", "layer_sequence_x() - invalid sequence element specified", ""},
        {"layer_sequence_get_x", {1234}, "-1", "", ""},
        {"layer_tile_get_x", {1234}, "0", "", ""},
        {"layer_tile_get_xscale", {1234}, "1", "", ""},
        {"layer_tile_get_region", {1234}, "-1", "", ""},
        {"layer_tile_exists", {"zz", 3}, "0", "", ""},
        {"layer_tile_create", {"zz", 0, 0, 0, 0, 0, 8, 8}, "-1",
         "layer_tile_create() - could not find specified layer in current room\n", ""},
        {"layer_tilemap_exists", {"zz", 0}, "0", "layer_tilemap_exists() - specified tilemap not found\n", ""},
        {"layer_tilemap_get_id", {1}, "-1", "", ""},
        {"tilemap_get_frame", {1234}, "-1", "tilemap_get_frame() - couldn't find specified tilemap\n", ""},
        {"tilemap_set", {1234, 1, 0, 0}, "false", "tilemap_set() - couldn't find specified tilemap\n", ""},
        {"tilemap_get_at_pixel", {1234, 0, 0}, "-1", "tilemap_get_at_pixel() - couldn't find specified tilemap\n", ""},
        {"tilemap_get_width", {1234}, "-1", "", ""},
        {"tileset_get_name", {-1}, "\"<undefined>\"", "", ""},
        {"layer_background_create", {99, 0}, "", "",
         "layer_background_create() - could not find specified layer in current room"},
        {"layer_sprite_create", {"zz", 0, 0, 0}, "", "",
         "layer_sprite_create() - could not find specified layer in current room\n"},
        {"layer_tilemap_create", {"zz", 0, 0, 0, 2, 2}, "", "",
         "layer_tilemap_create() - could not find specified layer in current room\n"},
        {"layer_add_instance", {99, 100001}, "", "", "layer_add_instance() - could not find specified layer in current room"},
        {"layer_add_instance", {1, 100123}, "", "", "layer_add_instance() - could not find specified instance"},
        {"tileset_get_uvs", {5}, "", "", "Trying to get texture from non-existing background."},
    };
    // The rows share one room, and layer_get_all still expects both layers after the failed
    // layer_destroy, so a new row must not change the layers.
    for (const Case& c : cases) Expect(c);
}

TEST_F(LayerBuiltins, EachFamilyReportsAWrongCountInItsOwnWords) {
    // Messages are compared whole, so their small differences count: the layer_tile_x and
    // layer_tile_get_visible rows have the name in quotes, and the tilemap_set row ends in a line
    // break. The name in the text can also differ from the one called: layer_background_change
    // reports as layer_background_sprite, and tile_get_index as tilemap_tile_get_index.
    const Case cases[] = {
        {"layer_create", {}, "", "", "layer_create() - must have at least 1 argument"},
        {"layer_destroy", {}, "", "", "layer_destroy() - wrong number of arguments"},
        {"layer_get_id_at_depth", {}, "", "", "layer_get_id_at_depth() - takes a single argument"},
        {"layer_get_all", {1}, "", "", "layer_get_all() - doesn't take any arguments"},
        {"layer_get_all_elements", {}, "", "", "layer_get_all_elements() - takes one argument"},
        {"layer_get_name", {}, "", "", "layer_get_name() - takes a layer name or ID"},
        {"layer_depth", {1}, "", "", "layer_depth() - wrong number of parameters"},
        {"layer_x", {1}, "", "", "layer_x() - wrong number of arguments"},
        {"layer_get_element_type", {}, "", "", "layer_get_element_type() - takes a single parameter"},
        {"layer_element_move", {1}, "", "", "layer_element_move() - takes two parameters"},
        {"layer_force_draw_depth", {1}, "", "", "layer_force_draw_depth() - takes two parameters"},
        {"instance_activate_layer", {}, "", "", "instance_activate_layer() - wrong number of arguments"},
        {"layer_background_alpha", {1}, "", "", "layer_background_alpha() - wrong number of arguments"},
        {"layer_background_change", {1}, "", "", "layer_background_sprite() - wrong number of arguments"},
        {"layer_sprite_create", {1}, "", "", "layer_sprite_create() - wrong number of arguments"},
        {"layer_tile_x", {1}, "", "", "\"layer_tile_x\"() - wrong number of arguments"},
        {"layer_tile_get_visible", {}, "", "", "\"layer_tile_get_visible\"() - wrong number of arguments"},
        {"layer_tile_region", {1}, "", "", "layer_tile_region() - wrong number of arguments"},
        {"layer_tile_exists", {}, "", "", "layer_tile_exists() - takes one or two parameters"},
        {"tile_get_index", {}, "", "", "tilemap_tile_get_index() - wrong number of arguments"},
        {"tile_set_mirror", {1}, "", "", "tile_set_mirror() - wrong number of arguments"},
        {"tilemap_set", {1}, "", "", "tilemap_set() - wrong number of arguments\n"},
        {"tilemap_set_width", {1}, "", "", "tilemap_set_width() - wrong number of arguments"},
        {"camera_create", {1}, "", "", "camera_create() - doesn't take any arguments"},
        {"camera_create_view", {1, 2, 3}, "", "", "camera_create_view() - must have at least 4 arguments"},
        {"camera_get_view_x", {}, "", "", "camera_get_view_x() - wrong number of arguments"},
        {"camera_set_view_pos", {1, 2}, "", "", "camera_set_view_pos() - wrong number of arguments"},
    };
    // Expect also compares the console with "", so a raised message must not be printed there as
    // well.
    for (const Case& c : cases) Expect(c);
}

TEST_F(LayerBuiltins, UnnamedLayersAreNamedByTheirIdsAndFoundAtTheirDepth) {
    const int32_t first = Number(Value("layer_create", {100}));
    const int32_t second = Number(Value("layer_create", {100}));
    // SetUp has used ids 1 and 2, so the next layer gets 3, which also goes into its name.
    EXPECT_EQ(first, 3);
    EXPECT_EQ(Value("layer_get_name", {first}), "\"_layer_3\"");
    EXPECT_EQ(Value("layer_get_name", {second}), "\"_layer_4\"");
    // A new layer goes behind those already at its depth, which gives the order 1, 3, 4 in the
    // list below.
    EXPECT_EQ(back->m_next->m_id, first);
    EXPECT_EQ(Value("layer_get_id_at_depth", {100}), "[1, 3, 4]");
    // A dynamic layer at a depth is never listed.
    Layer_CreateAtDepth(&world.Room(), 7);
    const int32_t named = Number(Value("layer_create", {7, "Seven"}));
    // The id is taken from the create call rather than written out, since the dynamic layer was
    // made in between.
    EXPECT_EQ(Value("layer_get_id_at_depth", {7}), "[" + std::to_string(named) + "]");
    // A depth without layers gives an array holding -1, not an empty array.
    EXPECT_EQ(Value("layer_get_id_at_depth", {55}), "[-1]");
    EXPECT_EQ(Value("layer_depth", {"seven", -5}), "-1");
    EXPECT_EQ(Value("layer_get_depth", {named}), "-5");
    // Names compare without regard to case; the lower depth wins a shared name.
    Value("layer_create", {50, "front"});
    // Two layers now match, at depths 0 and 50; the one at 0 is Front, id 2.
    EXPECT_EQ(Value("layer_get_id", {"FRONT"}), "2");
}

TEST_F(LayerBuiltins, PropertiesForcedDepthAndTargetRoom) {
    // The setters here answer -1 on success too, so the result alone does not tell whether the
    // layer was found; the getter does.
    EXPECT_EQ(Value("layer_x", {"Back", 12.5}), "-1");
    EXPECT_EQ(Value("layer_get_x", {1}), "12.5");
    Value("layer_vspeed", {1, -2});
    EXPECT_EQ(Value("layer_get_vspeed", {"back"}), "-2");
    Value("layer_set_visible", {1, 0});
    EXPECT_EQ(Value("layer_get_visible", {1}), "0");
    Value("layer_shader", {1, 6});
    EXPECT_EQ(Value("layer_get_shader", {1}), "6");
    // The first value switches the forcing and the second is the depth, which is held within
    // -16000 to 16000.
    Value("layer_force_draw_depth", {1, 20000});
    EXPECT_EQ(Value("layer_is_draw_depth_forced", {}), "1");
    EXPECT_EQ(Value("layer_get_forced_depth", {}), "16000");
    Value("layer_force_draw_depth", {0, -20000});
    // The depth is taken and limited even when the call switches the forcing off.
    EXPECT_EQ(Value("layer_get_forced_depth", {}), "-16000");
    // A target room that names no room leaves the current room the target.
    Value("layer_set_target_room", {5});
    // The number is reported back as it was set, although lookups fall back to the current room.
    EXPECT_EQ(Value("layer_get_target_room", {}), "5");
    EXPECT_EQ(Value("layer_get_depth", {"Back"}), "100");
    Value("layer_reset_target_room", {});
    EXPECT_EQ(Value("layer_get_target_room", {}), "-1");
}

TEST_F(LayerBuiltins, ElementsMoveBetweenLayersAndKeepTheirOrderWhenTheyStay) {
    const int32_t a = Number(Value("layer_sprite_create", {"Back", 1, 2, 0}));
    const int32_t b = Number(Value("layer_sprite_create", {"Back", 3, 4, 0}));
    // A new element goes to the front of its layer, so b is listed before a.
    EXPECT_EQ(Value("layer_get_all_elements", {"Back"}), "[" + std::to_string(b) + ", " + std::to_string(a) + "]");
    EXPECT_EQ(Value("layer_get_element_type", {a}), "4");
    EXPECT_EQ(Value("layer_element_move", {a, 1}), "-1");
    // Taking a out and adding it again would put it first, so the unchanged order shows that
    // moving an element to its own layer does nothing.
    EXPECT_EQ(Value("layer_get_all_elements", {1}), "[" + std::to_string(b) + ", " + std::to_string(a) + "]");
    // A missing target is found out before the element leaves its layer, so the move in the next
    // step still has an element to work on.
    EXPECT_EQ(Call("layer_element_move", {a, 99}).console, "layer_element_move() - can't find target layer\n");
    Value("layer_element_move", {a, 2});
    EXPECT_EQ(Value("layer_get_element_layer", {a}), "2");
    EXPECT_EQ(Value("layer_sprite_exists", {"Front", a}), "1");
    EXPECT_EQ(Value("layer_sprite_exists", {"Back", a}), "0");
    // Destroying by any element family's call takes the element whatever its kind.
    Value("layer_tile_destroy", {a});
    // The element was a sprite, and the tile family's destroy call has removed it.
    EXPECT_EQ(Value("layer_get_element_type", {a}), "-1");
}

TEST_F(LayerBuiltins, InstancesJoinLayersAndSwitchOffALayerAtATime) {
    const int32_t object = world.AddObject("obj_a");
    // The child is a different object with obj_a as its parent, so the layer holds instances of
    // two objects.
    const int32_t child = world.AddObject("obj_child", object);
    CInstance* one = world.AddInstance(object, 100001);
    CInstance* two = world.AddInstance(child, 100002);
    Value("layer_add_instance", {"Back", 100001});
    Value("layer_add_instance", {"Back", 100002});
    EXPECT_EQ(one->m_layerId, 1);
    // Joining a layer gives the instance that layer's depth, here 100.
    EXPECT_EQ(one->i_depth, 100.0f);
    EXPECT_EQ(Value("layer_has_instance", {1, 100002}), "1");
    EXPECT_EQ(Value("layer_has_instance", {2, 100002}), "-1");
    // An object index is accepted in place of an instance id: Back holds an instance of obj_a and
    // Front holds none.
    EXPECT_EQ(Value("layer_has_instance", {1, object}), "1");
    EXPECT_EQ(Value("layer_has_instance", {2, object}), "-1");
    // The list is shared by the whole run, so it is emptied to make the count below that of this
    // call alone.
    Run_PendingActivations().Clear();
    EXPECT_EQ(Value("instance_deactivate_layer", {"Back"}), "0");
    // The flags change within the call itself, and the instances are also put on the pending list.
    EXPECT_NE(one->m_instanceFlags & INSTANCE_DEACTIVATED, 0u);
    EXPECT_NE(two->m_instanceFlags & INSTANCE_DEACTIVATED, 0u);
    EXPECT_EQ(Run_PendingActivations().Count(), 2);
    Value("instance_activate_layer", {"Back"});
    // Switching back clears the flag at once, while the entries already on the list stay.
    EXPECT_EQ(one->m_instanceFlags & INSTANCE_DEACTIVATED, 0u);
    EXPECT_EQ(Run_PendingActivations().Count(), 2) << "each instance is listed once";
    Run_PendingActivations().Clear();
    // A depth change of the layer gives its instances the new depth and lists them once.
    Run_PendingDepthChanges().Clear();
    Value("layer_depth", {"Back", 40});
    // The new depth reaches the instances at once, without a step of the room in between.
    EXPECT_EQ(one->i_depth, 40.0f);
    EXPECT_EQ(Run_PendingDepthChanges().Count(), 2);
    Run_PendingDepthChanges().Clear();
    // The list is text such as "[8, 7]": substr drops the bracket and Number stops at the comma.
    // That leaves the first element, which belongs to 100002, the instance added last.
    const int32_t element = Number(Value("layer_get_all_elements", {1}).substr(1));
    EXPECT_EQ(Value("layer_instance_get_instance", {element}), "100002");
    Value("layer_destroy_instances", {1});
    EXPECT_EQ(Value("layer_get_all_elements", {1}), "[]");
    // The layer's elements are gone, but the instance is only marked as destroyed, so it can still
    // be read here.
    EXPECT_NE(one->m_instanceFlags & INSTANCE_DESTROYED, 0u);
}

TEST_F(LayerBuiltins, BackgroundElementsKeepTheirSettings) {
    // Sprite 4 alone, of four frames.
    TestSprites sprites;
    for (int32_t index = 0; index <= 4; ++index) sprites.Add({"#"});
    // Five sprites are added to reach index 4, and the four before it are then deleted.
    for (int32_t index = 0; index < 4; ++index) Sprite_Delete(index);
    // The count is written straight into the sprite, so that the index below has four frames to
    // wrap in.
    Sprite_Data(4)->m_frameCount = 4;
    const int32_t e = Number(Value("layer_background_create", {"Back", 4}));
    // The default blend has all 32 bits set and is read back unsigned, so it shows as 4294967295
    // and not -1.
    EXPECT_EQ(Value("layer_background_get_blend", {e}), "4294967295");
    EXPECT_EQ(Value("layer_background_get_visible", {e}), "1");
    EXPECT_EQ(Value("layer_background_get_speed", {e}), "1");
    Value("layer_background_blend", {e, 16777215});
    EXPECT_EQ(Value("layer_background_get_blend", {e}), "16777215");
    Value("layer_background_index", {e, 7.9});
    // 7.9 is cut to 7, and 7 modulo 4 frames is 3.
    EXPECT_EQ(Value("layer_background_get_index", {e}), "3");
    Value("layer_background_index", {e, -1});
    EXPECT_EQ(Value("layer_background_get_index", {e}), "3");
    Value("layer_background_change", {e, 9});
    Value("layer_background_index", {e, 7.9});
    EXPECT_EQ(Value("layer_background_get_index", {e}), "7") << "a missing sprite leaves the truncated index";
    EXPECT_EQ(Value("layer_background_exists", {"back", e}), "1");
    // A made background element has no name, so it is not the layer's own.
    EXPECT_EQ(Value("layer_background_get_id", {"Back"}), "-1");
    const int32_t sprite = Number(Value("layer_sprite_create", {"Back", 0, 0, 1}));
    // A background getter given an element of another kind answers as if there were none, yet the
    // destroy call after it does take the sprite element.
    EXPECT_EQ(Value("layer_background_get_visible", {sprite}), "-1");
    Value("layer_background_destroy", {sprite});
    EXPECT_EQ(Value("layer_sprite_exists", {"Back", sprite}), "0");
}

TEST_F(LayerBuiltins, ABackgroundOfASkeletonSpriteWrapsByItsFirstAnimation) {
    TestSprites sprites;
    const int32_t skeleton = AddTestSkeletonSprite();
    const int32_t bare = AddTestSkeletonSprite(false);
    EXPECT_EQ(Layer_GetSpriteFrameCount(skeleton), 30) << "walk: a second at 30 frames a second";
    EXPECT_EQ(Layer_GetSpriteFrameCount(bare), 1);
    const int32_t e = Number(Value("layer_background_create", {"Back", skeleton}));
    Value("layer_background_index", {e, 35});
    // The index wraps by the 30 frames of the animation: 35 - 30 = 5.
    EXPECT_EQ(Value("layer_background_get_index", {e}), "5");
    Value("layer_background_change", {e, bare});
    // The index is set again after the change, so that it is wrapped by the new sprite's count.
    Value("layer_background_index", {e, 35.5});
    EXPECT_EQ(Value("layer_background_get_index", {e}), "0") << "a skeleton without data wraps by 1";
}

TEST_F(LayerBuiltins, SpriteAndTileElementsKeepTheirFields) {
    const int32_t s = Number(Value("layer_sprite_create", {"Front", 5, 6, 3}));
    EXPECT_EQ(Value("layer_sprite_get_blend", {s}), "4294967295");
    EXPECT_EQ(Value("layer_sprite_get_y", {s}), "6");
    // This setter answers 0, where the layer setters above answer -1.
    EXPECT_EQ(Value("layer_sprite_index", {s, 2.5}), "0");
    // A sprite element keeps the fraction of its index; a background element cuts it off.
    EXPECT_EQ(Value("layer_sprite_get_index", {s}), "2.5");
    Value("layer_sprite_angle", {s, 45});
    EXPECT_EQ(Value("layer_sprite_get_angle", {s}), "45");
    // The first element of a name decides, whatever comes later.
    const int32_t t = Number(Value("layer_tile_create", {"Front", 1, 2, 3, 4, 5, 6, 7}));
    Layer_FindElement(&world.Room(), t, nullptr)->m_name = "thing";
    Layer_FindElement(&world.Room(), s, nullptr)->m_name = "thing";
    // The tile was made after the sprite, so it stands first in the layer and is the first match
    // for the name. Being a tile, it ends the search with -1, although a sprite of that name
    // follows.
    EXPECT_EQ(Value("layer_sprite_get_id", {"Front", "THING"}), "-1");
    // After the layer, the position 1, 2 and the tile set 3, the last four values are the region:
    // its left, top, width and height.
    EXPECT_EQ(Value("layer_tile_get_region", {t}), "[4, 5, 6, 7]");
    EXPECT_EQ(Value("layer_tile_get_visible", {t}), "1");
    Value("layer_tile_blend", {t, 255.9});
    // The blend is cut to a whole number, not rounded: 255.9 gives 255.
    EXPECT_EQ(Value("layer_tile_get_blend", {t}), "255");
    Value("layer_tile_visible", {t, 0});
    EXPECT_EQ(Value("layer_tile_get_visible", {t}), "0");
    EXPECT_EQ(Value("layer_tile_exists", {s}), "1") << "one argument asks for any element";
    // With a layer named, the element must be a tile as well as be on that layer; s is on Front
    // but is a sprite.
    EXPECT_EQ(Value("layer_tile_exists", {"Front", s}), "0");
    EXPECT_EQ(Value("layer_tile_exists", {"Front", t}), "1");
}

TEST_F(LayerBuiltins, ScriptValuesGiveTheLayerItsProxyAndTheScriptInstance) {
    EXPECT_EQ(Call("layer_script_begin", {1, "no"}).error, "layer_script_begin :: invalid script reference");
    // The bad reference is refused before anything is made for the layer.
    EXPECT_EQ(back->m_proxy, nullptr);
    Value("layer_script_end", {1, -1});
    EXPECT_EQ(Layer_ScriptInstance(), nullptr) << "-1 names no script";
    Value("layer_script_begin", {1, 3});
    EXPECT_EQ(Value("layer_get_script_begin", {1}), "3");
    // The script instance appears only once a real script is set; the -1 before left it null.
    ASSERT_NE(Layer_ScriptInstance(), nullptr);
    EXPECT_EQ(Layer_ScriptInstance()->i_id, 0);
    Layer_ReleaseRoomElements(&world.Room());
    // Releasing the room's elements takes the script instance away as well.
    EXPECT_EQ(Layer_ScriptInstance(), nullptr);
}

} // namespace

namespace {

// A tile set of 3 tiles, 32 x 16 pixels each, made in place (the background table is the
// package's: it goes with the package at the end of the test).
class TilemapBuiltins : public LayerBuiltins {
protected:
    void SetUp() override {
        // The base comes first, so the layers exist and the layer state is fresh before the tile
        // set is added.
        LayerBuiltins::SetUp();
        auto* set = new CBackground();
        set->m_tileWidth = 32;
        set->m_tileHeight = 16;
        set->m_tileCount = 3;
        set->m_framesPerTile = 1;
        // The background and name lists are parallel: both must grow together, so that one index
        // finds a record and its name. The table takes both, and TearDown empties it through
        // Background_Free.
        g_Rooms.backgrounds.backgrounds.push_back(set);
        g_Rooms.backgrounds.names.push_back(String_Duplicate("ts"));
    }
    void TearDown() override {
        // The tile set goes before the layers, the reverse of SetUp.
        Background_Free();
        LayerBuiltins::TearDown();
    }
};

TEST_F(TilemapBuiltins, CellWordsKeepTheirBits) {
    // This shorter row hides the Case above. It needs no console or error, because Value itself
    // fails the test when a call raises.
    struct Case {
        const char* name;
        std::initializer_list<Arg> arguments;
        const char* result;
    };
    // Index 5 with bit 28, the mirror bit, set.
    const int32_t mirroredFive = 0x10000005;
    // The index fills the low 19 bits: emptying -1 clears just those and leaves -524288. Mirror,
    // flip and rotate are bits 28, 29 and 30, so mirroring 3 gives 268435456 + 3. Setting an index
    // keeps the other bits, as 0x10000005 with index 7 becomes 0x10000007. A cell counts as empty
    // by its index alone, even when its mirror bit is set. A switch value turns a bit on only
    // above 0.5.
    const Case cases[] = {
        {"tile_set_index", {mirroredFive, 7}, "268435463"},
        {"tile_set_index", {5, 524288}, "524288"},
        {"tile_set_empty", {-1}, "-524288"},
        {"tile_set_mirror", {3, 0.5}, "3"},
        {"tile_set_mirror", {3, 0.6}, "268435459"},
        {"tile_set_flip", {3, 1}, "536870915"},
        {"tile_set_rotate", {0x40000003, 0}, "3"},
        {"tile_get_empty", {0x10000000}, "1"},
        {"tile_get_empty", {1}, "0"},
        {"tile_get_index", {mirroredFive}, "5"},
        {"tile_get_mirror", {mirroredFive}, "1"},
        {"tile_get_flip", {mirroredFive}, "0"},
        {"tile_get_rotate", {0x40000000}, "1"},
        {"tilemap_get_global_mask", {}, "2147483647"},
    };
    for (const Case& c : cases) EXPECT_EQ(Value(c.name, c.arguments), c.result) << c.name;
}

TEST_F(TilemapBuiltins, CellsAreSetCheckedAndRead) {
    const int32_t map = Number(Value("layer_tilemap_create", {"Back", 0, 0, 0, 4, 3}));
    EXPECT_EQ(Value("tilemap_get_width", {map}), "4");
    // Columns and rows count from 0, so 3, 2 is the last cell of a 4 x 3 map; new cells hold 0.
    EXPECT_EQ(Value("tilemap_get", {map, 3, 2}), "0");
    EXPECT_EQ(Value("tilemap_get", {map, 4, 0}), "-1") << "outside the map";
    EXPECT_EQ(Value("tilemap_set", {map, 2, 3, 2}), "true");
    EXPECT_EQ(Value("tilemap_get", {map, 3, 2}), "2");
    EXPECT_EQ(Value("tilemap_set", {map, 1, -1, 0}), "false");
    // The set has 3 tiles, so the valid indices are 0 to 2 and 3 is the first one refused.
    const Outcome tooBig = Call("tilemap_set", {map, 3, 0, 0});
    EXPECT_EQ(tooBig.result, "false");
    EXPECT_EQ(tooBig.console, "tilemap_set() - tile index outside tile set size\n");
    // The check uses the masks; the cell keeps the word as given.
    Value("tilemap_set_global_mask", {0x7FFFFFFE});
    // The mask drops bit 0, so the check sees 3 as 2, which is in range.
    EXPECT_EQ(Value("tilemap_set", {map, 3, 0, 0}), "true");
    EXPECT_EQ(Value("tilemap_get", {map, 0, 0}), "3");
    // The global mask is not tied to one map, so it is put back before the checks that follow.
    Value("tilemap_set_global_mask", {0x7FFFFFFF});
    // Written as a double because the value does not fit an int, and Arg takes only an int, a
    // double or text.
    Value("tilemap_set_mask", {map, 4294967295.0});
    EXPECT_EQ(Value("tilemap_get_mask", {map}), "4294967295");
    // A word with bit 31 reads back unsigned.
    Value("tilemap_clear", {map, -2147483647});
    // -2147483647 is 0x80000001 as a 32-bit word, which reads as 2147483649 when unsigned.
    EXPECT_EQ(Value("tilemap_get", {map, 1, 1}), "2147483649");
    // Resizing keeps the top-left cells; a size of 0 becomes 1.
    Value("tilemap_set_width", {map, 2});
    EXPECT_EQ(Value("tilemap_get_width", {map}), "2");
    Value("tilemap_set_height", {map, 0});
    EXPECT_EQ(Value("tilemap_get_height", {map}), "1");
    EXPECT_EQ(Value("tilemap_get_tile_width", {map}), "32");
    Value("tilemap_tileset", {map, 9});
    // Set 9 does not exist, and the tile height can come only from the set, so this raises.
    EXPECT_EQ(Call("tilemap_get_tile_height", {map}).error, "tilemap_get_tile_height() - could not find tileset for this map");
    EXPECT_EQ(Value("tilemap_set", {map, 99, 0, 0}), "true") << "without a tile set nothing is checked";
    // An empty map has no cells to read or write.
    const int32_t empty = Number(Value("layer_tilemap_create", {"Back", 0, 0, 0, 0, 5}));
    EXPECT_EQ(Call("tilemap_get", {empty, 0, 0}).error, "tilemap_get() - tilemap element corrupted");
    // The map was asked for as 0 by 5 but is reported as 0 by 0: without columns it has no rows
    // either. Reading such a map raises, while writing only prints a line.
    EXPECT_EQ(Call("tilemap_set", {empty, 1, 0, 0}).console, "tilemap_set() - tilemap is 0 by 0, not setting anything\n");
    EXPECT_EQ(Value("layer_tilemap_exists", {"Back", map}), "1");
    EXPECT_EQ(Value("layer_tilemap_exists", {"Front", map}), "0");
    Value("layer_tilemap_destroy", {map});
    EXPECT_EQ(Value("layer_tilemap_exists", {"Back", map}), "0");
}

// Sizes past the cell limit are refused before anything is made or changed, and a call whose
// arguments raise leaves no element behind.
TEST_F(TilemapBuiltins, TheCellLimitAndARaisingCallLeaveNothingBehind) {
    // A map is made and destroyed first, so that the free count taken next includes its record; a
    // refused call that took a record would lower the count.
    const int32_t map = Number(Value("layer_tilemap_create", {"Back", 0, 0, 0, 4, 3}));
    Value("layer_tilemap_destroy", {map});
    const int32_t freeRecords = Layer_PoolFreeCount(LAYER_ELEMENT_TILEMAP);
    const char* limit = "a tilemap holds at most 16777216 cells";
    // The largest int, so the size has to be compared with the limit without the product
    // overflowing.
    EXPECT_EQ(Call("layer_tilemap_create", {"Back", 0, 0, 0, 2147483647, 1}).error,
              std::string("layer_tilemap_create() - ") + limit);
    // The limit equals 4096 x 4096, so 4097 x 4096 is just one column too many.
    EXPECT_EQ(Call("layer_tilemap_create", {"Back", 0, 0, 0, 4097, 4096}).error,
              std::string("layer_tilemap_create() - ") + limit);
    // Text where a number belongs raises while the arguments are read. Only the fact of an error
    // is checked, not its words.
    EXPECT_NE(Call("layer_tilemap_create", {"Back", "left", 0, 0, 4, 3}).error, "");
    EXPECT_NE(Call("layer_tilemap_create", {"Back", 0, 0, "tiles", 4, 3}).error, "");
    EXPECT_EQ(Layer_PoolFreeCount(LAYER_ELEMENT_TILEMAP), freeRecords);
    // No element was linked into the layer either, so a refused call leaves nothing half made.
    EXPECT_EQ(back->m_elements.count, 0);

    const int32_t kept = Number(Value("layer_tilemap_create", {"Back", 0, 0, 0, 4, 3}));
    // The limit is on the cells, not on one side: 100000000 columns times the 3 rows is past it.
    EXPECT_EQ(Call("tilemap_set_width", {kept, 100000000}).error, std::string("tilemap_set_width() - ") + limit);
    // With 4 columns, 4194304 rows would be exactly the limit; one more gives 16777220 cells.
    EXPECT_EQ(Call("tilemap_set_height", {kept, 4194305}).error, std::string("tilemap_set_height() - ") + limit);
    EXPECT_EQ(Value("tilemap_get_width", {kept}), "4");
    EXPECT_EQ(Value("tilemap_get_height", {kept}), "3");
}

TEST_F(TilemapBuiltins, RoomPixelsBecomeCellsUpToTheEdges) {
    // With tiles of 32 x 16, the 3 x 2 map covers x from 100 up to 196 and y from 50 up to 82.
    const int32_t map = Number(Value("layer_tilemap_create", {"Back", 100, 50, 0, 3, 2}));
    Value("layer_x", {"Back", 0});
    struct Case {
        double x, y;
        const char* column;
        const char* row;
    };
    // A cell owns its left and top edge but not its right and bottom one: 131.9 is still column 0,
    // and 132 is column 1 because 132 - 100 = 32. For the same reason 196 and 82 are already
    // outside.
    const Case cases[] = {
        {100, 50, "0", "0"},      {131.9, 65.9, "0", "0"},  {132, 66, "1", "1"},
        {195.9, 81.9, "2", "1"},  {196, 50, "-1", "-1"},    {99, 50, "-1", "-1"},
        {100, 82, "-1", "-1"},    {100, 49.99, "-1", "-1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Value("tilemap_get_cell_x_at_pixel", {map, c.x, c.y}), c.column) << c.x << ", " << c.y;
        // Both getters need the whole point inside the map: at 196, 50 the row alone would be 0,
        // yet the answer is -1.
        EXPECT_EQ(Value("tilemap_get_cell_y_at_pixel", {map, c.x, c.y}), c.row) << c.x << ", " << c.y;
    }
    // The layer's offset moves the map.
    Value("layer_x", {"Back", 10});
    EXPECT_EQ(Value("tilemap_get_cell_x_at_pixel", {map, 110, 50}), "0");
    // The map now starts at x = 110, so 150 - 110 = 40 falls in column 1 and 70 - 50 = 20 in row
    // 1.
    EXPECT_EQ(Value("tilemap_set_at_pixel", {map, 2, 150, 70}), "true");
    EXPECT_EQ(Value("tilemap_get", {map, 1, 1}), "2");
    EXPECT_EQ(Value("tilemap_get_at_pixel", {map, 150, 70}), "2");
    // A point outside the map is answered with false and is no error.
    EXPECT_EQ(Value("tilemap_set_at_pixel", {map, 2, 0, 0}), "false");
    EXPECT_EQ(Call("tilemap_set_at_pixel", {map, 3, 150, 70}).console,
              "tilemap_set_at_pixel() - tile index outside tile set count\n");
    Value("tilemap_tileset", {map, 7});
    // Turning a pixel into a cell needs the tile size, so a missing tile set raises here, while
    // tilemap_set, which is given the cell, goes through without one.
    EXPECT_EQ(Call("tilemap_set_at_pixel", {map, 1, 150, 70}).error,
              "tilemap_set_at_pixel() - could not find tileset for this map\n");
    EXPECT_EQ(Call("tilemap_get_cell_y_at_pixel", {map, 150, 70}).error,
              "tilemap_get_cell_y_at_pixel() - could not find tileset for this map");
}

} // namespace

namespace {

TEST_F(LayerBuiltins, AMethodKeepsItsLayerAsARootUntilTheLayerGoes) {
    // The container of objects the collector must keep; a method held only by a layer stays alive
    // through the proxy listed here.
    GCObjectContainer* roots = TestGameRoots();
    RegisterTestBuiltins();
    int32_t index = -1;
    ASSERT_TRUE(Function_Find("test_record", &index));
    RValue first, second;
    ASSERT_TRUE(Method_FromFunctionIndex(&first, index, nullptr));
    ASSERT_TRUE(Method_FromFunctionIndex(&second, index, nullptr));
    // The first method makes the layer's proxy and lists it among the roots.
    Layer_SetBeginScript(back, &first);
    ASSERT_NE(back->m_proxy, nullptr);
    // Kept in a local because back is gone after layer_destroy, and the last root check still
    // needs the address.
    Layer_GCProxy* proxy = back->m_proxy;
    EXPECT_TRUE(roots->Contains(proxy));
    EXPECT_TRUE(Layer_HasBeginScript(back));
    Layer_SetEndScript(back, &second);
    EXPECT_EQ(back->m_proxy, proxy) << "a second method reuses the proxy";
    const RValue three = RValue_Number(3);
    // The number takes the place of the first method, so the layer no longer refers to it.
    Layer_SetBeginScript(back, &three);
    EXPECT_EQ(back->m_proxy, proxy) << "a number keeps it";
    // The watches are made while the locals still hold the methods, and they do not keep the
    // objects alive.
    ObjectWatch firstWatch(first.obj);
    ObjectWatch secondWatch(second.obj);
    // The locals let go before the collection, so from here only the layer can keep a method
    // alive.
    RValue_SetUndefined(&first);
    RValue_SetUndefined(&second);
    GC_CollectEverything();
    EXPECT_FALSE(firstWatch.Alive()) << "the replaced method is no longer held";
    EXPECT_TRUE(secondWatch.Alive());
    EXPECT_EQ(Value("layer_destroy", {"Back"}), "-1");
    // Destroying the layer takes its proxy out of the roots, which is what lets the next
    // collection free the second method.
    EXPECT_FALSE(roots->Contains(proxy));
    GC_CollectEverything();
    EXPECT_FALSE(secondWatch.Alive());
}

} // namespace

namespace {

// The effect built-ins the resource family registers, called through their routines.
RValue CallRoutine(BuiltinRoutine* routine, const char* name, std::vector<RValue> arguments) {
    RValue result{};
    RValue_InitUndefined(&result);
    // The routine is called directly and not through the function table, so the scope names the
    // running built-in for as long as the call lasts.
    CurrentBuiltinScope scope(name);
    routine(&result, nullptr, nullptr, static_cast<int32_t>(arguments.size()), arguments.data());
    return result;
}

TEST_F(LayerBuiltins, EffectSwitchesOfLayersWithoutEffectObjects) {
    const RValue backId = RValue_Number(1);
    // The switch starts on, even for a layer that has no effect.
    EXPECT_EQ(ShowValue(CallRoutine(F_LayerFxIsEnabled, "layer_fx_is_enabled", {backId})), "1");
    EXPECT_EQ(ShowValue(CallRoutine(F_LayerEnableFx, "layer_enable_fx", {backId, RValue_Number(0)})), "-1");
    // The call changes only the requested state. The getter below answers from it, and so gives 0
    // while m_fxActive is still 1.
    EXPECT_EQ(back->m_fxRequested, 0);
    EXPECT_EQ(back->m_fxActive, 1) << "drawing follows at the next effects phase";
    EXPECT_EQ(ShowValue(CallRoutine(F_LayerFxIsEnabled, "layer_fx_is_enabled", {backId})), "0");
    // A layer that does not exist also answers 1.
    EXPECT_EQ(ShowValue(CallRoutine(F_LayerFxIsEnabled, "layer_fx_is_enabled", {RValue_Number(99)})), "1");
    EXPECT_EQ(RaisedMessage([] { CallRoutine(F_LayerFxIsEnabled, "layer_fx_is_enabled", {}); }),
              "layer_fx_is_enabled() - wrong number of arguments");
    world.Room().AddFxLayer(1);
    // Both layers are listed, so that clearing the effect of Back can be seen to remove only its
    // own id.
    world.Room().AddFxLayer(2);
    const RValue seven = RValue_Number(7);
    Layer_SetFxValue(back, &seven);
    EXPECT_EQ(ShowValue(CallRoutine(F_LayerClearFx, "layer_clear_fx", {backId})), "-1");
    EXPECT_EQ(RValue_Kind(&back->m_fxValue), static_cast<uint32_t>(KIND_UNDEFINED));
    ASSERT_EQ(world.Room().m_fxLayers.count, 1);
    EXPECT_EQ(world.Room().m_fxLayers.ids[0], 2);
}

} // namespace

namespace {

// Another room of the table as the target: elements are linked there without being initialised,
// and an instance is only recorded by its id until that room starts.
TEST_F(LayerBuiltins, AnotherRoomOnlyRecordsWhatItWillHold) {
    auto* other = new CRoom();
    // The room is added by hand to both parallel lists, and its index in them is what
    // layer_set_target_room takes.
    g_Rooms.tables.rooms.push_back(other);
    g_Rooms.tables.names.push_back(nullptr);
    const int32_t index = static_cast<int32_t>(g_Rooms.tables.rooms.size()) - 1;
    CLayer* far = Layer_Create(other, 10, "Far");
    Value("layer_set_target_room", {index});
    const int32_t background = Number(Value("layer_background_create", {"far", 0}));
    // The element is in the other room's layer, but it is not initialised as long as that room is
    // not the current one.
    EXPECT_EQ(Layer_FindElement(other, background, nullptr)->m_initialised, 0);
    EXPECT_EQ(Layer_FindElement(&world.Room(), background, nullptr), nullptr);
    // No instance has this id. In the current room the call would raise; here only the number is
    // recorded.
    Value("layer_add_instance", {"Far", 100005});
    Value("layer_add_instance", {"Far", 100005});
    int32_t instanceElements = 0;
    for (CLayerElementBase* e = far->m_elements.first; e != nullptr; e = e->m_next) {
        // The background element made above is in the same list, so the walk skips the other
        // types.
        if (e->m_type != LAYER_ELEMENT_INSTANCE) continue;
        ++instanceElements;
        EXPECT_EQ(static_cast<CLayerInstanceElement*>(e)->m_instance, nullptr);
        EXPECT_EQ(static_cast<CLayerInstanceElement*>(e)->m_instanceId, 100005);
    }
    EXPECT_EQ(instanceElements, 1) << "a second record replaces the first";
    EXPECT_EQ(Value("layer_get_depth", {"Back"}), "-1") << "the current room's layers are not looked at";
    // The target is reset before the room goes, so that no later lookup reaches a deleted room.
    // The layers are then cleared before the delete, and both lists drop their last entry
    // together.
    Value("layer_reset_target_room", {});
    Layer_ClearRoom(other);
    delete other;
    g_Rooms.tables.rooms.pop_back();
    g_Rooms.tables.names.pop_back();
}

} // namespace

namespace {

// A sequence element made by script controls the sequence instance its element made: the head is
// kept inside the sequence, the direction takes only a sign, and play starts a finished instance
// again from the end it runs from.
TEST_F(LayerBuiltins, ASequenceElementsInstanceIsControlledThroughItsElement) {
    // Sequences are global, so those left by other cases are freed before this one makes its own.
    Sequence_FreeAll();
    CSequence* sequence = g_Sequences.sequences.CreateSequence();
    sequence->m_length = 60;
    const std::string id = Call("layer_sequence_create", {"Front", 5, 6, sequence->m_id}).result;
    const int32_t element = Number(id);
    ASSERT_GE(element, 0);
    // The element holds the instance's id and not a pointer, so the instance is looked up in the
    // sequence table.
    CSequenceInstance* instance = g_Sequences.sequences.GetInstance(
        static_cast<CLayerSequenceElement*>(Layer_FindElement(&world.Room(), element, nullptr))->m_instanceId);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->m_sequence, sequence->m_id);
    // The rows work on one instance, so their order matters. The head is held within 0 to 60: -3
    // gives 0 and 1000 gives 60. A direction of 0 counts as forwards and -0.5 becomes -1. The rows
    // leave the direction at -1, which the restart below depends on. The last three ask about an
    // element that does not exist.
    const Case cases[] = {
        {"layer_sequence_create", {"Front", 0, 0, 99}, "", "", "layer_sequence_create() - couldn't find specified sequence\n"},
        {"layer_sequence_create", {"zz", 0, 0, 0}, "", "", "layer_sequence_create() - could not find specified layer in current room"},
        {"layer_sequence_get_x", {element}, "5", "", ""},
        {"layer_sequence_get_length", {element}, "60", "", ""},
        {"layer_sequence_headpos", {element, -3}, "-1", "", ""},
        {"layer_sequence_get_headpos", {element}, "0", "", ""},
        {"layer_sequence_headpos", {element, 1000}, "-1", "", ""},
        {"layer_sequence_get_headpos", {element}, "60", "", ""},
        {"layer_sequence_headdir", {element, 0}, "-1", "", ""},
        {"layer_sequence_get_headdir", {element}, "1", "", ""},
        {"layer_sequence_headdir", {element, -0.5}, "-1", "", ""},
        {"layer_sequence_get_headdir", {element}, "-1", "", ""},
        {"layer_sequence_speedscale", {element, 2.5}, "-1", "", ""},
        {"layer_sequence_get_speedscale", {element}, "2.5", "", ""},
        {"layer_sequence_pause", {element}, "-1", "", ""},
        {"layer_sequence_is_paused", {element}, "1", "", ""},
        {"layer_sequence_play", {element}, "-1", "", ""},
        {"layer_sequence_is_paused", {element}, "0", "", ""},
        {"layer_sequence_is_finished", {element}, "0", "", ""},
        {"layer_sequence_get_headpos", {1234}, "-1", "", ""},
        {"layer_sequence_get_headdir", {1234}, "1", "", ""},
        {"layer_sequence_get_sequence", {1234}, "-1", "", ""},
    };
    for (const Case& c : cases) Expect(c);
    EXPECT_EQ(Call("layer_sequence_get_instance", {element}).result, "kind " + std::to_string(KIND_OBJECT));

    // The finished state is set by hand, so the sequence does not have to be played to its end.
    instance->m_finished = true;
    Expect({"layer_sequence_play", {element}, "-1", "", ""});
    EXPECT_FALSE(instance->m_finished);
    // The direction is still -1, so the restart begins at the last frame, 60 - 1 = 59.
    EXPECT_EQ(instance->m_headPosition, 59.0f) << "backwards from the end";
    // The previous position moves along with the head, so no distance is left between the two
    // after a restart.
    EXPECT_EQ(instance->m_previousHeadPosition, 59.0f);

    // The id is copied first, because the instance must not be read once its element is destroyed.
    const int32_t index = instance->m_id;
    Expect({"layer_sequence_destroy", {element}, "-1", "", ""});
    EXPECT_EQ(g_Sequences.sequences.GetInstance(index), nullptr) << "the element's instance goes with it";
    Sequence_FreeAll();
}

} // namespace
