/*
 * Checks how mapping lines of the form "guid,name,control:source,..." become records, how records
 * are written back, and how the database collects and finds them. The tests turn records into
 * short texts with SourceText and ControlsText, so a whole mapping can be compared as one string.
 * Complaints of the parser go to a console that the fixture captures, and taking the text empties
 * it. The last two tests use SDL's own list of mappings as the reference, first by its spelling
 * and then by what SDL binds. The database is global, so the fixture resets it on both sides of
 * each test.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/text/console.h"
#include "game/lifecycle.h"
#include "support/console_capture.h"
#include "support/file_area_tree.h"
#include "support/scope_end.h"
#include "system/input/gamepad_mapping.h"
#include "system/input/gamepad_table.h"

namespace {

// Each test starts from an empty database and leaves one.
class GamepadMappings : public ::testing::Test {
protected:
    void SetUp() override { GamepadMappings_Reset(); }
    void TearDown() override { GamepadMappings_Reset(); }
    ConsoleCapture m_consoles;
};

// A control's source as "a3~", "b2", "h0.4", "+a1" or "-" for none.
std::string SourceText(const GamepadControlSource& source) {
    std::string text = (source.flags & kGamepadSourcePlus) ? "+" : (source.flags & kGamepadSourceMinus) ? "-" : "";
    switch (source.kind) {
    case GAMEPAD_SOURCE_AXIS: text += "a" + std::to_string(source.index); break;
    case GAMEPAD_SOURCE_BUTTON: text += "b" + std::to_string(source.index); break;
    case GAMEPAD_SOURCE_HAT: text += "h" + std::to_string(source.index) + "." + std::to_string(source.mask); break;
    default: text += "none"; break;
    }
    if (source.flags & kGamepadSourceInverted) text += "~";
    return text;
}

// Every mapped control as "name=source " in record order.
std::string ControlsText(const CGamepadMapping& mapping) {
    std::string text;
    for (int32_t c = 0; c < GAMEPAD_CONTROLS; ++c)
        if (mapping.controls[c].kind != GAMEPAD_SOURCE_NONE || mapping.controls[c].flags != 0)
            text += std::string(GamepadControl_Name(c)) + "=" + SourceText(mapping.controls[c]) + " ";
    return text;
}

TEST_F(GamepadMappings, StringsParseIntoTheirControls) {
    // The defaults cover the usual line: platform 6, which is what a line gets without a platform
    // field, and nothing printed. In the table the later of two pairs for a control wins, unknown
    // controls such as "rudder" are passed over, and a field without a colon ends the reading, so
    // "a:b0,stop,b:b1," yields only a. Control and platform names match in either case, and an
    // unknown platform gives 0.
    struct Case {
        const char* text;
        const char* controls; // null: no record
        int32_t platform = 6;
        const char* printed = "";
    } cases[] = {
        {"no commas at all", nullptr},
        {"guid,only one comma", nullptr},
        {"guid,name,", ""},
        {"guid,name,a:b1,a:b2,", "a=b2 "},
        {"guid,name,lefty:a1~,rudder:b3,", "lefty=a1~ "},
        {"guid,name,leftx:a12~,rightx:a3,", "leftx=a12~ rightx=a3 "},
        {"guid,name,dpup:h0.4,dpdown:h12.8,", "dpup=h0.4 dpdown=h12.8 "},
        {"guid,name,a:q3,b:b1,", "b=b1 ", 6, "Unable to parse gamepad mapping value - q3"},
        {"guid,name,a:-q3,", "a=-none ", 6, "Unable to parse gamepad mapping value - -q3"},
        // Values read as far as they go, never past their end.
        {"guid,name,a:a,x:h,y:h2,b:b", "a=a0 b=b0 x=h0.0 y=h2.0 "},
        {"guid,name,+leftx:a0,lefttrigger:+a2,righttrigger:-a5,", "lefttrigger=+a2 righttrigger=-a5 "},
        {"guid,name,a:b0,stop,b:b1,", "a=b0 "},
        {"guid,name,a:,b:b1", "b=b1 "},
        {"guid,name,A:b4,LeftX:a2,", "a=b4 leftx=a2 "},
        {"guid,name,platform:Windows,a:b0", "a=b0 ", 0},
        {"guid,name,a:b0,platform:linux", "a=b0 ", 6},
        {"guid,name,platform:Mac OS X", "", 1},
        {"guid,name,platform:Android", "", 4},
        {"guid,name,platform:BeOS", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::unique_ptr<CGamepadMapping> mapping = GamepadMapping_Parse(c.text);
        // The console is taken before the null check, so that text printed for one case cannot
        // show up in the next.
        EXPECT_EQ(m_consoles.Take(&ErrorConsole), c.printed);
        if (c.controls == nullptr) {
            EXPECT_EQ(mapping, nullptr);
            continue;
        }
        ASSERT_NE(mapping, nullptr);
        EXPECT_EQ(mapping->guidText, "guid");
        // The name starts at 5, after "guid,", and runs to the next comma: in "guid,name,a:b0"
        // that is 9 - 5 = 4 characters.
        EXPECT_EQ(mapping->name, std::string(c.text).substr(5, std::string(c.text).find(',', 5) - 5));
        EXPECT_EQ(mapping->platform, c.platform);
        // Parsing only builds a record. It enters the database through a separate call.
        EXPECT_FALSE(mapping->inDatabase);
        EXPECT_EQ(ControlsText(*mapping), c.controls);
    }
}

TEST_F(GamepadMappings, WritingBackKeepsTheSourcesWithoutTheirMarks) {
    struct Case {
        const char* text;
        const char* written;
    } cases[] = {
        {"g,Pad,lefty:a1~,a:b0,", "g,Pad,platform:Linux,a:b0,lefty:a1,"},
        {"g,Pad,platform:Windows,dpup:h0.1,lefttrigger:+a2,", "g,Pad,platform:Windows,lefttrigger:a2,dpup:h0.1,"},
        {"g,Pad,platform:Mac OS X,back:b7,guide:b8", "g,Pad,platform:Mac OS X,guide:b8,back:b7,"},
        {"g,Pad,platform:android,", "g,Pad,platform:android,"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CGamepadMapping> mapping = GamepadMapping_Parse(c.text);
        ASSERT_NE(mapping, nullptr) << c.text;
        // Controls come out in record order, not in the order of the line, so "back:b7,guide:b8"
        // is written with guide first. The platform is written even when the line had none, and
        // the text ends with a comma.
        EXPECT_EQ(GamepadMapping_ToString(*mapping), c.written);
    }
}

TEST_F(GamepadMappings, DatabaseTextsTakeEveryLineEndCommentsAndBlankLines) {
    const std::string text = "# a comment, with: commas\r\n"
                             "0001,First,a:b0,\r\n\r\n\n"
                             "0002,Second,a:b1,\r"
                             "not a mapping\n"
                             "#0003,Commented,a:b2,\n"
                             "0004,Fourth,a:b3,";
    // The records 0001, 0002 and 0004 count. Comments and blank lines are passed over silently,
    // while the line that is no mapping prints a message and does not stop the ones after it. A
    // lone "\r" ends a line as well, which separates 0002 from the bad line.
    EXPECT_EQ(GamepadMapping_ParseDatabase(text.c_str(), static_cast<int32_t>(text.size())), 3);
    EXPECT_EQ(m_consoles.Take(), "Unable to parse mapping string - not a mapping\n");
    // Each new record goes in front, so the listing runs from the last line read to the first.
    EXPECT_EQ(GamepadMapping_DatabaseText(), "0004,Fourth,platform:Linux,a:b3,\n"
                                             "0002,Second,platform:Linux,a:b1,\n"
                                             "0001,First,platform:Linux,a:b0,\n");
    // Either a null text or a size of 0 reads as an empty database text.
    EXPECT_EQ(GamepadMapping_ParseDatabase(nullptr, 10), 0);
    EXPECT_EQ(GamepadMapping_ParseDatabase(text.c_str(), 0), 0);
}

TEST_F(GamepadMappings, LookupFindsTheNewestLinuxRecordOfTheGuid) {
    const std::string text = "abcd,Linux pad,platform:Linux,a:b0,\n"
                             "ABCD,Windows pad,platform:Windows,a:b1,\n";
    GamepadMapping_ParseDatabase(text.c_str(), static_cast<int32_t>(text.size()));
    // The two GUIDs differ only in case and so are equal to the lookup. The Windows record was
    // added later and stands first, so finding the other one shows that the platform is checked as
    // well.
    const CGamepadMapping* found = GamepadMapping_FindForGUID("AbCd");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->name, "Linux pad") << "a Windows line never matches here";
    EXPECT_TRUE(found->inDatabase);
    EXPECT_EQ(GamepadMapping_FindForGUID("abce"), nullptr);
    EXPECT_EQ(GamepadMapping_FindForGUID(nullptr), nullptr);
}

TEST_F(GamepadMappings, AScriptsMappingComesFirstAndGoesWithThePackage) {
    GamepadMapping_FillDatabase();
    const CGamepadMapping* builtin = GamepadMapping_FindForGUID("030000006d04000016c2000011010000");
    ASSERT_NE(builtin, nullptr);
    EXPECT_FALSE(builtin->fromScript);
    GamePad_Init();
    // The guard shuts the table down even when one of the assertions below leaves the test early.
    AtScopeEnd table([] { GamePad_Shutdown(); });
    // The GUID is the built-in record's in capitals, so both records match and the newer one,
    // marked as a script's, wins.
    GamepadMapping_AddToDatabase(GamepadMapping_Parse("030000006D04000016C2000011010000,Game's own,a:b9,"), true);
    CGamepad* pad = GamePad_Get(5);
    // Setting the GUID is what makes the pad look for its mapping.
    pad->SetGUID("030000006d04000016c2000011010000");
    ASSERT_NE(pad->mapping, nullptr);
    EXPECT_EQ(pad->mapping->name, "Game's own");
    // The script's records go with the package, so a pad that points to one must look again or it
    // would keep a pointer to a record that is gone. The built-in record keeps its address, which
    // lets the checks below compare pointers.
    Lifecycle_PackageGone();
    EXPECT_EQ(GamepadMapping_FindForGUID("030000006d04000016c2000011010000"), builtin);
    EXPECT_EQ(pad->mapping, builtin) << "the pad looked its mapping up again";
}

TEST_F(GamepadMappings, TheEnginesOwnTextParsesWholly) {
    const std::string text = GamepadMapping_BuiltinText();
    int32_t lines = 0, windows = 0, linux = 0;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.empty() || line[0] == '#') continue;
        ++lines;
        std::unique_ptr<CGamepadMapping> mapping = GamepadMapping_Parse(line.c_str());
        ASSERT_NE(mapping, nullptr) << line;
        // A GUID is 16 bytes, written as 32 hex digits.
        EXPECT_EQ(mapping->guidText.size(), 32u) << line;
        if (mapping->platform == 0) {
            ++windows;
            EXPECT_EQ(mapping->guidText.substr(20), "504944564944") << "the product-GUID form: " << line;
        } else {
            ++linux;
            EXPECT_EQ(mapping->platform, 6) << line;
            EXPECT_EQ(mapping->guidText.substr(0, 8), "03000000") << "SDL's form, bus 3: " << line;
        }
        // Written back and read again, every control keeps its source.
        std::unique_ptr<CGamepadMapping> again = GamepadMapping_Parse(GamepadMapping_ToString(*mapping).c_str());
        ASSERT_NE(again, nullptr);
        // Writing back drops the marks and this comparison includes them, so it passes only while
        // the engine's own lines use no "~", "+" or "-".
        EXPECT_EQ(ControlsText(*again), ControlsText(*mapping)) << line;
    }
    // Without these two checks the loop would also pass on a text that lacks one of the platforms.
    EXPECT_GT(windows, 0);
    EXPECT_GT(linux, 0);
    EXPECT_EQ(m_consoles.Take(), "");
    GamepadMapping_FillDatabase();
    // The second call must add nothing. The listing has one line for each record, so its newlines
    // count the records, and a double fill would give twice the number.
    GamepadMapping_FillDatabase();
    const std::string listed = GamepadMapping_DatabaseText();
    EXPECT_EQ(static_cast<int32_t>(std::count(listed.begin(), listed.end(), '\n')), lines) << "filled once";
}

// The sources in order: the engine's text, then "gamecontrollerdb.txt" (the save area's in place
// of the bundle's), then SDL_GAMECONTROLLERCONFIG; lookup finds the newest first.
TEST_F(GamepadMappings, TheDatabaseFillsFromItsSourcesInOrder) {
    FileAreaTree tree;
    tree.Write("game/gamecontrollerdb.txt", "b001,Bundle one,a:b1,\nb002,Bundle two,a:b2,\n");
    const char* previous = std::getenv("SDL_GAMECONTROLLERCONFIG");
    // The text is copied because the pointer from getenv need not outlive a setenv. After that the
    // pointer serves only to tell an unset variable from an empty one.
    const std::string saved = previous != nullptr ? previous : "";
    AtScopeEnd restore([&] {
        if (previous != nullptr)
            setenv("SDL_GAMECONTROLLERCONFIG", saved.c_str(), 1);
        else
            unsetenv("SDL_GAMECONTROLLERCONFIG");
    });
    setenv("SDL_GAMECONTROLLERCONFIG", "e001,From the environment,a:b5,", 1);
    GamepadMapping_FillDatabase();
    const std::string listed = GamepadMapping_DatabaseText();
    // The nested searches find the end of the third line, the innermost call giving the first
    // newline and each outer one the next. Only the three newest records are compared, as the
    // engine's own follow them. Within one file the later line comes first, so b002 stands before
    // b001.
    EXPECT_EQ(listed.substr(0, listed.find('\n', listed.find('\n', listed.find('\n') + 1) + 1) + 1),
              "e001,From the environment,platform:Linux,a:b5,\n"
              "b002,Bundle two,platform:Linux,a:b2,\n"
              "b001,Bundle one,platform:Linux,a:b1,\n");

    // The reset empties the database and also lets it be filled again, which otherwise happens
    // just once.
    GamepadMappings_Reset();
    unsetenv("SDL_GAMECONTROLLERCONFIG");
    tree.Write("data/Game/gamecontrollerdb.txt", "s001,Saved,a:b3,\n");
    GamepadMapping_FillDatabase();
    EXPECT_NE(GamepadMapping_FindForGUID("s001"), nullptr);
    EXPECT_EQ(GamepadMapping_FindForGUID("b001"), nullptr) << "the save area's file is read in the bundle's place";
    // A file that cannot be found adds no records and reports 0.
    EXPECT_EQ(GamepadMapping_AddFromFile("missing.txt"), 0);
}

// SDL's own corpus is the reference: every mapping SDL has (Debian's SDL keeps its Linux lines)
// parses with ours, and every control pair of the line reads as the source its value spells, with
// its marks.
TEST_F(GamepadMappings, SdlsOwnMappingsParseAsTheyAreWritten) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    // The subsystem is closed at the end of the test, also when an assertion returns early.
    AtScopeEnd quit([] { SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER); });
    const int count = SDL_GameControllerNumMappings();
    ASSERT_GT(count, 0);
    int compared = 0;
    for (int i = 0; i < count; ++i) {
        char* text = SDL_GameControllerMappingForIndex(i);
        ASSERT_NE(text, nullptr);
        // SDL hands over an allocated string. It is copied and freed at once, so a later assertion
        // that returns cannot leak it.
        const std::string line = text;
        SDL_free(text);
        SCOPED_TRACE(line);
        std::unique_ptr<CGamepadMapping> ours = GamepadMapping_Parse(line.c_str());
        ASSERT_NE(ours, nullptr);
        EXPECT_EQ(m_consoles.Take(&ErrorConsole), "");
        std::vector<std::string> fields;
        // Running up to and including the line's length yields a last empty field after a closing
        // comma: "g,n,a:b0," gives "g", "n", "a:b0" and "". The end is held to the length, so the
        // step past it ends the loop.
        for (size_t at = 0; at <= line.size();) {
            const size_t end = std::min(line.find(',', at), line.size());
            fields.push_back(line.substr(at, end - at));
            at = end + 1;
        }
        ASSERT_GE(fields.size(), 2u);
        EXPECT_EQ(ours->guidText, fields[0]);
        EXPECT_EQ(ours->name, fields[1]);
        if (line.find("platform:Linux") != std::string::npos) {
            EXPECT_EQ(ours->platform, 6);
        }
        // A later pair for a control overwrites an earlier one.
        std::vector<std::string> last(GAMEPAD_CONTROLS);
        std::vector<bool> named(GAMEPAD_CONTROLS, false);
        for (size_t f = 2; f < fields.size(); ++f) {
            const size_t colon = fields[f].find(':');
            if (colon == std::string::npos) continue;
            for (int32_t c = 0; c < GAMEPAD_CONTROLS; ++c) {
                // The name must match in full, so a half such as "+leftx" and fields such as
                // "platform" belong to no control and are left out.
                if (fields[f].substr(0, colon) != GamepadControl_Name(c)) continue;
                last[static_cast<size_t>(c)] = fields[f].substr(colon + 1);
                named[static_cast<size_t>(c)] = true;
            }
        }
        for (int32_t c = 0; c < GAMEPAD_CONTROLS; ++c) {
            if (!named[static_cast<size_t>(c)]) continue;
            const std::string& value = last[static_cast<size_t>(c)];
            // The source is rebuilt from the record and compared with the spelling in the line, so
            // a value of "a3~" must give axis 3 with the inversion mark. An empty value must leave
            // no source.
            EXPECT_EQ(SourceText(ours->controls[c]), value.empty() ? "none" : value) << GamepadControl_Name(c);
            ++compared;
        }
    }
    // The loop skips controls that a line does not name, so this bound makes sure that the test
    // really compared something: over ten controls for each mapping on average.
    EXPECT_GT(compared, count * 10) << "most controls of most mappings were compared";
}

// SDL's own reading of its corpus is the oracle of ours: each line, its GUID replaced by a virtual
// joystick's, is added to SDL, and every control SDL binds for that joystick is bound to the raw
// source ours reads (a button, an axis, or a hat with its mask; none where ours has none).
// Controls a line names twice, or by a half ("+leftx"), are left out: SDL binds the first of them
// and we keep the last.
TEST_F(GamepadMappings, SdlBindsEachControlToTheSourceOursReads) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    AtScopeEnd quit([] { SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER); });
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_UNKNOWN;
    desc.naxes = 32;
    desc.nbuttons = 64;
    desc.nhats = 4;
    desc.vendor_id = 0x1234;
    desc.product_id = 0x5678;
    desc.name = "binds oracle";
    const int device = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(device, 0) << SDL_GetError();
    // Guards run in reverse order of declaration, so the joystick is detached before the subsystem
    // closes.
    AtScopeEnd detach([device] { SDL_JoystickDetachVirtual(device); });
    char guid[64];
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(device), guid, sizeof guid);

    const int count = SDL_GameControllerNumMappings();
    ASSERT_GT(count, 0);
    // The lines are copied out first, because the loop below adds mappings to SDL and so changes
    // the list that the indexes refer to.
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        char* text = SDL_GameControllerMappingForIndex(i);
        ASSERT_NE(text, nullptr);
        lines.emplace_back(text);
        SDL_free(text);
    }
    int compared = 0, bound = 0;
    for (const std::string& original : lines) {
        // Everything from the first comma on is kept, so "abcd,Pad,a:b0," becomes the virtual
        // joystick's GUID followed by ",Pad,a:b0,".
        const std::string line = guid + original.substr(original.find(','));
        SCOPED_TRACE(line);
        std::unique_ptr<CGamepadMapping> ours = GamepadMapping_Parse(line.c_str());
        ASSERT_NE(ours, nullptr);
        // SDL answers 1 for a new mapping and 0 for a replaced one, and only -1 is an error. All
        // lines carry the same GUID, so later ones replace the one before.
        ASSERT_GE(SDL_GameControllerAddMapping(line.c_str()), 0) << SDL_GetError();
        SDL_GameController* pad = SDL_GameControllerOpen(device);
        ASSERT_NE(pad, nullptr) << SDL_GetError();
        // Closing at the end of each round matters: SDL returns the same object for a controller
        // that is still open, and the next round needs one opened with its own line.
        AtScopeEnd close([pad] { SDL_GameControllerClose(pad); });
        char* inForce = SDL_GameControllerMapping(pad);
        ASSERT_NE(inForce, nullptr);
        const std::string inForceText = inForce;
        // SDL's text must begin with the joystick's GUID and the name from this line. Otherwise
        // the binds below would belong to some other mapping and the comparison would mean
        // nothing.
        const bool ourLine = inForceText.rfind(std::string(guid) + "," + ours->name + ",", 0) == 0;
        SDL_free(inForce);
        ASSERT_TRUE(ourLine) << "SDL reads the line added for the joystick: " << inForceText;
        for (int32_t c = 0; c < GAMEPAD_CONTROLS; ++c) {
            const std::string name = GamepadControl_Name(c);
            int plain = 0, halves = 0;
            // The comma in front and the colon behind make the match exact, so that looking for
            // "x" does not count "leftx:".
            for (size_t at = line.find(',' + name + ':'); at != std::string::npos; at = line.find(',' + name + ':', at + 1)) ++plain;
            for (const char* sign : {",+", ",-"})
                if (line.find(sign + name + ':') != std::string::npos) ++halves;
            if (plain != 1 || halves != 0) continue;
            SDL_GameControllerButtonBind bind{};
            // SDL keeps buttons and axes in separate lists, so the name is tried as a button first
            // and then as an axis. A name that is in neither fails the test.
            const SDL_GameControllerButton button = SDL_GameControllerGetButtonFromString(name.c_str());
            if (button != SDL_CONTROLLER_BUTTON_INVALID) {
                bind = SDL_GameControllerGetBindForButton(pad, button);
            } else {
                const SDL_GameControllerAxis axis = SDL_GameControllerGetAxisFromString(name.c_str());
                ASSERT_NE(axis, SDL_CONTROLLER_AXIS_INVALID) << name;
                bind = SDL_GameControllerGetBindForAxis(pad, axis);
            }
            const GamepadControlSource& source = ours->controls[c];
            switch (bind.bindType) {
            case SDL_CONTROLLER_BINDTYPE_BUTTON:
                EXPECT_EQ(source.kind, GAMEPAD_SOURCE_BUTTON) << name;
                EXPECT_EQ(source.index, bind.value.button) << name;
                break;
            case SDL_CONTROLLER_BINDTYPE_AXIS:
                EXPECT_EQ(source.kind, GAMEPAD_SOURCE_AXIS) << name;
                EXPECT_EQ(source.index, bind.value.axis) << name;
                break;
            case SDL_CONTROLLER_BINDTYPE_HAT:
                EXPECT_EQ(source.kind, GAMEPAD_SOURCE_HAT) << name;
                EXPECT_EQ(source.index, bind.value.hat.hat) << name;
                EXPECT_EQ(source.mask, bind.value.hat.hat_mask) << name;
                break;
            default:
                // Where SDL binds nothing, our record must have no source either.
                EXPECT_EQ(source.kind, GAMEPAD_SOURCE_NONE) << name;
                break;
            }
            // Controls that SDL leaves unbound count as compared but not as bound, so the check
            // after the loop cannot be met by empty binds alone.
            bound += bind.bindType != SDL_CONTROLLER_BINDTYPE_NONE ? 1 : 0;
            ++compared;
        }
    }
    EXPECT_GT(bound, count * 10) << "most controls of most mappings are bound in SDL";
    EXPECT_GE(compared, bound);
}

} // namespace
