#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/loopback_net.h"
#include "support/play_package.h"

namespace {

// Plays the fixture against a free port (with the environment settings given) and checks that
// every request came back; the game's whole output, the loader's lines among it, is kept.
void PlayRequests(const std::vector<std::string>& environment, std::string* kept) {
    // A port probed free may be taken again before the game listens on it (by any process on the
    // machine): the game then says so, and plays again on another.
    std::string output;
    for (int attempt = 0; attempt < 3 && (attempt == 0 || output.find("no server\n") != std::string::npos); ++attempt) {
        int32_t port;
        {
            LoopbackListener probe;
            port = probe.Port();
        }
        PlayRun run;
        run.source = "tests/packages/http.kpk";
        run.arguments = {std::to_string(port)};
        run.environment = environment;
        output.clear();
        ASSERT_EQ(PlayPackage(run, &output), 0) << output;
    }
    *kept = output;
    std::map<std::string, std::string> kindOfId;
    std::vector<std::string> results;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("request ", 0) == 0) {
            const size_t space = line.find(' ', 8);
            kindOfId[line.substr(space + 1)] = line.substr(8, space - 8);
        } else if (line.rfind("http ", 0) == 0) {
            const size_t space = line.find(' ', 5);
            const std::string id = line.substr(5, space - 5);
            results.push_back((kindOfId.count(id) != 0 ? kindOfId[id] : "id " + id) + line.substr(space));
        }
    }
    ASSERT_EQ(kindOfId.size(), 3u) << output;
    std::sort(results.begin(), results.end());
    const std::vector<std::string> expected = {"get 0 200 hello kpk", "post 0 200 hello kpk",
                                               "request 0 200 hello kpk"};
    EXPECT_EQ(results, expected) << output;
    EXPECT_EQ(output.find("timed out"), std::string::npos) << output;
}

// A game sends http_get, http_post_string and http_request to a raw server of its own and answers
// each from its networking event: every request's result reaches the game's HTTP event with the
// request's id, the body and the response's header.
TEST(HttpPackage, RequestsToTheGamesOwnServerComeBackAsHttpEvents) {
    std::string output;
    PlayRequests({}, &output);
}

// libcurl is no library the program starts with: the game's first request loads it, and the
// requests then behave as they always did.
TEST(HttpPackage, TheFirstRequestLoadsLibcurl) {
    std::string output;
    PlayRequests({"LD_DEBUG=files"}, &output);
    std::istringstream in(output);
    std::vector<std::string> loads;
    for (std::string line; std::getline(in, line);)
        if (line.find("file=libcurl.so") != std::string::npos && line.find(" by ") != std::string::npos)
            loads.push_back(line);
    ASSERT_EQ(loads.size(), 1u) << output;
    EXPECT_NE(loads[0].find("dynamically loaded by"), std::string::npos) << loads[0];
    EXPECT_EQ(loads[0].find("needed by"), std::string::npos) << loads[0];
}

} // namespace
