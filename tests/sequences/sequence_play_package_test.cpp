#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/external_tools.h"
#include "support/play_package.h"

namespace {

std::vector<std::string> LinesStartingWith(const std::string& output, std::initializer_list<const char*> heads) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        for (const char* head : heads)
            if (line.rfind(head, 0) == 0) lines.push_back(line);
    return lines;
}

// tests/packages/sequence_play.kpk: a sequence on a layer plays, pauses and plays again; its
// instance track's instance follows the position track, its messages reach an object as Other
// event 76 and its moment runs. Played twice in one process ("-exit"), the second pass sees the
// same as the first: nothing of the first pass's sequence state reaches it.
TEST(SequencePlayPackage, APlayedSequenceMovesItsInstanceAndDeliversItsMessagesAndMoments) {
    ScratchDir folder;
    PlayRun run;
    run.source = "tests/packages/sequence_play.kpk";
    run.folder = &folder;
    run.environment = {"SDL_AUDIODRIVER=dummy"};
    run.arguments = {"-exit", folder.Path() + "/data.win"};
    std::string output;
    const int status = PlayPackage(run, &output);
    EXPECT_EQ(status, 0) << output;
    const std::vector<std::string> pass = {
        "msg sequence event hello",
        "msg sequence event world",
        "data -1",
        "step 3 head 3 paused 1 actor 40 35",
        "step 4 head 3 paused 1 actor 40 35",
        "step 5 head 3 paused 0 actor 40 35",
        "step 6 head 4 paused 0 actor 50 40",
        "moment at 5",
        "step 7 head 5 paused 0 actor 60 45",
        "step 8 head 6 paused 0 actor 70 50",
        "step 9 head 7 paused 0 actor 80 55",
        "step 10 head 8 paused 0 actor 90 60",
        "step 11 head 9 paused 0 actor 100 65",
        "step 12 head 10 paused 0 actor 110 70",
        "step 13 head 10 paused 0 actor 110 70",
        "step 14 head 10 paused 0 actor 110 70",
    };
    std::vector<std::string> twice = pass;
    twice.insert(twice.end(), pass.begin(), pass.end());
    EXPECT_EQ(LinesStartingWith(output, {"msg ", "step ", "moment ", "data "}), twice) << output;
}

// tests/packages/sequence_build.kpk: a sequence made of structs by script plays on a layer. Each
// step its node holds the position and rotation at the head (position 10 and 5 a frame, rotation
// 9 a frame from the script's curve); the override made obj_other in place of obj_actor for the
// first element and bound the game's own instance (100001) to the second, so that when both go
// obj_other goes with them and the game's instance stays.
TEST(SequenceBuildPackage, AScriptBuiltSequencePlaysWhatItsStructsSay) {
    ScratchDir folder;
    PlayRun run;
    run.source = "tests/packages/sequence_build.kpk";
    run.folder = &folder;
    run.environment = {"SDL_AUDIODRIVER=dummy"};
    std::string output;
    const int status = PlayPackage(run, &output);
    EXPECT_EQ(status, 0) << output;
    std::vector<std::string> expected = {"tracks 2 picture keys 2 value 100 objects 1"};
    for (int step = 1; step <= 4; ++step) {
        expected.push_back("step " + std::to_string(step) + " head " + std::to_string(step) + " posx " +
                           std::to_string(10 * step) + " posy " + std::to_string(5 * step) + " rotation " +
                           std::to_string(9 * step));
        expected.push_back("actors 0 others 1 bound 100001 element 0");
    }
    expected.push_back("after others 0 self 1");
    EXPECT_EQ(LinesStartingWith(output, {"tracks ", "step ", "actors ", "after "}), expected) << output;
}

} // namespace
