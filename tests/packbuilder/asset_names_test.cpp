#include <gtest/gtest.h>

#include <string>

#include "packbuilder/source.h"

// Names stand for the numbers they resolve to: a source that names its sprites, objects, rooms,
// sounds, keys and events builds the very package its numeric form builds, whatever the order the
// assets are defined in; a name nothing has is refused with its line.

namespace {

// A small game in two spellings: %N% marks where the named form writes a name and the numeric
// form its number.
std::string Game(bool named) {
    auto pick = [named](const char* name, const char* number) { return std::string(named ? name : number); };
    return "gen8 {\n rooms " + pick("rm_start", "1") + "\n}\n" +
           "code vtl_Object_obj_player_Create_0 {\n"
           " push.i " + pick("rm_start", "1") + "\n conv.i.v\n call show_debug_message 1\n popz.v\n"
           " push.i " + pick("snd_jump", "0") + "\n conv.i.v\n call show_debug_message 1\n popz.v\n"
           " push.i.e " + pick("vk_left", "37") + "\n popz.i\n"
           " push.d " + pick("spr_coin", "1") + "\n popz.d\n"
           " exit\n}\n"
           "code vtl_Object_obj_player_Collision_obj_coin {\n exit\n}\n"
           "code vtl_Object_obj_player_Keyboard_vk_left {\n exit\n}\n"
           "code vtl_Object_obj_player_Draw_64 {\n exit\n}\n"
           "code vtl_Object_obj_player_Alarm_3 {\n exit\n}\n"
           // The player comes before the coin and the sprites it names.
           "object obj_player {\n"
           " sprite " + pick("spr_player", "0") + "\n"
           " parent " + pick("obj_base", "2") + "\n"
           " mask " + pick("spr_coin", "1") + "\n" +
           (named ? " event create vtl_Object_obj_player_Create_0\n" : " event 0 0 vtl_Object_obj_player_Create_0\n") +
           (named ? " event collision obj_coin vtl_Object_obj_player_Collision_obj_coin\n"
                  : " event 4 1 vtl_Object_obj_player_Collision_obj_coin\n") +
           (named ? " event keyboard vk_left vtl_Object_obj_player_Keyboard_vk_left\n"
                  : " event 5 37 vtl_Object_obj_player_Keyboard_vk_left\n") +
           (named ? " event draw_gui vtl_Object_obj_player_Draw_64\n" : " event 8 64 vtl_Object_obj_player_Draw_64\n") +
           (named ? " event alarm 3 vtl_Object_obj_player_Alarm_3\n" : " event 2 3 vtl_Object_obj_player_Alarm_3\n") +
           "}\n"
           "object obj_coin {\n sprite " + pick("spr_coin", "1") + "\n}\n"
           "object obj_base {\n}\n"
           "tpag {\n entry player page 0 source 0 0 2 2\n entry coin page 0 source 2 0 2 2\n}\n"
           "textures {\n page raw 4 2 colour 0xFF0000FF\n}\n"
           "sprite spr_player {\n size 2 2\n frames player\n}\n"
           "sprite spr_coin {\n size 2 2\n frames coin\n}\n"
           "sound snd_jump {\n kind 0\n}\n"
           "room rm_menu {\n}\n"
           "room rm_start {\n instance 0 0 " + pick("obj_player", "0") + " 100001\n instance 8 0 " +
           pick("obj_coin", "1") + " 100002\n}\n";
}

} // namespace

TEST(AssetNames, ANamedSourceBuildsThePackageItsNumbersBuild) {
    packbuilder::BuildResult numbered = packbuilder::BuildFromSource(Game(false));
    ASSERT_TRUE(numbered.Ok()) << numbered.error;
    packbuilder::BuildResult named = packbuilder::BuildFromSource(Game(true));
    ASSERT_TRUE(named.Ok()) << named.error;
    EXPECT_TRUE(named.bytes == numbered.bytes);
}

TEST(AssetNames, WhatNamesNothingIsRefusedWithItsLine) {
    struct NameCase {
        const char* name;
        std::string source;
        std::string error;
    };
    const NameCase cases[] = {
        {"an object's sprite", "object obj_a {\n sprite spr_gone\n}\n", "source: line 2: no asset is named spr_gone"},
        {"a room's instance", "room rm_a {\n instance 0 0 obj_gone 100001\n}\n",
         "source: line 2: no asset is named obj_gone"},
        {"the room order", "gen8 {\n rooms rm_gone\n}\n", "source: line 2: no asset is named rm_gone"},
        {"a collision", "object obj_a {\n event collision obj_gone vtl_x\n}\n",
         "source: line 2: no asset is named obj_gone"},
        {"an event nobody knows", "object obj_a {\n event draw_gooey vtl_x\n}\n",
         "source:2: unknown event draw_gooey"},
        {"an event without its code", "object obj_a {\n event draw_gui\n}\n",
         "source:2: event draw_gui takes its code: event draw_gui CODE"},
        {"an alarm past the last", "object obj_a {\n event alarm 12 vtl_x\n}\n",
         "source:2: alarm must be an integer from 0 to 11, not 12"},
        // A word written as a key name is told apart from a number gone wrong, with the name it
        // most likely meant when one is a slip or two away, in events and in code alike.
        {"a key nobody knows", "object obj_a {\n event keyboard vk_nothing vtl_x\n}\n",
         "source:2: unknown key name vk_nothing"},
        {"a key's letters swapped", "object obj_a {\n event keyboard vk_rigth vtl_x\n}\n",
         "source:2: unknown key name vk_rigth (did you mean vk_right?)"},
        {"a key in capitals", "object obj_a {\n event key_press VK_LEFT vtl_x\n}\n",
         "source:2: unknown key name VK_LEFT (did you mean vk_left?)"},
        {"a pushed key's letter missing", "code vtl_a {\n push.i.e vk_lft\n popz.i\n exit\n}\n",
         "source: code vtl_a: line 2: unknown key name vk_lft (did you mean vk_left?)"},
        {"a pushed key as a number", "code vtl_a {\n push.i vk_spcae\n popz.i\n exit\n}\n",
         "source: code vtl_a: line 2: unknown key name vk_spcae (did you mean vk_space?)"},
        {"a pushed key as a real", "code vtl_a {\n push.d vk_escap\n popz.d\n exit\n}\n",
         "source: code vtl_a: line 2: unknown key name vk_escap (did you mean vk_escape?)"},
        {"a push of an unknown name", "code vtl_a {\n push.i rm_gone\n popz.i\n exit\n}\n",
         "source: code vtl_a: line 2: the value must be an integer"},
        {"a name that is not one", "object obj_a {\n sprite \"spr\"\n}\n",
         "source:2: sprite is a number or an asset's name, not spr"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        packbuilder::BuildResult built = packbuilder::BuildFromSource(c.source);
        EXPECT_EQ(built.error.substr(0, c.error.size()), c.error);
    }
}
