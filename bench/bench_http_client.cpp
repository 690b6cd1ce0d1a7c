// The HTTP client as a game drives it: every URL of a list (one a line) through `HttpGet`, with
// `ProcessAsyncRequests` run in a loop as frames would (without their pacing), until every result
// has come; prints the wall time, the requests per second and the bytes received.
// Usage: bench_http_client URL_LIST
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/memory/memory_manager.h"
#include "game/floor_hooks.h"
#include "net/http_client.h"
#include "objects/events/async_requests.h"

namespace {

int64_t g_done = 0;
int64_t g_bytes = 0;
int64_t g_failed = 0;

int32_t CountResult(HTTP_REQ_CONTEXT* record, void*, int32_t* mapOut) {
    ++g_done;
    g_bytes += record->bytesReceived;
    if (record->httpStatus != 200) ++g_failed;
    *mapOut = -1;
    return 0; // no event: the benchmark measures the client
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s URL_LIST\n", argv[0]);
        return 2;
    }
    MemoryManager_EnablePools();
    InstallFloorHooks();
    std::vector<std::string> urls;
    std::ifstream list(argv[1]);
    for (std::string line; std::getline(list, line);) {
        if (!line.empty()) urls.push_back(line);
    }
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& url : urls) HttpGet(url.c_str(), CountResult, nullptr, nullptr);
    while (g_done < static_cast<int64_t>(urls.size())) ProcessAsyncRequests();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%zu %.6f %lld %lld\n", urls.size(), seconds, static_cast<long long>(g_bytes),
                static_cast<long long>(g_failed));
    HttpWorkers_Reset();
    AsyncRequests_Clear();
    return g_failed == 0 ? 0 : 1;
}
