/*
 * Checks the general script built-ins (digests, base64, analytics, cloud saves, the pause event,
 * orientation, release mode and the inert names) by calling them by name through the function
 * table. The fixture rebuilds that table for each test and installs platform hooks that append a
 * line to a list, so a test can compare both the described answer and what reached the platform.
 * The hooks find the running fixture's list through a global pointer, which is set between SetUp
 * and TearDown. Digests are held against published vectors, against coreutils and against the
 * digest code fed directly with bytes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "data/ds/containers/ds_map.h"
#include "data/ds/ds_pools.h"
#include "data/ds/ds_state.h"
#include "data/ds/register_ds_functions.h"
#include "foundation/text/md5.h"
#include "foundation/text/sha1.h"
#include "objects/events/async_requests.h"
#include "script/builtins/builtin_functions.h"
#include "script/builtins/builtins_internal.h"
#include "script/script_fixture.h"
#include "support/call_builtin.h"
#include "support/console_capture.h"
#include "support/external_tools.h"
#include "support/file_area_tree.h"
#include "support/saved_floor_hooks.h"
#include "support/scope_end.h"
#include "support/vm_fixture.h"
#include "system/builtins_inert.h"
#include "system/general_state.h"
#include "system/os/cloud_saves.h"
#include "system/os/text_digests.h"
#include "system/pause_event.h"
#include "system/platform_hooks.h"
#include "system/system_hooks.h"
#include "system/system_registrars.h"

namespace {

// What reached the platform hooks during one test.
struct HookCalls {
    // One text for each hook call, in order of arrival. Tests compare the whole list, so a call
    // too many or out of order fails as well as a missing one.
    std::vector<std::string> calls;
};
// The hook lambdas capture nothing, so this pointer is how they reach the running test's list.
// Seen follows it without a null check: hooks may run only while a fixture has it set.
HookCalls* g_seen = nullptr;

void Seen(const std::string& call) { g_seen->calls.push_back(call); }

// Begins with the empty hook set, so a hook not assigned here stays as PlatformHooks_Empty leaves
// it. A test that needs a further one assigns it to m_hooks itself.
PlatformHooks RecordingHooks() {
    PlatformHooks hooks = PlatformHooks_Empty();
    hooks.frameStart = [] { Seen("frame start"); };
    hooks.setOrientations = [](bool l, bool p, bool lf, bool pf) {
        // A bool goes through std::to_string as 0 or 1, so the four flags read as four digits: the
        // first and third set give "orientations 1010".
        Seen("orientations " + std::to_string(l) + std::to_string(p) + std::to_string(lf) + std::to_string(pf));
    };
    hooks.powerSave = [](bool enable) { Seen("power save " + std::to_string(enable)); };
    hooks.analyticsEvent = [](const char* name) { Seen(std::string("event ") + name); };
    hooks.analyticsEventExt = [](const char* name, int32_t count, const AnalyticsPair* pairs) {
        std::string call = std::string("event ext ") + name;
        // std::to_string writes a floating value with six decimals, which is why the expected text
        // for 12 is "points=12.000000".
        for (int32_t i = 0; i < count; ++i) call += " " + std::string(pairs[i].key) + "=" + std::to_string(pairs[i].value);
        Seen(call);
    };
    hooks.cloudSave = [](const char* text, const char* description, AsyncProcessCallback callback) {
        // The callback is compared by address, so the suffix " (result)" shows that the built-in
        // handed over Cloud_AsyncResult. With a different callback the suffix is left out and the
        // comparison in the test fails.
        Seen(std::string("cloud save ") + text + " / " + description + (callback == Cloud_AsyncResult ? " (result)" : ""));
    };
    hooks.cloudSynchronise = [](AsyncProcessCallback) { Seen("cloud synchronise"); };
    hooks.leaveRating = [](const char* a, const char* b, const char* c, const char* d) -> int32_t {
        // The four texts are joined with nothing between them, so "abcd" also proves their order.
        Seen(std::string("rating ") + a + b + c + d);
        return 0;
    };
    return hooks;
}

// The general and inert families registered into an empty table, as the header scan does, with
// hooks that note what reaches the platform.
class GeneralBuiltins : public ::testing::Test {
protected:
    void SetUp() override {
        // The function table is shared by the whole process and the tests rely on record indexes,
        // so it is emptied before the two families go in.
        Function_FreeTable();
        RegisterCorvelFunctions();
        RegisterUWPStubs();
        g_seen = &m_seen;
        m_hooks = RecordingHooks();
        // The hooks are installed by address. m_hooks must therefore stay alive until TearDown
        // takes them out, and a hook assigned to m_hooks after this point still takes effect, as
        // the start-up test relies on.
        PlatformHooks_Install(&m_hooks);
        GeneralState_Reset();
    }
    void TearDown() override {
        // The hooks come out before g_seen becomes null. In the other order, a hook call made
        // during the clean-up below would follow a null pointer in Seen.
        PlatformHooks_Install(nullptr);
        g_seen = nullptr;
        GeneralState_Reset();
        Function_FreeTable();
    }

    // Calls the built-in and returns its answer as Describe words it. The text is made before the
    // result is released, since it is read from the value. String arguments are released here too,
    // so a caller makes a new one for each call.
    std::string Call(const char* name, std::vector<RValue> arguments = {}) {
        RValue result = CallBuiltin(name, arguments);
        std::string described = Describe(result);
        RValue_SetUndefined(&result);
        for (RValue& argument : arguments) RValue_SetUndefined(&argument);
        return described;
    }
    // The arguments are released here, since a raised error leaves the call early.
    std::string Raised(const char* name, std::vector<RValue> arguments = {}) {
        // A raised error leaves the lambda before the result's release, which is then not needed
        // as there is no result. When the call does return, the result is released inside the
        // lambda.
        const std::string message = RaisedMessage([&] {
            RValue result = CallBuiltin(name, arguments);
            RValue_SetUndefined(&result);
        });
        for (RValue& argument : arguments) RValue_SetUndefined(&argument);
        return message;
    }

    HookCalls m_seen;
    PlatformHooks m_hooks;
    ConsoleCapture m_consoles;
};

// The family's own names follow the script runtime's internal entries; every inert name answers
// its fixed value and reaches nothing.
TEST_F(GeneralBuiltins, TheFamilyFollowsTheInternalEntriesAndItsInertNamesAnswerTheirValues) {
    // The internal entries are registered alone first, to learn how many there are. Indexes start
    // at 0, so with 27 of them the general family's first record is the one at index 27.
    Function_FreeTable();
    RegisterInternalFunctions();
    const int32_t internal = Function_GetCount();
    EXPECT_EQ(internal, 27);
    // Emptied again because RegisterCorvelFunctions is expected to put the internal entries in by
    // itself. The count taken after it is likewise the index of the first UWP record.
    Function_FreeTable();
    RegisterCorvelFunctions();
    const int32_t general = Function_GetCount();
    EXPECT_EQ(Function_GetRecord(internal)->name, std::string("Corvel_AddVirtualKey"));
    RegisterUWPStubs();
    EXPECT_EQ(Function_GetRecord(general)->name, std::string("win8_livetile_tile_notification"));
    EXPECT_EQ(Function_GetCount() - general, 54);

    // Records are sorted by the address of their routine and not by name. Three of the routines
    // answer "number 0", so the answer alone could not tell them apart, and a name moved from one
    // inert routine to another changes two counts.
    struct Tally {
        BuiltinFn routine;
        const char* answer;
        int32_t expected;
        int32_t found = 0;
    } tallies[] = {{Inert_MinusOne, "number -1", 361}, {Inert_Zero, "number 0", 64}, {Inert_Windows8, "number 0", 33},
                   {Inert_UWP, "number 0", 21}};
    // Starts past the internal entries. Records whose routine is not one of the four inert ones
    // are passed over without being called.
    for (int32_t i = internal; i < Function_GetCount(); ++i) {
        const BuiltinFunction* record = Function_GetRecord(i);
        for (Tally& tally : tallies) {
            if (record->routine != tally.routine) continue;
            ++tally.found;
            // The same number and string go to each inert name, whatever it would take on its own
            // platform, so the answer must not depend on the arguments.
            EXPECT_EQ(Call(record->name, {Number(3), String("x")}), tally.answer) << record->name;
        }
    }
    // Inert_Zero also serves extension_stubfunc_real, os_check_permission, os_request_permission,
    // Corvel_GetSessionKey, the tilt and keypad names, Corvel_GetPlatform and Corvel_GetCPUDetails
    // besides the 50 names of other platforms; Inert_MinusOne also Corvel_GetDevice.
    for (const Tally& tally : tallies) EXPECT_EQ(tally.found, tally.expected) << tally.answer;
    EXPECT_TRUE(m_seen.calls.empty());
    // Taken once, after the calls above, so it holds the lines of the whole loop. The Windows 8
    // and UWP routines print one line a call, so the line counts must equal their tallies of 33
    // and 21.
    const std::string printed = m_consoles.Take();
    size_t windows8 = 0;
    size_t uwp = 0;
    // The increment moves one character past the start of the last match, so the same line is not
    // found twice. The search ends when find returns npos.
    for (size_t at = 0; (at = printed.find("Windows8 functionality not supported\n", at)) != std::string::npos; ++at) ++windows8;
    for (size_t at = 0; (at = printed.find("Windows UWP functionality not supported\n", at)) != std::string::npos; ++at) ++uwp;
    EXPECT_EQ(windows8, 33u) << "one line a call";
    EXPECT_EQ(uwp, 21u);

    // psn_account_id_for_pad stands twice; the first record answers.
    int32_t index = -1;
    // The registered name has a space in it and is found under exactly that spelling.
    ASSERT_TRUE(Function_Find("switch_controller_get_default joycon_assignment", &index));
    EXPECT_EQ(Call("psn_account_id_for_pad"), "number -1");
}

TEST_F(GeneralBuiltins, PlainAnswersAndNamesThatWaitForTheirSubsystems) {
    EXPECT_EQ(Call("code_is_compiled"), "number 0");
    EXPECT_EQ(Call("extension_stubfunc_real", {Number(1)}), "number 0");
    // Describe puts the kind before the contents, so "string " with nothing after it is an empty
    // string and not undefined.
    EXPECT_EQ(Call("extension_stubfunc_string", {Number(1)}), "string ");
    EXPECT_EQ(Call("os_check_permission", {String("camera")}), "number 0");
    EXPECT_EQ(Call("Corvel_GetSessionKey"), "number 0");
    EXPECT_EQ(Call("os_set_orientation_lock", {Number(1), Number(0)}), "number 0");
    // The surface's place in the window is an array (its values: tests/system/window/view_conversions_test.cpp).
    RValue position = CallBuiltin("application_get_position", {});
    EXPECT_EQ(RValue_Kind(&position), KIND_ARRAY);
    // This result did not go through the fixture's Call, so the test has to release the array
    // itself.
    RValue_SetUndefined(&position);
    // The video rows reach the player through the audio subsystem's operations; without them
    // installed they wait as well.
    SavedFloorHooks hooks;
    // A null table takes the video operations out, so the four names below must raise their
    // message. video_get_format needs no operations and still answers 0.
    SystemHooks_SetVideo(nullptr);
    EXPECT_EQ(Raised("video_open", {String("clip.mp4")}), "video_open is not available yet");
    for (const char* waiting : {"video_draw", "video_get_status", "video_close"})
        EXPECT_EQ(Raised(waiting), std::string(waiting) + " is not available yet");
    EXPECT_EQ(Call("video_get_format"), "number 0");
}

// RFC 1321 and FIPS 180 vectors over the text's UTF-8 bytes.
TEST_F(GeneralBuiltins, TextDigestsMatchThePublishedVectors) {
    struct Case {
        const char* name;
        const char* text;
        const char* digest;
    };
    // The last text is 56 bytes long. With the padding byte and the 8-byte length it comes to 65,
    // more than one 64-byte block, so this case also runs the padding that spills into a second
    // block.
    const Case cases[] = {
        {"md5_string_utf8", "", "d41d8cd98f00b204e9800998ecf8427e"},
        {"md5_string_utf8", "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"md5_string_utf8", "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"sha1_string_utf8", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"sha1_string_utf8", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    };
    for (const Case& c : cases) EXPECT_EQ(Call(c.name, {String(c.text)}), std::string("string ") + c.digest) << c.text;
}

// Against coreutils: the texts written to files and hashed by md5sum and sha1sum.
TEST_F(GeneralBuiltins, TextDigestsMatchCoreutils) {
    ScratchDir folder;
    // The second text mixes UTF-8 sequences of two, three and four bytes, which must be hashed as
    // the bytes they are. The third is 300 bytes, four full 64-byte blocks and 44 bytes over.
    const std::string texts[] = {"Hello, world", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", std::string(300, 'z')};
    for (size_t i = 0; i < std::size(texts); ++i) {
        const std::string file = folder.Write("text" + std::to_string(i), texts[i]);
        // Both tools print the digest first and the file's name after it, so the digest is cut off
        // the front: 32 hex digits for MD5 here and 40 for SHA-1 below.
        EXPECT_EQ(Call("md5_string_utf8", {String(texts[i].c_str())}), "string " + RunTool("md5sum '" + file + "'").substr(0, 32));
        EXPECT_EQ(Call("sha1_string_utf8", {String(texts[i].c_str())}),
                  "string " + RunTool("sha1sum '" + file + "'").substr(0, 40));
    }
}

// Hashes raw bytes with the digest code directly, so that a test can state the exact bytes a
// built-in should have hashed, zero bytes included.
std::string Md5Of(const std::vector<uint8_t>& bytes) {
    Md5Context context;
    Md5_Init(&context);
    // An empty vector's data() may be null, so the update is left out. Initialising and finishing
    // alone give the digest of no bytes.
    if (!bytes.empty()) Md5_Update(&context, bytes.data(), bytes.size());
    Md5_Final(&context);
    // Sixteen bytes at two digits each and the final zero make 33. Each snprintf writes its two
    // digits and a zero, which the next one overwrites.
    char text[33];
    for (int i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02x", context.digest[i]);
    return text;
}

std::string Sha1Of(const std::vector<uint8_t>& bytes) {
    Sha1Context context;
    Sha1_Reset(&context);
    if (!bytes.empty()) Sha1_Input(&context, bytes.data(), bytes.size());
    Sha1_Result(&context);
    char text[41];
    // SHA-1 leaves five 32-bit words. Printing each as eight digits, highest first, gives the
    // usual byte order whatever the machine's own: 5 times 8 and the final zero make 41.
    for (int i = 0; i < 5; ++i) std::snprintf(text + 8 * i, 9, "%08x", context.intermediateHash[i]);
    return text;
}

// Two bytes a unit, low byte first; a code point above 0xFFFF gives its low 16 bits, then the rest.
TEST_F(GeneralBuiltins, UnicodeDigestsHashSixteenBitUnitsOfTheCodePoints) {
    struct Case {
        const char* text;
        std::vector<uint8_t> units;
    };
    // U+20AC becomes AC 20. U+1F600 has the low half F600, written 00 F6, and the rest 0001,
    // written 01 00. UTF-16 would give the surrogates D83D DE00 instead, so a standard UTF-16
    // conversion does not produce these digests.
    const Case cases[] = {
        {"abc", {0x61, 0x00, 0x62, 0x00, 0x63, 0x00}},
        {"\xC3\xA9", {0xE9, 0x00}},
        {"\xE2\x82\xAC", {0xAC, 0x20}},
        {"\xF0\x9F\x98\x80", {0x00, 0xF6, 0x01, 0x00}},
        {"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Call("md5_string_unicode", {String(c.text)}), "string " + Md5Of(c.units)) << c.text;
        EXPECT_EQ(Call("sha1_string_unicode", {String(c.text)}), "string " + Sha1Of(c.units)) << c.text;
    }
}

TEST_F(GeneralBuiltins, FileDigestsPreferTheSaveArea) {
    FileAreaTree tree;
    // both.txt exists in the save area and in the bundle with different contents, so the digest
    // tells which one was read: that of "abc" means the save area. bundled.txt stands only in the
    // bundle and shows the fall back, and a file in neither place gives an empty string, not an
    // error.
    tree.Write("data/Game/both.txt", "abc");
    tree.Write("game/both.txt", "message digest");
    tree.Write("game/bundled.txt", "message digest");
    EXPECT_EQ(Call("md5_file", {String("both.txt")}), "string 900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Call("sha1_file", {String("both.txt")}), "string a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(Call("md5_file", {String("bundled.txt")}), "string f96b697d7cb7938d525a2f31aaf161d0");
    EXPECT_EQ(Call("md5_file", {String("missing.txt")}), "string ");
    EXPECT_EQ(Call("sha1_file", {String("missing.txt")}), "string ");
    // A file longer than one read piece.
    std::string large(5000, 'q');
    tree.Write("data/Game/large.bin", large);
    // The same 5000 bytes are hashed from the file and from memory, so a piece lost or read twice
    // where two reads meet would make the digests differ.
    EXPECT_EQ(Digest_File(DigestKind::Md5, "large.bin"), Digest_TextUtf8(DigestKind::Md5, large.c_str()));
}

TEST_F(GeneralBuiltins, Base64EncodesTextAndDecodesUpToTheFirstZeroByte) {
    // "YQBi" decodes to the bytes 61 00 62, and the answer ends at the zero, leaving "a". The
    // texts of one, six and two bytes encode with two, no and one padding signs.
    const struct {
        const char* name;
        const char* in;
        const char* out;
    } cases[] = {
        {"base64_encode", "", ""},
        {"base64_encode", "f", "Zg=="},
        {"base64_encode", "foobar", "Zm9vYmFy"},
        {"base64_encode", "\xC3\xA9", "w6k="},
        {"base64_decode", "Zm9vYg==", "foob"},
        {"base64_decode", "YQBi", "a"},
        {"base64_decode", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Call(c.name, {String(c.in)}), std::string("string ") + c.out) << c.in;
}

TEST_F(GeneralBuiltins, AnalyticsEventsReachTheirHookOrReportAMalformedPair) {
    Call("analytics_event", {String("start")});
    // One value after the name makes no pair, so the event goes to the plain hook and the value is
    // dropped.
    Call("analytics_event_ext", {String("plain"), String("lone")});
    // Four values after the name make two pairs, passed to the extended hook in the order given.
    Call("analytics_event_ext", {String("scored"), String("points"), Number(12), String("level"), Number(3)});
    EXPECT_EQ(m_seen.calls, (std::vector<std::string>{"event start", "event plain",
                                                       "event ext scored points=12.000000 level=3.000000"}));
    // Emptied so that the last check speaks only of the malformed calls below: the first has a
    // number as its key, the second a string as its value.
    m_seen.calls.clear();
    const std::string malformed = "malformed analytics parameter must be string, number pair";
    EXPECT_EQ(Raised("analytics_event_ext", {String("e"), Number(1), Number(2)}), malformed);
    EXPECT_EQ(Raised("analytics_event_ext", {String("e"), String("k"), String("v")}), malformed);
    EXPECT_TRUE(m_seen.calls.empty()) << "no hook runs after a malformed pair";
}

// The answer is the id the next request will take; nothing is queued on this platform.
TEST_F(GeneralBuiltins, CloudSavesCheckTheirArgumentsAndAnswerTheNextRequestId) {
    FileAreaTree tree;
    tree.Write("game/save.txt", "progress");
    // The three calls must give this same id. A call that queued a request would use the id up,
    // and the next answer would differ.
    const std::string next = "number " + std::to_string(AsyncRequests_NextId());
    // A number is accepted as the text to save and arrives as "5". As the description it is
    // refused, which the "Illegal argument type" check below shows.
    EXPECT_EQ(Call("cloud_string_save", {Number(5), String("numbers")}), next);
    // The hook gets the file's contents, "progress", and not its name.
    EXPECT_EQ(Call("cloud_file_save", {String("save.txt"), String("slot 1")}), next);
    EXPECT_EQ(Call("cloud_synchronise"), next);
    EXPECT_EQ(m_seen.calls, (std::vector<std::string>{"cloud save 5 / numbers (result)",
                                                       "cloud save progress / slot 1 (result)", "cloud synchronise"}));
    EXPECT_EQ(AsyncRequests_Count(), 0);

    // Drops what was printed so far, so the next Take holds just the line for the file that cannot
    // be opened. That case answers 0 and prints, where a wrong type or count raises an error.
    m_consoles.Take();
    EXPECT_EQ(Call("cloud_file_save", {String("absent.txt"), String("d")}), "number 0");
    EXPECT_EQ(m_consoles.Take(), "ERROR!!! :: Failed to open file: absent.txt\n");
    EXPECT_EQ(Raised("cloud_string_save", {Number(1), Number(2)}), "Illegal argument type");
    EXPECT_EQ(Raised("cloud_string_save", {String("only")}), "Illegal argument count");
    EXPECT_EQ(Raised("cloud_file_save", {String("a"), String("b"), String("c")}), "Illegal argument count");
}

// Looks the key up with a temporary string value, which is released at once. The entry belongs to
// the map, so it can still be described afterwards. "missing" keeps an absent key apart from one
// holding undefined.
std::string MapText(const CDS_Map* map, const char* key) {
    RValue name = String(key);
    const DsMapEntry* entry = map->Find(&name);
    RValue_SetUndefined(&name);
    return entry != nullptr ? Describe(entry->value) : "missing";
}

// A cloud back end's finished request: the received count splits the buffer into description and
// result, and counts outside the buffer are held to it.
TEST_F(GeneralBuiltins, TheCloudResultMapSplitsTheBufferAtTheReceivedCount) {
    struct Case {
        int32_t status;
        int32_t received;
        const char* error;
        const char* result;
        const char* description;
    };
    // The buffer holds "desc-data". A count of 4 gives "desc" and leaves "-data", which is the
    // result for status 0 and the error text for status -1; status 200 reports neither. A count of
    // 9 leaves nothing over, so the result is the number 0. 50 is held to 9, and -3 to 0, which
    // leaves the description empty.
    const Case cases[] = {
        {0, 4, "number 0", "string -data", "string desc"},
        {-1, 4, "string -data", "number 0", "number 0"},
        {200, 4, "number 0", "number 0", "string desc"},
        {0, 9, "number 0", "number 0", "string desc-data"},
        {0, 50, "number 0", "number 0", "string desc-data"},
        {0, -3, "number 0", "string desc-data", "string "},
    };
    for (const Case& c : cases) {
        // The record is not deleted here. The request list is cleared at the end of the pass,
        // after the last check that reads the record's id.
        auto* record = new HTTP_REQ_CONTEXT(nullptr, 9, nullptr, nullptr, nullptr, false);
        std::memcpy(record->resultBuffer, "desc-data", 9);
        record->httpStatus = c.status;
        record->bytesReceived = c.received;
        // Cloud_AsyncResult makes the map and writes its id here. The map is then the test's to
        // destroy.
        int32_t map = -1;
        EXPECT_EQ(Cloud_AsyncResult(record, nullptr, &map), 67);
        const CDS_Map* found = DS_GetMap(map);
        ASSERT_NE(found, nullptr);
        SCOPED_TRACE(std::to_string(c.status) + " " + std::to_string(c.received));
        EXPECT_EQ(MapText(found, "id"), "number " + std::to_string(record->id));
        EXPECT_EQ(MapText(found, "status"), "number " + std::to_string(c.status));
        EXPECT_EQ(MapText(found, "errorString"), c.error);
        EXPECT_EQ(MapText(found, "resultString"), c.result);
        EXPECT_EQ(MapText(found, "description"), c.description);
        DS_DestroyMap(map);
        AsyncRequests_Clear();
    }
}

TEST_F(GeneralBuiltins, ThePauseEventMarksTheOneFrameAfterARequest) {
    m_consoles.Take();
    EXPECT_EQ(Call("os_is_paused"), "number 0");
    // The request is just noted. The next UpdatePauseEvent turns it into a paused frame and the
    // one after that ends it, so a script sees the pause for one frame however soon it was asked.
    RequestPauseEvent();
    EXPECT_EQ(Call("os_is_paused"), "number 0") << "not before the frame's update";
    UpdatePauseEvent();
    EXPECT_EQ(Call("os_is_paused"), "number 1");
    EXPECT_EQ(m_consoles.Take(), "Pause event has been registered for this frame\n");
    UpdatePauseEvent();
    EXPECT_EQ(Call("os_is_paused"), "number 0");
    EXPECT_EQ(m_consoles.Take(), "Pause event has been unregistered\n");
    // With no request and no pause to end, the update prints nothing: the console lines mark
    // changes.
    UpdatePauseEvent();
    EXPECT_EQ(m_consoles.Take(), "");
    // Three updates, three notes: each update tells the platform that a frame starts, whether or
    // not the pause changed.
    EXPECT_EQ(m_seen.calls, (std::vector<std::string>{"frame start", "frame start", "frame start"}));
}

TEST_F(GeneralBuiltins, AStartingPassStartsThePlatformWithPowerSavingOff) {
    // Assigned after SetUp installed the hooks, which works because the installed address is that
    // of m_hooks.
    m_hooks.startup = [] { Seen("startup"); };
    m_hooks.shutdown = [] { Seen("shutdown"); };
    // Left pending on purpose, with no update to use it up, so the last check can show that it
    // does not survive the pass.
    RequestPauseEvent();
    General_Startup();
    General_Shutdown();
    EXPECT_EQ(m_seen.calls, (std::vector<std::string>{"startup", "power save 0", "shutdown"}));
    EXPECT_FALSE(General().pauseRequested) << "the record starts afresh";
}

TEST_F(GeneralBuiltins, DeviceOptionsReachThePlatform) {
    Orientation_SetOptions({.landscape = true, .portrait = false, .landscapeFlipped = true, .portraitFlipped = false});
    // Drops whatever setting the options told the platform, so the list begins with the first
    // lock.
    m_seen.calls.clear();
    // Locking reports a single orientation, 1000. Unlocking reports the options set above again,
    // 1010, both landscape ways.
    EXPECT_EQ(Call("os_lock_orientation", {Number(1)}), "number 0");
    EXPECT_EQ(Call("os_lock_orientation", {Number(0)}), "number 0");
    Call("os_powersave_enable", {Number(1)});
    Call("shop_leave_rating", {String("a"), String("b"), String("c"), String("d")});
    EXPECT_EQ(m_seen.calls, (std::vector<std::string>{"orientations 1000", "orientations 1010", "power save 1",
                                                       "rating abcd"}));
}

// The routine now stored under the name. A name that is not found fails the test through EXPECT,
// since ASSERT cannot be used in a function that returns a value, and a null record gives a null
// routine.
BuiltinFn RoutineOf(const char* name) {
    int32_t index = -1;
    EXPECT_TRUE(Function_Find(name, &index)) << name;
    const BuiltinFunction* record = Function_GetRecord(index);
    return record != nullptr ? record->routine : nullptr;
}

// Release mode drops the grid's range checks, and leaving it brings them back.
TEST_F(GeneralBuiltins, ReleaseModeSwitchesTheRuntimeChecks) {
    RegisterDataStructureFunctions();
    // The flag is global and TearDown does not touch it, so it is put back even if an error leaves
    // the test early. Otherwise later tests would run without the checks.
    AtScopeEnd checksBack([] { g_DsState.runtimeChecks = true; });
    // Remembered to compare with later: the mode changes which routine stands under the name, so
    // the switch shows in the table as well as in the flag.
    const BuiltinFn validating = RoutineOf("ds_grid_set");
    RValue grid = CallBuiltin("ds_grid_create", {Number(2), Number(2)});
    m_consoles.Clear();
    Call("vtl_release_mode", {Number(1)});
    EXPECT_FALSE(g_DsState.runtimeChecks);
    EXPECT_NE(RoutineOf("ds_grid_set"), validating);
    // Cell 7, 7 lies outside the 2 by 2 grid. The same write is made in both modes, so the routine
    // in use is the one difference between silence and a report.
    Call("ds_grid_set", {grid, Number(7), Number(7), Number(1)});
    EXPECT_EQ(m_consoles.Error() + m_consoles.Output(), "") << "an out-of-range write goes unreported";
    Call("vtl_release_mode", {Number(0)});
    EXPECT_TRUE(g_DsState.runtimeChecks);
    EXPECT_EQ(RoutineOf("ds_grid_set"), validating);
    Call("ds_grid_set", {grid, Number(7), Number(7), Number(1)});
    EXPECT_NE(m_consoles.Error() + m_consoles.Output(), "") << "the validating form reports it";
    Call("ds_grid_destroy", {grid});
}

} // namespace
