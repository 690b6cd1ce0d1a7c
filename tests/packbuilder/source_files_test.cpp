/*
 * Builds small packages from source text that names image and sound files by path, in a scratch
 * folder whose game.kpk stands beside those files. One test makes real files with command-line
 * tools, checks that their exact bytes are in the built package, then plays it and reads the facts
 * the engine prints about them. The other feeds the builder files of the wrong kind and compares
 * the whole error, source path and line number included. The files must be in the folder before
 * BuildFromFile runs, since the build reads them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "packbuilder/source.h"
#include "packbuilder/source_files.h"
#include "support/external_tools.h"
#include "support/program_run.h"

// Images and sounds named by path beside the source, made by Debian's own tools (ImageMagick,
// sox, oggenc), go into the package as they stand, and the engine plays them.

namespace {

// The cast matters where char is signed: the PNG signature's first byte, 0x89, would otherwise
// compare as -119 against 137 and never match. Empty bytes count as held by any non-empty package.
bool Holds(const std::vector<uint8_t>& package, const std::string& bytes) {
    return std::search(package.begin(), package.end(), bytes.begin(), bytes.end(), [](uint8_t a, char b) {
               return a == static_cast<uint8_t>(b);
           }) != package.end();
}

} // namespace

TEST(SourceFiles, PngWavAndOggFilesByPathGoIntoThePackageAndPlay) {
    ScratchDir folder;
    // The 5x3 size has to agree with the tpag entry, the sprite's size and its bbox in the source
    // below; the width is the 5 the game prints first.
    RunTool("mkdir -p '" + folder.Path() + "/art' && convert -size 5x3 xc:'#ff8000' PNG32:'" + folder.Path() +
            "/art/block.png'");
    RunTool("sox -n -r 22050 -c 1 -b 16 '" + folder.Path() + "/jump.wav' synth 0.5 sine 440");
    // sox writes to a pipe here, so there is no file extension to tell it the format and "-t wav"
    // has to.
    RunTool("sox -V1 -n -r 44100 -c 2 -b 16 -t wav - synth 1.25 sine 220 | oggenc -Q -o '" + folder.Path() +
            "/music.ogg' -");
    const std::string png = folder.Read("art/block.png");
    const std::string wav = folder.Read("jump.wav");
    const std::string ogg = folder.Read("music.ogg");

    // The instance's Create event prints the sprite's width and each sound's length in seconds
    // (sounds are ready once the game has started; the audio engine's option is on).
    const std::string source = folder.Write(
        "game.kpk",
        "optn {\n flags 4\n}\ngen8 {\n rooms 0\n}\n"
        "tpag {\n entry block page 0 source 0 0 5 3\n}\n"
        "textures {\n page file \"art/block.png\"\n}\n"
        "sprite spr_block {\n size 5 3\n bbox 0 0 4 2\n frames block\n}\n"
        "sound snd_jump {\n kind 0\n data \"jump.wav\"\n}\n"
        "sound snd_music {\n kind 103\n data \"" + folder.Path() + "/music.ogg\"\n}\n"
        "code vtl_Object_obj_a_Create_0 {\n"
        " push.i 0\n conv.i.v\n call sprite_get_width 1\n call show_debug_message 1\n popz.v\n"
        " push.i 0\n conv.i.v\n call audio_sound_length 1\n call show_debug_message 1\n popz.v\n"
        " push.i 1\n conv.i.v\n call audio_sound_length 1\n call show_debug_message 1\n popz.v\n"
        " exit\n}\nobject obj_a {\n event 0 0 vtl_Object_obj_a_Create_0\n}\n"
        "room \"rm_a\" {\n instance 0 0 0 100001\n}\n");
    packbuilder::BuildResult built = packbuilder::BuildFromFile(source);
    ASSERT_TRUE(built.Ok()) << built.error;
    // The picture and the wav were named relative to the source's folder, the ogg by its full
    // path, so both ways of naming a file are covered.
    EXPECT_TRUE(Holds(built.bytes, png));
    EXPECT_TRUE(Holds(built.bytes, wav));
    EXPECT_TRUE(Holds(built.bytes, ogg));

    const std::string package = folder.Write("data.win", std::string(built.bytes.begin(), built.bytes.end()));
    ProgramRun run;
    run.arguments = {"-game", package, "-headless"};
    const ProgramResult played = RunKestle(run);
    EXPECT_EQ(played.exitCode, 0) << played.errors;
    // One search for the three lines together also fixes their order: the width, then the 0.5
    // second wav, then the 1.25 second ogg.
    EXPECT_NE(played.output.find("5\n0.50\n1.25\n"), std::string::npos) << played.output;
}

TEST(SourceFiles, FilesThatAreNotWhatTheLineWantsAreRefusedWithTheLine) {
    ScratchDir folder;
    folder.Write("notes.txt", "a text, not an image\n");
    // Only the eight signature bytes, so a check of the signature alone would let it through.
    folder.Write("eight.png", std::string("\x89PNG\r\n\x1a\n", 8));
    // A 44-byte header with format tag 3 (float), 32 bits a sample and no sample data. The
    // explicit length keeps the zero bytes, at the first of which a plain C string would end.
    folder.Write("float.wav", std::string("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x03\0\x01\0\x44\xac\0\0\x10\xb1\x02\0\x04\0\x20\0"
                                          "data\0\0\0\0", 44));
    // The page header is 26 bytes, a segment count of 1 and one segment length, so the first
    // packet, where a codec names itself, starts at byte 28 with "Speex".
    folder.Write("speex.ogg", std::string("OggS\0\x02", 6) + std::string(20, '\0') + std::string("\x01", 1) +
                                  std::string("\x50", 1) + "Speex   " + std::string(80, '\0'));
    struct Case {
        const char* name;
        std::string source;
        std::string error;
    };
    const Case cases[] = {
        {"missing", "textures {\n page file \"gone.png\"\n}\n", ":2: the file " + folder.Path() + "/gone.png cannot be read"},
        {"a text as a page", "textures {\n page file \"notes.txt\"\n}\n", ":2: notes.txt is not a PNG file"},
        {"a PNG without its header", "\ntextures {\n page file \"eight.png\"\n}\n", ":3: eight.png is not a PNG file"},
        {"unquoted", "textures {\n page file eight.png\n}\n", ":2: a file is named by a quoted path"},
        {"a text as a sound", "sound s {\n data \"notes.txt\"\n}\n",
         ":2: notes.txt: it is neither a WAV nor an Ogg Vorbis file"},
        {"float samples", "sound s {\n kind 0\n data \"float.wav\"\n}\n",
         ":3: float.wav: its samples are not 8- or 16-bit PCM"},
        {"not Vorbis", "sound s {\n data \"speex.ogg\"\n}\n", ":2: speex.ogg: its Ogg stream is not Vorbis"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case overwrites the same game.kpk, while the files written above stay for all of
        // them.
        const std::string source = folder.Write("game.kpk", c.source);
        packbuilder::BuildResult built = packbuilder::BuildFromFile(source);
        EXPECT_FALSE(built.Ok());
        EXPECT_EQ(built.error, source + c.error);
    }
}
