/*
 * Builds packages from source text and compares the resulting bytes, chunk layout, loaded state or
 * error message with expected values. The usual path is BuildFromSource or BuildFromFile, then a
 * check of Ok(), then either a direct look at bytes and layout or a PackageFixture that takes the
 * bytes and loads them. Loading fills globals such as g_Package, g_PackageImage and g_GameHeader,
 * and Entry reads through these, so it has to follow a successful Load or Scan while the fixture
 * is still alive. The KestlePack tests run the command-line tool as a child process and compare
 * the files it writes with a build made in this process.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/package/gen8_header.h"
#include "packbuilder/source.h"
#include "script/calls/scripts.h"
#include "script/package/package_bytes.h"
#include "script/package/package_data.h"
#include "script/package/package_image.h"
#include "script/package/string_table.h"
#include "script/vm/bytecode/instruction.h"
#include "support/package_fixture.h"
#include "support/temp_directory.h"
#include "support/vm_fixture.h"

// POSIX leaves this declaration to the program. RunPack passes it on so that the child gets the
// same environment as the test.
extern char** environ;

namespace {

using packbuilder::BuildFromSource;
using packbuilder::BuildResult;

// The fields of a code entry of the newer layout, as the package holds them.
struct EntryView {
    const char* name;
    // In bytes, so a lone exit gives 4. A nested function reports its owner's whole length, not
    // the part from its own start.
    uint32_t length;
    uint16_t locals;
    // The argument count in the low 13 bits with the entry's flags in the three bits above, kept
    // as the raw word so that a test can check both at once.
    uint16_t argumentWord;
    const uint8_t* bytecode;
    // A byte offset into bytecode, 0 for an entry that owns its code and the label's position for
    // one that shares it.
    uint32_t start;
};

// Follows the package's table of 4-byte offsets to the entry and resolves its pointers. The index
// is not checked, so callers compare codeCount first or build a source with a known entry. Only
// the newer layout has the fields from byte 8 on.
EntryView Entry(uint32_t index) {
    const uint8_t* e = g_PackageImage.base + Package_ReadU32(g_Package.codeOffsets + 4 * index);
    // The bytecode offset counts from its own field at byte 12, not from the image base. It is
    // signed because the code may lie before the entry: with the entry at 1000 and a value of
    // -212, the code is at 1000 + 12 - 212 = 800. Left unsigned, it would point almost 4 GiB
    // ahead.
    int32_t relative = static_cast<int32_t>(Package_ReadU32(e + 12));
    return EntryView{reinterpret_cast<const char*>(g_PackageImage.base + Package_ReadU32(e)),
                     Package_ReadU32(e + 4), Package_ReadU16(e + 8), Package_ReadU16(e + 10), e + 12 + relative,
                     Package_ReadU32(e + 16)};
}

TEST(PackageSource, NestedFunctionsShareTheirOwnersBytecode) {
    // One registration serves both the build and the load here, as no other package is torn down
    // between them.
    RegisterFixtureBuiltins();
    BuildResult built = packbuilder::BuildFromFile(SourcePath("tests/packages/hello.kpk"));
    ASSERT_TRUE(built.Ok()) << built.error;
    PackageFixture fixture(built.bytes);
    ASSERT_TRUE(fixture.Load()) << fixture.Consoles().Error() << fixture.Consoles().Output();
    EXPECT_EQ(g_GameHeader.gameName, "Hello");
    EXPECT_EQ(g_GameHeader.gameSpeed, 30.0);
    // Stops the test here if an entry is missing, since Entry(1) below would read past the offset
    // table.
    ASSERT_EQ(g_Package.codeCount, 2u);
    EXPECT_STREQ(Strings_Get(0), "Hello, world"); // listed strings come first

    EntryView owner = Entry(0);
    EntryView nested = Entry(1);
    EXPECT_STREQ(owner.name, "vtl_Script_hello");
    EXPECT_STREQ(nested.name, "vtl_Script_nested");
    EXPECT_EQ(owner.locals, 1);
    EXPECT_EQ(owner.argumentWord, 1);
    EXPECT_EQ(owner.start, 0u);
    // The same address, not merely equal bytes: the nested entry has a record of its own but no
    // second copy of the code.
    EXPECT_EQ(nested.bytecode, owner.bytecode);
    EXPECT_EQ(nested.length, owner.length);
    // Alignment is measured against the image base, because the buffer itself need not start on a
    // multiple of 4. What has to hold is that the code's offset within the package is a multiple
    // of 4.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(owner.bytecode) % 4, reinterpret_cast<uintptr_t>(g_PackageImage.base) % 4);
    // The nested function starts at its label: push.v argument.argument0.
    ASSERT_LT(nested.start, owner.length);
    EXPECT_EQ(VM_ReadWord(owner.bytecode + nested.start), 0xC005FFF1u);
    EXPECT_EQ(VM_ReadWord(owner.bytecode + owner.length - 4), 0x9D000000u); // exit
    // Asks about the last byte of the code, since the address at owner.length is already one past
    // it.
    EXPECT_TRUE(GameData_Contains(owner.bytecode + owner.length - 1));
}

TEST(PackageSource, EntrySettingsAndFlags) {
    // 8191 is 0x1FFF, the largest count that fits in 13 bits, so a count spilling into the flags
    // or flags placed one bit off would change the word.
    BuildResult built = BuildFromSource("code a locals=3 arguments=8191 flags=5 {\n exit\n}\n");
    ASSERT_TRUE(built.Ok()) << built.error;
    PackageFixture fixture(built.bytes);
    ASSERT_TRUE(fixture.Load());
    EntryView a = Entry(0);
    EXPECT_EQ(a.locals, 3);
    // 5 shifted up by 13 is 0xA000, and 0xA000 | 0x1FFF = 0xBFFF.
    EXPECT_EQ(a.argumentWord, 0xBFFF);
    EXPECT_EQ(a.length, 4u);
}

// The loader rewrites code of the older numbering before it runs; newer code stays as stored.
TEST(PackageSource, OlderPackagesHaveTheirComparisonsRewrittenAndNewerOnesAreLeftAlone) {
    // Its return takes a value nothing pushes: the code is read, never run.
    std::string program = "code c checks=off {\n"
                          "    push.e 1\n"
                          "    push.e 2\n"
                          "    set.i.i ne\n"
                          "    bf done\n"
                          "done:\n"
                          "    ret.v\n"
                          "}\n";
    // The two versions lie on either side of the change in numbering and in code entry layout, so
    // one program covers both paths.
    for (int version : {14, 15}) {
        BuildResult built = BuildFromSource("gen8 {\n version " + std::to_string(version) + "\n}\n" + program);
        ASSERT_TRUE(built.Ok()) << built.error;
        uint32_t code = built.layout.ChunkOffset(packbuilder::TagFromText("CODE"));
        PackageFixture fixture(built.bytes);
        // Scan makes the image readable without rewriting the code. The rewriting comes with Walk
        // below, which leaves room to look at the stored form in between.
        ASSERT_TRUE(fixture.Scan());
        // Entry cannot read the older layout, where the bytecode directly follows the entry's name
        // and length. From the chunk's start, 8 bytes of tag and size and 4 of count lead to the
        // first entry's offset at 12, and adding 8 to that entry skips its two words.
        const uint8_t* bytecode =
            version >= 15 ? Entry(0).bytecode : fixture.Image() + Package_ReadU32(fixture.Image() + code + 12) + 8;
        // A copy, because Walk changes the image in place and bytecode points into it. The five
        // instructions take one word each, 20 bytes in all.
        std::vector<uint8_t> stored(bytecode, bytecode + 20);
        // The comparison is the third word, at byte 8. The two forms differ in the top byte, 0x14
        // against 0x15, and in the 04 that the newer one carries in its second-lowest byte.
        EXPECT_EQ(VM_ReadWord(stored.data() + 8), version >= 15 ? 0x15220400u : 0x14220000u);
        ASSERT_TRUE(fixture.Walk()) << fixture.Consoles().Error();
        EXPECT_EQ(VM_ReadWord(bytecode + 8), 0x15220400u) << "version " << version;
        // The branch counts in words from its own position: bf stands at byte 12 and done at byte
        // 16, so the distance is 4 / 4 = 1. The rewriting must leave it alone.
        EXPECT_EQ(VM_ReadWord(bytecode + 12), 0xB8000001u);
        EXPECT_EQ(VM_ReadWord(bytecode + 16), 0x9C050000u);
        if (version >= 15) {
            // Compares the whole 20 bytes, so a change to an instruction that the word checks
            // above do not cover would show as well.
            EXPECT_TRUE(std::equal(stored.begin(), stored.end(), bytecode));
        }
    }
}

TEST(PackageSource, ErrorsNameTheFileAndLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"gen8 {\n  colour 3\n}\n", "pkg:2: unknown gen8 field colour"},
        {"\nsprites {\n}\n", "pkg:2: unknown section sprites (known:"},
        {"gen8 {\n version 16\n", "pkg:1: the block of gen8 has no closing }"},
        // A block left open is named where it began, not where the next one opens.
        {"code vtl_a {\n exit\n\ncode vtl_b {\n exit\n}\n",
         "pkg:1: the block of code vtl_a has no closing } before line 4 opens another (blocks do not nest)"},
        {"gen8 {\n name \"a\"\n\n\nroom rm_a {\n}\n",
         "pkg:1: the block of gen8 has no closing } before line 5 opens another"},
        {"gen8 {\n version 300\n}\n", "pkg:2: version must be an integer from 0 to 255, not 300"},
        {"gen8 {\n window 3\n}\n", "pkg:2: window takes 2 values, not 1"},
        {"code a speed=3 {\n}\n", "pkg:1: unknown code setting speed"},
        {"code a {\n exit\n} gen8 {\n}\n", "pkg:3: a section starts on a line of its own"},
        {"strings {\n hello\n}\n", "pkg:2: strings holds quoted texts, not hello"},
        {"chunk ABCDE {\n}\n", "pkg:1: a chunk tag has four characters"},
        {"chunk ABCD {\n u24 1\n}\n", "pkg:2: unknown chunk data u24"},
        {"damage {\n smash 1\n}\n", "pkg:2: unknown damage smash"},
        {"code a {\n nop\n}\n", "pkg: code a: line 2: unknown instruction nop"},
        {"code a {\n exit\n}\ncode b shares=a start=nowhere {}\n", "pkg: code b: a has no label nowhere"},
        {"code b shares=a {}\n", "pkg: code b: no code a with bytecode of its own to share"},
        {"gen8 {\n version 14\n}\ncode a {\n push.i.e 1\n}\n", "has no form in the older numbering"},
        {"omit STRG\n", "pkg: GEN8 refers to a text, but the package has no STRG"},
        {"order CODE\n", "pkg:1: order names a chunk the package does not have"},
        {"scripts {\n s nowhere\n}\n", "pkg: script s: no code entry nowhere"},
        {"scripts {\n a b c d\n}\n", "pkg:2: a script is NAME CODE [constructor]"},
        {"glob {\n nowhere\n}\n", "pkg: glob: no code entry nowhere"},
        {"gmen {\n nowhere\n}\n", "pkg: gmen: no code entry nowhere"},
        {"gmen {\n \"a\"\n}\n", "pkg:2: gmen names code entries, not a"},
        {"code a {\n exit\n}\ndebug {\n source b \"x\"\n}\n", "debug: no code entry b"},
        {"debug {\n frob 1\n}\n", "pkg:2: unknown debug line frob"},
        {"variables {\n counts 1 2\n}\n", "pkg:2: counts takes 3 values"},
        {"room \"a\" {\n frob 1\n}\n", "pkg:2: unknown room field frob"},
        {"room \"a\" \"b\" {\n}\n", "pkg:1: room takes a name (or none, or empty for an empty slot)"},
        {"room \"a\" {\n view 8 1\n}\n", "pkg:2: the slot must be an integer from 0 to 7, not 8"},
        {"room \"a\" {\n size 3\n}\n", "pkg:2: size takes more values"},
        {"room \"a\" {\n code nowhere\n}\n", "pkg: room a: no code entry nowhere"},
        {"room \"a\" {\n instance 1 2 3 4 frob=1\n}\n", "pkg:2: unknown instance option frob"},
        {"room \"a\" {\n layer 1 2 3 \"l\"\n layer_frob 1\n}\n", "pkg:3: unknown room field layer_frob"},
        {"room empty {\n size 1 1\n}\n", "pkg:1: an empty room slot has no fields"},
        // Each of a room's instances has an id of its own: both lines of a repeated one are named.
        {"room rm_a {\n instance 0 0 3 100001\n instance 1 1 3 100002\n instance 2 2 3 100001\n}\n",
         "pkg:4: room rm_a: instance id 100001 is given twice, on lines 2 and 4"},
        // A tilemap's cells fill it row by row: too few, too many, and a size below zero.
        {"room \"r\" {\n layer 1 4 0 \"g\"\n layer_tilemap 0 2 2 1 2 3\n}\n",
         "pkg:3: room \"r\" layer \"g\": a tilemap of 2 x 2 lists 3 cells"},
        {"room \"r\" {\n layer 1 4 0 \"g\"\n layer_tilemap 0 2 1 1 2 3\n}\n",
         "pkg:3: room \"r\" layer \"g\": a tilemap of 2 x 1 lists 3 cells"},
        {"room \"r\" {\n layer 1 4 0 \"g\"\n layer_tilemap 0 -1 -1 1\n}\n",
         "pkg:3: room \"r\" layer \"g\": a tilemap of -1 x -1 lists 1 cells"},
        // Bits 27 and 28 of an older variable operand carry its chain.
        {"gen8 {\n version 14\n}\ncode a checks=off {\n push.v self.x write\n popz.v\n}\n",
         "pkg: variable x: the older layout has no room for write or grow"},
    };
    for (auto [source, message] : cases) {
        // The second argument stands where a file name would, which is why the expected messages
        // begin with pkg.
        BuildResult built = BuildFromSource(source, "pkg");
        // EXPECT rather than ASSERT, so that one failing case does not hide the cases after it.
        EXPECT_FALSE(built.Ok()) << source;
        EXPECT_NE(built.error.find(message), std::string::npos) << source << " -> " << built.error;
    }
}

// A tilemap that lists a cell for each place builds, and so does one of any count in the
// unchecked form that damaged packages use.
TEST(PackageSource, TilemapsListTheirCellsOrAreUnchecked) {
    // The numbers after the first are width, height and then cells. 2 x 2 takes four cells and 0 x
    // 3 takes none, while the unchecked form accepts two cells for 4 x 4 and a height of -2.
    for (const char* map : {"layer_tilemap 0 2 2 1 2 3 4", "layer_tilemap 0 0 3", "layer_tilemap_unchecked 0 4 4 1 2",
                            "layer_tilemap_unchecked 0 4 -2"}) {
        const std::string source = std::string("room \"r\" {\n layer 1 4 0 \"g\"\n ") + map + "\n}\n";
        BuildResult built = BuildFromSource(source, "pkg");
        EXPECT_TRUE(built.Ok()) << map << ": " << built.error;
    }
}

TEST(PackageSource, OrderOmitAndRawChunks) {
    // With its three names set to none, GEN8 refers to no text, so leaving out STRG is not refused
    // on its account. That leaves the text line in ABCD as the reason this first build fails.
    BuildResult built = BuildFromSource("gen8 {\n file_name none\n name none\n display_name none\n}\n"
                                        "chunk ABCD {\n u8 1\n u16 2\n text \"t\"\n cstring \"ab\"\n f32 1\n}\n"
                                        "order ABCD GEN8\n"
                                        "omit STRG\n");
    ASSERT_FALSE(built.Ok()); // the raw chunk's text needs the string table
    // OPTN has to be omitted by name too, because a package gets one by default and there would be
    // three chunks instead of two.
    built = BuildFromSource("gen8 {\n file_name none\n name none\n display_name none\n}\n"
                            "chunk ABCD {\n u8 1\n u16 2\n cstring \"ab\"\n zeros 2\n}\n"
                            "order ABCD GEN8\n"
                            "omit STRG OPTN\n");
    ASSERT_TRUE(built.Ok()) << built.error;
    ASSERT_EQ(built.layout.chunks.size(), 2u);
    EXPECT_EQ(built.layout.chunks[0].first, packbuilder::TagFromText("ABCD"));
    // The first chunk starts right after the 8 bytes that open the file.
    EXPECT_EQ(built.layout.chunks[0].second, 8u);
    // The size field counts the body without the tag and size: 1 for the u8, 2 for the u16, 3 for
    // "ab" with its terminator and 2 zeros make 8. Numbers are little-endian, and the u16 follows
    // the u8 with no padding.
    const uint8_t expected[] = {'A', 'B', 'C', 'D', 8, 0, 0, 0, 1, 2, 0, 'a', 'b', 0, 0, 0};
    // 8 opening bytes and the 16 compared ones, so that the comparison stays inside the buffer.
    ASSERT_GE(built.bytes.size(), 24u);
    EXPECT_TRUE(std::equal(expected, expected + 16, built.bytes.begin() + 8));
}

// A package carries the options a package of the game's tools does (the audio engine on), right
// after its header and string table, unless an optn section gives its own or none.
TEST(PackageSource, APackageCarriesTheToolsOptionsUnlessOptnSaysOtherwise) {
    const uint32_t optn = packbuilder::TagFromText("OPTN");
    // A written section keeps its place in the source, while the default goes in at index 2 ahead
    // of the raw chunks. With ABCD written first, the source's own optn therefore lands at 3. An
    // empty section gives 0x20057E10, which differs from the default 0x20057E14 by the bit 4, and
    // two sections give two chunks.
    const struct {
        const char* source;
        std::vector<uint32_t> flags; // of each OPTN chunk, in file order
        size_t firstAt;              // the first OPTN's place in the chunk list
    } cases[] = {
        {"gen8 {\n}\n", {0x20057E14u}, 2},
        {"gen8 {\n}\nchunk ABCD {\n u8 1\n}\n", {0x20057E14u}, 2},
        {"gen8 {\n}\nchunk ABCD {\n u8 1\n}\noptn {\n flags 0x10\n}\n", {0x10u}, 3},
        {"optn {\n}\ngen8 {\n}\n", {0x20057E10u}, 2},
        {"optn {\n flags 4\n}\noptn {\n flags 0\n}\n", {4u, 0u}, 2},
        {"gen8 {\n}\noptn none\n", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        BuildResult built = BuildFromSource(c.source, "pkg");
        ASSERT_TRUE(built.Ok()) << built.error;
        std::vector<uint32_t> flags;
        // Stays 0 when there is no OPTN, which is what the optn none case expects.
        size_t firstAt = 0;
        for (size_t i = 0; i < built.layout.chunks.size(); ++i) {
            const auto& [tag, offset] = built.layout.chunks[i];
            if (tag != optn) continue;
            // Has to run before the push below, as an empty list is the sign that this is the
            // first OPTN.
            if (flags.empty()) firstAt = i;
            // The first 8 skips the chunk's tag and size, the second reaches the flags inside its
            // body.
            flags.push_back(Package_ReadU32(built.bytes.data() + offset + 8 + 8));
        }
        EXPECT_EQ(flags, c.flags);
        EXPECT_EQ(firstAt, c.firstAt);
    }
    // Outside a block, none is accepted and another word in its place is an error.
    EXPECT_FALSE(BuildFromSource("optn nothing\n", "pkg").Ok());
}

TEST(PackageSource, EveryFixtureSourceBuildsAndLoads) {
    std::string folder = SourcePath("tests/packages");
    DIR* dir = opendir(folder.c_str());
    ASSERT_NE(dir, nullptr);
    int count = 0;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        // The length test comes first because size() - 4 would wrap round for a shorter name and
        // substr would throw. It also drops the directory entries . and .. and a file called just
        // .kpk.
        if (name.size() < 5 || name.substr(name.size() - 4) != ".kpk") continue;
        SCOPED_TRACE(name);
        // The fixture built-ins, and the test built-ins that sources recording their reads call,
        // both for the builder's check of each call and for the load; the previous package took
        // the table along.
        RegisterTestBuiltins();
        BuildResult built = packbuilder::BuildFromFile(folder + "/" + name);
        ASSERT_TRUE(built.Ok()) << built.error;
        RegisterTestBuiltins();
        PackageFixture fixture(built.bytes);
        EXPECT_TRUE(fixture.Load()) << fixture.Consoles().Error() << fixture.Consoles().Output();
        // Reached even when the load failed, since that check is an EXPECT. A failed build leaves
        // the test before this point.
        ++count;
    }
    closedir(dir);
    // A loop that matched no files would pass without testing anything, so a minimum number is
    // required.
    EXPECT_GE(count, 4);
}

// Runs kestle-pack with the given arguments; returns its exit status and what it printed on
// standard error.
int RunPack(std::vector<std::string> args, std::string* errors) {
    std::string tool = BinaryPath("kestle-pack");
    // Lives until the function returns, so the error file is still there when it is read back
    // below.
    TempDirectory folder;
    std::string errorFile = folder.File("stderr.txt");
    // By convention the first argument is the program itself. The insertion must come before the
    // pointers are taken, because it moves the strings and would leave pointers to the old places.
    args.insert(args.begin(), tool);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    // posix_spawn finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opens the file as descriptor 2 in the child only, so the test's own standard error is
    // untouched. A file needs no reader while the tool runs, whereas a full pipe would block it.
    posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid;
    int spawned = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself. In this case *errors keeps its earlier content.
    if (spawned != 0) return -1;
    int status = 0;
    // The tool must have ended before the file is read, or its last output could be missing.
    waitpid(pid, &status, 0);
    std::ifstream in(errorFile);
    std::stringstream text;
    text << in.rdbuf();
    *errors = text.str();
    // The exit status means something only after a normal exit. A tool killed by a signal gives
    // -1, which cannot be mistaken for a real status from 0 to 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(KestlePack, WritesThePackageOfASource) {
    TempDirectory folder;
    std::string output = folder.File("test.win");
    std::string errors;
    ASSERT_EQ(RunPack({SourcePath("tests/packages/hello.kpk"), "-o", output}, &errors), 0) << errors;
    EXPECT_EQ(errors, "");
    std::ifstream in(output, std::ios::binary);
    // The extra parentheses round the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<uint8_t> written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    BuildResult built = packbuilder::BuildFromFile(SourcePath("tests/packages/hello.kpk"));
    ASSERT_TRUE(built.Ok());
    // Comparing whole files relies on two builds of one source giving identical bytes.
    EXPECT_EQ(written, built.bytes);

    std::string bad = folder.File("bad.kpk");
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the tool opens it.
    std::ofstream(bad) << "gen8 {\n  version x\n}\n";
    // A source that does not build ends with 1, and a call without arguments, below, with 2.
    EXPECT_EQ(RunPack({bad, "-o", output}, &errors), 1);
    EXPECT_EQ(errors, "kestle-pack: " + bad + ":2: version must be an integer from 0 to 255, not x\n");
    EXPECT_EQ(RunPack({}, &errors), 2);
    EXPECT_NE(errors.find("usage: kestle-pack SOURCE"), std::string::npos);
}

// The debug-symbol file goes beside the package, where the engine looks for it.
TEST(KestlePack, WritesTheDebugSymbolFileBesideThePackage) {
    TempDirectory folder;
    std::string source = folder.File("debug.kpk");
    std::ofstream(source) << "code a {\n exit\n}\ndebug {\n source a \"exit\"\n}\n";
    // Only the last extension is replaced for the symbol file: debug.game.win becomes
    // debug.game.cvdebug.
    std::string output = folder.File("debug.game.win");
    std::string symbols = folder.File("debug.game.cvdebug");
    std::string errors;
    ASSERT_EQ(RunPack({source, "-o", output}, &errors), 0) << errors;
    std::ifstream in(symbols, std::ios::binary);
    std::vector<uint8_t> written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    BuildResult built = packbuilder::BuildFromFile(source);
    ASSERT_TRUE(built.Ok());
    EXPECT_EQ(written, built.debugBytes);
    // A missing file also reads as empty and would equal an empty debugBytes, so the comparison
    // above is not enough alone.
    EXPECT_FALSE(written.empty());
}

TEST(PackageSource, ScriptsAndTheGlobalInitialisationList) {
    // Names become positions in the code list, so a is 0 and b is 1. The list may run over several
    // lines and keeps its order and its repeats: b a 1 is stored as 1, 0, 1.
    BuildResult built = BuildFromSource("code a {\n exit\n}\ncode b {\n exit\n}\n"
                                        "glob {\n b a\n 1\n}\n"
                                        "scripts {\n \"quoted name\" b\n}\n");
    ASSERT_TRUE(built.Ok()) << built.error;
    // The scripts come before the code, so that function names can name them.
    uint32_t scripts = built.layout.ChunkOffset(packbuilder::TagFromText("SCPT"));
    EXPECT_LT(scripts, built.layout.ChunkOffset(packbuilder::TagFromText("CODE")));
    EXPECT_LT(built.layout.ChunkOffset(packbuilder::TagFromText("CODE")),
              built.layout.ChunkOffset(packbuilder::TagFromText("FUNC")));
    PackageFixture fixture(built.bytes);
    ASSERT_TRUE(fixture.Load()) << fixture.Consoles().Error();
    ASSERT_EQ(g_Package.globCount, 3u);
    EXPECT_EQ(Package_ReadU32(g_Package.globList), 1u);
    EXPECT_EQ(Package_ReadU32(g_Package.globList + 4), 0u);
    EXPECT_EQ(Package_ReadU32(g_Package.globList + 8), 1u) << "an index is written as it stands";
    ASSERT_EQ(Script_Count(), 1);
    EXPECT_STREQ(Script_GetScript(0)->m_name, "quoted name");
    // The script named b as its code, and b is the second entry.
    EXPECT_EQ(Script_GetScript(0)->m_codeId, 1);
}

TEST(PackageSource, TheGameEndListNamesItsCodeEntriesInRunningOrder) {
    // As in glob, names and plain indices mix and a repeat is kept: b, a, 1 is stored as 1, 0, 1.
    BuildResult built = BuildFromSource("code a {\n exit\n}\ncode b {\n exit\n}\ngmen {\n b\n a 1\n}\n");
    ASSERT_TRUE(built.Ok()) << built.error;
    PackageFixture fixture(built.bytes);
    ASSERT_TRUE(fixture.Load()) << fixture.Consoles().Error();
    ASSERT_EQ(g_Package.gmenCount, 3u);
    EXPECT_EQ(Package_ReadU32(g_Package.gmenList), 1u);
    EXPECT_EQ(Package_ReadU32(g_Package.gmenList + 4), 0u);
    EXPECT_EQ(Package_ReadU32(g_Package.gmenList + 8), 1u);
}

} // namespace

namespace {

// The graphics sections refuse what they cannot write, naming the line or the record.
TEST(PackageSource, GraphicsSectionsRefuseWhatTheyCannotWrite) {
    // Errors found on a line carry pkg:2:, while those found when records are matched up name the
    // sprite, font or image. The mask "##", for example, is 2 wide where size 3 1 asks for 3, and
    // the last case settles only the line, not the wording.
    struct Case {
        const char* source;
        const char* error;
    } cases[] = {
        {"sprite s {\n frames nowhere\n}\n", "sprite s names the page entry nowhere, which no tpag section defines"},
        {"font f {\n sheet nowhere\n}\n", "font f names the page entry nowhere, which no tpag section defines"},
        {"embedded {\n image \"e\" nowhere\n}\n", "the embedded image e names the page entry nowhere"},
        {"sprite s {\n size 3 1\n mask \"##\"\n}\n", "a mask row of sprite s is not as wide as the sprite"},
        {"sprite s {\n size 2 2\n mask \"##\"\n}\n", "a mask of sprite s has 1 rows, not its height"},
        {"textures {\n page gif 1 1\n}\n", "pkg:2: a page is raw, png, fioq, 2zoq, file, bytes or none, not gif"},
        {"textures {\n page fioq 2 1 pixels ff0000ff\n}\n", "pkg:2: pixels lists width x height pixels"},
        {"textures {\n page raw 1 1 pixels ff00ff\n}\n", "pkg:2: a pixel is RRGGBBAA"},
        {"textures {\n page none pixels ff0000ff\n}\n", "pkg:2: unknown page option pixels"},
        {"sprite s {\n form sideways\n}\n", "pkg:2: a sprite's form is plain or versioned, not sideways"},
        {"tpag {\n entry e page 0 source 1 2 3\n}\n", "pkg:2: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        BuildResult built = BuildFromSource(c.source, "pkg");
        ASSERT_FALSE(built.Ok());
        EXPECT_NE(built.error.find(c.error), std::string::npos) << built.error;
    }
}

// A page entry is 22 bytes of int16 fields; the target and frame default to the source's size.
TEST(PackageSource, PageEntriesAndPagesAsWritten) {
    BuildResult built = BuildFromSource("tpag {\n entry e page 1 source 1 2 3 4\n}\n"
                                        "textures {\n page raw 1 1 colour 0x11223344\n page none\n}\n");
    ASSERT_TRUE(built.Ok()) << built.error;
    const uint32_t tpag = built.layout.ChunkOffset(packbuilder::TagFromText("TPAG"));
    const uint8_t* body = built.bytes.data() + tpag + 8;
    ASSERT_EQ(packbuilder::GetU32(body), 1u);
    // The offsets in a chunk's list count from the start of the package, not from the chunk.
    const uint8_t* entry = built.bytes.data() + packbuilder::GetU32(body + 4);
    // Source x, y, width and height, then the target's position 0, 0 and size 3, 4, then the
    // frame's size 3, 4, and last the page number 1.
    const int16_t expected[11] = {1, 2, 3, 4, 0, 0, 3, 4, 3, 4, 1};
    // Puts each field together low byte first, and the cast to int16_t keeps its sign.
    for (int i = 0; i < 11; ++i) EXPECT_EQ(static_cast<int16_t>(entry[2 * i] | entry[2 * i + 1] << 8), expected[i]) << i;
    const uint32_t txtr = built.layout.ChunkOffset(packbuilder::TagFromText("TXTR"));
    const uint8_t* pages = built.bytes.data() + txtr + 8;
    ASSERT_EQ(packbuilder::GetU32(pages), 2u);
    const uint8_t* first = built.bytes.data() + packbuilder::GetU32(pages + 4);
    // Bytes 8 and 12 of a page's record hold the length and the offset of its data. Five words of
    // 4 bytes make 20.
    EXPECT_EQ(packbuilder::GetU32(first + 8), 20u); // "RAW ", width, height, format, one pixel
    const uint8_t* page = built.bytes.data() + packbuilder::GetU32(first + 12);
    EXPECT_EQ(std::string(page, page + 4), "RAW ");
    EXPECT_EQ(packbuilder::GetU32(page + 16), 0x11223344u);
    const uint8_t* second = built.bytes.data() + packbuilder::GetU32(pages + 8);
    // A page of none keeps its record in the list, with 0 in place of a data offset, so the
    // numbers of other pages do not shift.
    EXPECT_EQ(packbuilder::GetU32(second + 12), 0u);
}

} // namespace
