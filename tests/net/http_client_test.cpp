/*
 * Drives the script HTTP builtins against a loopback server and checks what a script would see in
 * its async events. A call made through NetReal answers an id, or -1 when it is refused; the test
 * then pumps ProcessAsyncRequests, whose dispatcher, RecordHttp, copies the live event maps into
 * HttpEvent values. Those copies reach the test through one global pointer that is set only while
 * a pump runs. The fixture installs the dispatcher and the worker reaper before a test and takes
 * down workers and requests after it. The sprite tests near the end use the same pump, but their
 * results arrive as image-loaded events.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "assets/bitmap32.h"
#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "data/buffer/buffer.h"
#include "data/buffer/buffer_table.h"
#include "data/ds/containers/ds_map.h"
#include "data/ds/ds_pools.h"
#include "data/ds/ds_state.h"
#include "data/ds/text/async_maps.h"
#include "draw/sprites/sprite_url_loads.h"
#include "files/files_registrars.h"
#include "game/registrars/game_registrars.h"
#include "net/builtins_http.h"
#include "net/http_client.h"
#include "objects/events/async_requests.h"
#include "objects/events/event_types.h"
#include "objects/objects_hooks.h"
#include "platform/http/http_transfers.h"
#include "script/builtins/builtin_functions.h"
#include "script/script_fixture.h"
#include "script/values/ref_string.h"
#include "support/call_builtin.h"
#include "support/console_capture.h"
#include "support/external_tools.h"
#include "support/file_area_tree.h"
#include "support/image_bombs.h"
#include "support/loopback_net.h"
#include "support/nginx_server.h"
#include "support/python_http_server.h"
#include "support/saved_floor_hooks.h"
#include "support/test_certificates.h"

namespace {

// One HTTP event as a script sees it, with a copy of its response-header map.
struct HttpEvent {
    int32_t subtype = 0;
    // An entry goes to `texts` when its value has text and to `reals` otherwise. The key "result"
    // can be in either: text for an answer handed over as a string, a number for one written into
    // a buffer.
    std::map<std::string, double> reals;
    std::map<std::string, std::string> texts;
    // Stays empty when the event has no "response_headers" entry; header values without text are
    // not kept.
    std::map<std::string, std::string> headers;

    // -1000 is none of the values the tests expect, so an absent key fails an equality check
    // instead of passing as 0 or -1.
    double Real(const std::string& key) const {
        auto it = reals.find(key);
        return it == reals.end() ? -1000 : it->second;
    }
    std::string Text(const std::string& key) const {
        auto it = texts.find(key);
        return it == texts.end() ? "<none>" : it->second;
    }
    // Tells the final event of a request from a progress event by the presence of "http_status".
    // PumpResults and Results both count on this.
    bool IsResult() const { return reals.count("http_status") != 0; }
};

// Points at the local vector of the Pump call in progress and is null otherwise, so an event
// dispatched outside a pump is dropped instead of being written to a vector that no longer exists.
std::vector<HttpEvent>* g_events = nullptr;

// Copies a map's entries into the two outputs, split by whether the value has text. An index that
// names no map leaves both outputs as they were, and an entry whose key is not text is skipped.
void ReadMap(int32_t index, std::map<std::string, double>* reals, std::map<std::string, std::string>* texts) {
    CDS_Map* map = DS_GetMap(index);
    if (map == nullptr) return;
    for (DsMapEntry* entry = map->FindFirst(); entry != nullptr; entry = map->FindNext(&entry->key)) {
        const char* key = RValue_GetText(&entry->key);
        if (key == nullptr) continue;
        // Whatever has no text is taken as a number. The index of the response-header map comes
        // through this way, and RecordHttp follows it.
        if (const char* text = RValue_GetText(&entry->value)) {
            (*texts)[key] = text;
        } else {
            (*reals)[key] = entry->value.real;
        }
    }
}

// Runs inside ProcessAsyncRequests, while asyncLoadMap names the map of the event being delivered.
// Everything is copied out here, so the tests never touch the map itself afterwards.
void RecordHttp(int32_t subtype) {
    HttpEvent event;
    event.subtype = subtype;
    ReadMap(g_DsState.asyncLoadMap, &event.reals, &event.texts);
    // The count test has to come first: operator[] on a missing key would insert a 0, and map 0
    // would then be read as if it held the headers.
    if (event.reals.count("response_headers") != 0) {
        std::map<std::string, double> ignored;
        ReadMap(static_cast<int32_t>(event.reals["response_headers"]), &ignored, &event.headers);
    }
    if (g_events != nullptr) g_events->push_back(event);
}

// HasSoughtId receives only the record, so the wanted id reaches it through this global, which
// StatusOf sets before each search.
int32_t g_soughtId = -1;
bool HasSoughtId(const HTTP_REQ_CONTEXT* record) { return record->id == g_soughtId; }

// A record's status by its id; 0 when it is not on the list.
int32_t StatusOf(int32_t id) {
    g_soughtId = id;
    HTTP_REQ_CONTEXT* record = AsyncRequests_FindOldest(HasSoughtId);
    if (record == nullptr) return 0;
    // The status is read under the HTTP mutex because transfers run on another thread while the
    // test looks.
    MutexGuard http(HttpMutex_Get());
    return record->status;
}

// Builds the same repeating alphabet that the server sends from its sized paths: 10 bytes give
// "abcdefghij", and byte 26 is 'a' again. A body can so be compared whole, whatever its length.
std::string Pattern(size_t count) {
    std::string bytes(count, ' ');
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>('a' + i % 26);
    return bytes;
}

// Gives a test its own running Python server and a request list emptied on both sides, which is
// why the tests can demand exact counts such as AsyncRequests_Count() being 0.
class HttpClient : public ::testing::Test {
protected:
    void SetUp() override {
        int32_t index = -1;
        // Registration is done only when a probe name is not found, since functions registered by
        // an earlier test in the same process are still there. One name stands for its whole
        // group.
        if (!Function_Find("http_get", &index)) RegisterFileFunctions();
        if (!Function_Find("sprite_add", &index)) RegisterResourceFunctions();
        AsyncRequests_Clear();
        AsyncRequests_SetDispatcher(RecordHttp);
        // With this hook in place a pump also reaps ended workers, and that is when a waiting
        // request gets the freed place. ANinthRequestWaitsAndTheOldestWaitingStartsFirst depends
        // on it.
        ObjectsHooks_SetHttpReaper(ReapHttpWorkers);
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs against port 0;
        // TearDown still runs.
        ASSERT_NE(server.Port(), 0) << "the python3 server did not start";
    }
    void TearDown() override {
        // The workers go before the list is cleared: once they are reset no transfer is left that
        // could still be using a request's record.
        HttpWorkers_Reset();
        AsyncRequests_Clear();
        AsyncRequests_SetDispatcher(nullptr);
        g_events = nullptr;
    }

    // Makes one round of delivery on the calling thread and returns the events it dispatched, in
    // order. The result is empty when nothing was ready.
    std::vector<HttpEvent> Pump() {
        std::vector<HttpEvent> events;
        g_events = &events;
        ProcessAsyncRequests();
        g_events = nullptr;
        return events;
    }
    // Pumps until `count` results have come or 10 s have passed; every event seen, in order.
    std::vector<HttpEvent> PumpResults(size_t count) {
        std::vector<HttpEvent> all;
        size_t results = 0;
        // The steady clock keeps a change of the system time from shortening or stretching the
        // wait.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The events of a pump are kept whole, so more than `count` results can come back when
        // several end together. After a timeout there are fewer, which is why callers check the
        // size before indexing.
        while (results < count && std::chrono::steady_clock::now() < end) {
            for (HttpEvent& event : Pump()) {
                results += event.IsResult() ? 1 : 0;
                all.push_back(std::move(event));
            }
            if (results < count) usleep(1000);
        }
        return all;
    }
    // Drops the progress events, whose number depends on timing, so that tests can address results
    // by position.
    static std::vector<HttpEvent> Results(const std::vector<HttpEvent>& events) {
        std::vector<HttpEvent> out;
        for (const HttpEvent& event : events) {
            if (event.IsResult()) out.push_back(event);
        }
        return out;
    }
    HttpEvent OneResult(double id) {
        std::vector<HttpEvent> results = Results(PumpResults(1));
        EXPECT_EQ(results.size(), 1u) << console.Output();
        if (results.empty()) return {};
        EXPECT_EQ(results[0].Real("id"), id);
        EXPECT_EQ(results[0].subtype, ASYNC_HTTP);
        return results[0];
    }
    // Answers the id of the new request, or -1 when the URL is refused at the call.
    double Get(const std::string& url) { return NetReal("http_get", {String(url.c_str())}); }
    // One request of a test that starts several, by the form of its call, and its result among
    // those that came (null when none has its id).
    struct Form {
        // Used only to label failure messages; results are matched by the id.
        const char* name;
        double id;
    };
    // Matches by id because requests that run side by side can end in another order than they were
    // made. The pointer leads into `results`, so that vector must stay alive and unchanged while
    // it is used.
    static const HttpEvent* ResultOf(const Form& form, const std::vector<HttpEvent>& results) {
        for (const HttpEvent& event : results)
            if (event.Real("id") == form.id) return &event;
        return nullptr;
    }
    // The same for a request that failed, checked: status -1 with its error text, and http status
    // 200 (the answer's, or, with no status line read, the one the record began with).
    static const HttpEvent* FailedResultOf(const Form& form, const std::vector<HttpEvent>& results) {
        const HttpEvent* result = ResultOf(form, results);
        EXPECT_NE(result, nullptr) << form.name;
        // EXPECT_NE does not stop the function, and gtest's ASSERT macros cannot be used in one
        // that returns a value, so null is turned away by hand before the checks below dereference
        // it.
        if (result == nullptr) return nullptr;
        EXPECT_EQ(result->Real("status"), -1) << form.name;
        EXPECT_EQ(result->Real("http_status"), 200) << form.name;
        EXPECT_NE(result->Text("error"), "<none>") << form.name;
        return result;
    }

    // Members are built from the top down and destroyed from the bottom up. The server takes the
    // folder, so the folder has to be declared before it and still exists when the server is
    // destroyed; the hooks are destroyed last.
    SavedFloorHooks hooks;
    ConsoleCapture console;
    ScratchDir folder;
    PythonHttpServer server{folder};
};

TEST_F(HttpClient, UrlsWithoutAnHttpSchemeAreRefusedAtTheCall) {
    const std::string port = std::to_string(server.Port());
    for (const std::string& url : {"ftp://127.0.0.1:" + port + "/bytes/3", "HTTP://127.0.0.1:" + port + "/bytes/3",
                                  "127.0.0.1:" + port + "/bytes/3", std::string("")}) {
        SCOPED_TRACE(url);
        EXPECT_EQ(Get(url), -1);
        EXPECT_EQ(NetReal("http_post_string", {String(url.c_str()), String("a=1")}), -1);
        EXPECT_EQ(NetReal("http_request", {String(url.c_str()), String("GET"), Number(-1), String("")}), -1);
    }
    // A refusal is told by the return value alone: nothing was queued, so no event follows either.
    EXPECT_EQ(AsyncRequests_Count(), 0);
    EXPECT_TRUE(Pump().empty());
}

// What a GET of each path ends in.
TEST_F(HttpClient, GetResultsByResponse) {
    // The status follows whether a body came, not the HTTP code: a 404 with a page ends with 0, a
    // 204 without a body with -1. The 204 still prints no "HttpError:" line, so `errorLine` cannot
    // be derived from `status`.
    struct Case {
        const char* path;
        double status;
        double httpStatus;
        std::string result;
        bool errorLine;
    } cases[] = {
        {"/bytes/10", 0, 200, "abcdefghij", false},
        {"/stream/10", 0, 200, "abcdefghij", false},
        {"/status/204", -1, 204, "", false},
        {"/status/404", 0, 404, "page 404", false},
        {"/to-bytes/3", 0, 200, "abc", false},
        // The redirect to a file is not followed: no answer's status line was read.
        {"/to-file", -1, 200, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Console output adds up over the cases, so an error line left by one case would be taken
        // for the next one's.
        console.Clear();
        const double id = Get(server.Url(c.path));
        ASSERT_GE(id, 0);
        HttpEvent result = OneResult(id);
        EXPECT_EQ(result.Real("status"), c.status);
        EXPECT_EQ(result.Real("http_status"), c.httpStatus);
        EXPECT_EQ(result.Text("result"), c.result);
        // The event names the URL that was asked for, also after a redirect: the /to-bytes/3 case
        // ends at another page and still reports its own address.
        EXPECT_EQ(result.Text("url"), server.Url(c.path));
        EXPECT_EQ(console.Output().find("HttpError:") != std::string::npos, c.errorLine) << console.Output();
    }
    EXPECT_EQ(AsyncRequests_Count(), 0);
}

TEST_F(HttpClient, TwoCallsTakeConsecutiveIdsCarriedByTheirEvents) {
    const double first = Get(server.Url("/bytes/4"));
    const double second = Get(server.Url("/bytes/6"));
    EXPECT_EQ(second, first + 1);
    std::vector<HttpEvent> results = Results(PumpResults(2));
    ASSERT_EQ(results.size(), 2u);
    // The two transfers run side by side and may end in either order, so the texts are looked up
    // by id instead of by position.
    std::map<double, std::string> byId;
    for (const HttpEvent& event : results) byId[event.Real("id")] = event.Text("result");
    EXPECT_EQ(byId[first], "abcd");
    EXPECT_EQ(byId[second], "abcdef");
}

TEST_F(HttpClient, ALargeBodyShowsProgressThenArrivesWhole) {
    constexpr int32_t kSize = 300 * 1024;
    const double id = Get(server.Url("/slow/" + std::to_string(kSize)));
    std::vector<HttpEvent> events = PumpResults(1);
    ASSERT_FALSE(events.empty());
    ASSERT_TRUE(events.back().IsResult());
    // Starting at -1 lets the first progress event report 0 bytes, while a missing key, read as
    // -1000, still fails.
    double last = -1;
    int32_t progress = 0;
    // Leaves out the last event, which is the result. Writing the bound as i + 1 < size avoids
    // subtracting from an unsigned size.
    for (size_t i = 0; i + 1 < events.size(); ++i) {
        const HttpEvent& event = events[i];
        EXPECT_EQ(event.Real("id"), id);
        EXPECT_EQ(event.Real("status"), 1);
        EXPECT_EQ(event.Real("contentLength"), kSize);
        // Equal counts in a row are allowed, since two events can be delivered with no new bytes
        // between them; only a falling count is wrong.
        EXPECT_GE(event.Real("sizeDownloaded"), last);
        EXPECT_LE(event.Real("sizeDownloaded"), kSize);
        last = event.Real("sizeDownloaded");
        ++progress;
    }
    EXPECT_GT(progress, 1) << "a body sent over some 400 ms is seen arriving";
    EXPECT_EQ(events.back().Real("status"), 0);
    EXPECT_EQ(events.back().Text("result"), Pattern(kSize));

    // Without a Content-Length the buffer grows to take it all.
    const double streamed = Get(server.Url("/stream/" + std::to_string(kSize)));
    HttpEvent result = OneResult(streamed);
    EXPECT_EQ(result.Text("result"), Pattern(kSize));
}

TEST_F(HttpClient, ANinthRequestWaitsAndTheOldestWaitingStartsFirst) {
    std::vector<double> held;
    // A /hold path gives no answer until its name is released, so the worker table stays full for
    // as long as the test wants and the outcome does not hang on timing.
    for (int32_t i = 0; i < kHttpWorkers; ++i) held.push_back(Get(server.Url("/hold/h" + std::to_string(i))));
    const double older = Get(server.Url("/bytes/1"));
    const double newer = Get(server.Url("/bytes/2"));
    EXPECT_EQ(HttpWorkers_Count(), kHttpWorkers);
    EXPECT_EQ(StatusOf(static_cast<int32_t>(older)), HTTP_STATUS_WAITING_GET);
    EXPECT_EQ(StatusOf(static_cast<int32_t>(newer)), HTTP_STATUS_WAITING_GET);

    // Frees exactly one place. The pump that delivers this result also reaps the worker and starts
    // `older`, so the worker count is back at kHttpWorkers while `newer` goes on waiting.
    server.Release("h3");
    std::vector<HttpEvent> results = Results(PumpResults(1));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].Real("id"), held[3]);
    EXPECT_NE(StatusOf(static_cast<int32_t>(older)), HTTP_STATUS_WAITING_GET) << "started as its worker was reaped";
    EXPECT_EQ(StatusOf(static_cast<int32_t>(newer)), HTTP_STATUS_WAITING_GET);
    EXPECT_EQ(HttpWorkers_Count(), kHttpWorkers);

    // Only `older` can end here: the other running requests are still held, and `newer` starts no
    // sooner than a place comes free.
    results = Results(PumpResults(1));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].Real("id"), older);
    EXPECT_NE(StatusOf(static_cast<int32_t>(newer)), HTTP_STATUS_WAITING_GET) << "the table was full again when it ended";

    // Releases every name, h3 for the second time. Seven held requests and `newer` make the eight
    // results awaited below.
    for (int32_t i = 0; i < kHttpWorkers; ++i) server.Release("h" + std::to_string(i));
    results = Results(PumpResults(kHttpWorkers));
    EXPECT_EQ(results.size(), static_cast<size_t>(kHttpWorkers)) << "the seven held and the newer one";
    EXPECT_EQ(AsyncRequests_Count(), 0);
}

// A request that fails before any response (a host the resolver refuses, a loopback port where
// nothing listens) ends with status -1 and, since no status line was read, the http status the
// record began with, 200, in every result form. The file form writes nothing: an existing file
// stays as it was.
TEST_F(HttpClient, ARequestThatFailsBeforeAnyResponseEndsWithHttpStatus200) {
    FileAreaTree tree;
    tree.Write("data/Game/kept.txt", "before");
    LoopbackClosedPort closed;
    const std::string refused = "http://127.0.0.1:" + std::to_string(closed.Port()) + "/x";
    // One growing buffer serves both URLs, so the first round must have given it back before the
    // second begins; the refCount check at the end of the loop covers that.
    const int32_t buffer = Buffer_Create(1, BUFFER_GROW, 1);
    for (const std::string& url : {refused, std::string("http://a..b/x")}) {
        SCOPED_TRACE(url);
        console.Clear();
        const Form forms[] = {
            {"get", Get(url)},
            {"post", NetReal("http_post_string", {String(url.c_str()), String("a=1")})},
            {"request", NetReal("http_request", {String(url.c_str()), String("PUT"), Number(-1), String("body")})},
            {"buffer", NetReal("http_request", {String(url.c_str()), String("GET"), Number(-1), Number(buffer)})},
            {"file", NetReal("http_get_file", {String(url.c_str()), String("kept.txt")})},
        };
        // The five requests run together and are told apart by id, so the order in which they fail
        // does not matter.
        std::vector<HttpEvent> results = Results(PumpResults(std::size(forms)));
        ASSERT_EQ(results.size(), std::size(forms)) << console.Output();
        for (const Form& form : forms) FailedResultOf(form, results);
        EXPECT_NE(console.Output().find("HttpError:"), std::string::npos) << console.Output();
        EXPECT_EQ(tree.Read("data/Game/kept.txt"), "before");
        // A failed request gives up its hold on the buffer too. The count has to be 0 again before
        // Buffer_Free below.
        EXPECT_EQ(Buffer_Get(buffer)->refCount, 0);
    }
    Buffer_Free(buffer);
}

// A server that announces 1,000 bytes and closes after 100: the transfer failed, whatever came.
// Each form says status -1 with the error text; the text and buffer forms still hand on what
// came, the file form writes nothing and leaves an existing file as it was.
TEST_F(HttpClient, ABodyCutShortIsAFailureInEveryForm) {
    FileAreaTree tree;
    tree.Write("data/Game/kept.txt", "before");
    const std::string url = server.Url("/cut/1000/100");
    const int32_t buffer = Buffer_Create(1, BUFFER_GROW, 1);
    // "kept.txt" exists beforehand and "fresh.txt" does not, so the test sees both that an old
    // file is not overwritten and that no partial new one is left.
    const Form forms[] = {
        {"text", Get(url)},
        {"file", NetReal("http_get_file", {String(url.c_str()), String("kept.txt")})},
        {"new file", NetReal("http_get_file", {String(url.c_str()), String("fresh.txt")})},
        {"buffer", NetReal("http_request", {String(url.c_str()), String("GET"), Number(-1), Number(buffer)})},
    };
    std::vector<HttpEvent> results = Results(PumpResults(4));
    ASSERT_EQ(results.size(), 4u) << console.Output();
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        const HttpEvent* result = FailedResultOf(form, results);
        ASSERT_NE(result, nullptr);
        // The error text names the bytes still missing: 1000 announced less 100 received is 900.
        EXPECT_NE(result->Text("error").find("900"), std::string::npos) << result->Text("error");
        // The text a script receives is a single line, without a trailing line break.
        EXPECT_EQ(result->Text("error").find('\n'), std::string::npos);
    }
    EXPECT_EQ(tree.Read("data/Game/kept.txt"), "before");
    EXPECT_FALSE(tree.Exists("data/Game/fresh.txt"));
    EXPECT_NE(console.Output().find("HttpError:"), std::string::npos) << console.Output();
    Buffer_Free(buffer);

    // A whole body says no error.
    HttpEvent whole = OneResult(Get(server.Url("/bytes/100")));
    EXPECT_EQ(whole.Real("status"), 0);
    // On success the "error" key is absent from the event, not present with an empty text.
    EXPECT_EQ(whole.Text("error"), "<none>");
}

// A file name the save area refuses is refused at the call: no request is made, so no event ever
// comes, and nothing is written anywhere.
TEST_F(HttpClient, GetFileOutsideTheSaveAreaIsRefusedAtTheCall) {
    FileAreaTree tree;
    const std::string url = server.Url("/bytes/10");
    // Three ways to name no file in the save area: a step up out of it, an absolute path elsewhere
    // in the tree, and an empty name.
    for (const std::string& name : {std::string("../outside.txt"), tree.Path("elsewhere.txt"), std::string("")}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(NetReal("http_get_file", {String(url.c_str()), String(name.c_str())}), -1);
        EXPECT_EQ(AsyncRequests_Count(), 0);
        // No transfer was begun either, so the server was never asked for the page.
        EXPECT_EQ(HttpTransfers_Count(), 0);
    }
    EXPECT_TRUE(Pump().empty());
    // Seen from data/Game, "../outside.txt" would be data/outside.txt; the check after this one
    // covers the absolute name.
    EXPECT_FALSE(tree.Exists("data/outside.txt"));
    EXPECT_FALSE(tree.Exists("elsewhere.txt"));
    EXPECT_NE(console.Output().find("Error! not allowing file operation with filename"), std::string::npos)
        << console.Output();
}

// The folders of http_get_file's file are made when the call is made, before anything is asked of
// the server, also for a request that then fails.
TEST_F(HttpClient, GetFileMakesItsFoldersAtTheCall) {
    FileAreaTree tree;
    LoopbackClosedPort closed;
    // The first case holds the server's answer back and the second has no server at all, so in
    // neither can the folder owe its existence to a response.
    struct Case {
        std::string url;
        const char* name;
        const char* folder;
        const char* written; // what the file holds at the end, or null for no file
    } cases[] = {
        {server.Url("/hold/folders"), "dl/in/h.txt", "data/Game/dl/in", "held"},
        {"http://127.0.0.1:" + std::to_string(closed.Port()) + "/x", "dl/out/deep/h.txt", "data/Game/dl/out/deep",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double id = NetReal("http_get_file", {String(c.url.c_str()), String(c.name)});
        ASSERT_GE(id, 0);
        EXPECT_TRUE(std::filesystem::is_directory(tree.Path(c.folder))) << "made at the call";
        // Has to come after the folder check, because the first case's download can end from here
        // on. In the second case nobody waits for this name.
        server.Release("folders");
        EXPECT_EQ(OneResult(id).Real("status"), c.written != nullptr ? 0 : -1);
        // Read answers "<missing>" for a file that does not exist, so one comparison covers both
        // outcomes.
        EXPECT_EQ(tree.Read(std::string("data/Game/") + c.name), c.written != nullptr ? c.written : "<missing>");
        EXPECT_TRUE(std::filesystem::is_directory(tree.Path(c.folder)));
    }
}

TEST_F(HttpClient, GetFileWritesWhateverPageCame) {
    FileAreaTree tree;
    const double id = NetReal("http_get_file", {String(server.Url("/status/404").c_str()), String("pages/missing.html")});
    HttpEvent result = OneResult(id);
    // A page came, so the download counts as a success and its text is written like any other;
    // only http_status tells the script that it was an error page.
    EXPECT_EQ(result.Real("status"), 0);
    EXPECT_EQ(result.Real("http_status"), 404);
    EXPECT_EQ(tree.Read("data/Game/pages/missing.html"), "page 404");
    // In the file form "result" is the full path of the written file, not its contents.
    EXPECT_EQ(result.Text("result"), tree.Save() + "/pages/missing.html");
}

TEST_F(HttpClient, CredentialsHeadersAndBodiesReachTheServer) {
    std::string url = server.Url("/echo");
    url.insert(7, "user:pw@");
    HttpEvent result = OneResult(Get(url));
    EXPECT_NE(result.Text("result").find("Authorization: Basic dXNlcjpwdw=="), std::string::npos) << result.Text("result");
    EXPECT_NE(result.Text("result").find("User-Agent: Vantaro HTTP"), std::string::npos);
    EXPECT_EQ(result.headers["X-Twice"], "first") << "the first of equal names is kept";

    // The body is 204,800 bytes, so the check covers a post far larger than its headers.
    const std::string body = Pattern(200 * 1024);
    result = OneResult(NetReal("http_post_string", {String(server.Url("/echo").c_str()), String(body.c_str())}));
    const std::string echoed = result.Text("result");
    // rfind with position 0 can match only at the very start, which makes this a starts-with test.
    EXPECT_EQ(echoed.rfind("POST /echo\n", 0), 0u);
    EXPECT_NE(echoed.find("Content-Type: application/x-www-form-urlencoded"), std::string::npos);
    EXPECT_NE(echoed.find("Accept: */*"), std::string::npos);
    // The line below subtracts the body's size from the echo's; with a shorter echo the unsigned
    // difference would wrap and substr would throw.
    ASSERT_GE(echoed.size(), body.size());
    EXPECT_EQ(echoed.substr(echoed.size() - body.size()), body);
}

// The method as given, and the accept line only for methods other than "GET".
TEST_F(HttpClient, GeneralRequestsSendTheirMethodAsGiven) {
    // The method is compared by case: "get" goes out in lower case and, not being "GET", gets the
    // accept line.
    struct Case {
        const char* method;
        bool accept;
    } cases[] = {{"GET", false}, {"get", true}, {"PUT", true}, {"DELETE", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        const double id = NetReal("http_request", {String(server.Url("/echo").c_str()), String(c.method), Number(-1), Number(-1)});
        HttpEvent result = OneResult(id);
        const std::string echoed = result.Text("result");
        EXPECT_EQ(echoed.rfind(std::string(c.method) + " /echo\n", 0), 0u) << echoed;
        EXPECT_EQ(echoed.find("Accept: */*") != std::string::npos, c.accept) << echoed;
        // The line above looks for the exact value, this one for any accept line at all, so a
        // "GET" carrying a different value would be caught here.
        EXPECT_EQ(echoed.find("Accept:") != std::string::npos, c.accept) << echoed;
    }
}

// The map asks for 10 bytes and both bodies hold 100. The buffer body is cut to 10 and the line
// says 10; the text body goes whole and the line is changed to 100.
TEST_F(HttpClient, TheContentLengthLineAlwaysNamesTheBytesSent) {
    // Each entry is given as a name, a number and a text; a null text makes the value the number,
    // so Content-Length is 10 and X-Note is "kept".
    const int32_t headers = CreateDsMap(2, "Content-Length", 10.0, nullptr, "X-Note", 0.0, "kept");
    const int32_t buffer = Buffer_Create(100, BUFFER_FIXED, 1);
    const std::string hundred = Pattern(100);
    std::memcpy(Buffer_Get(buffer)->data, hundred.data(), 100);
    // The memcpy writes straight into the buffer's memory, so the used size has to be set by hand
    // for the buffer to count as holding 100 bytes.
    Buffer_Get(buffer)->usedSize = 100;
    struct Case {
        RValue body;
        std::string sent;
    } cases[] = {
        {Number(buffer), hundred.substr(0, 10)}, // a buffer body stops at the smaller length
        {String(hundred.c_str()), hundred},      // a text body goes whole
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.sent.size());
        const double id = NetReal("http_request", {String(server.Url("/echo").c_str()), String("POST"),
                                                           Number(headers), c.body});
        HttpEvent result = OneResult(id);
        const std::string echoed = result.Text("result");
        EXPECT_NE(echoed.find("Content-Length: " + std::to_string(c.sent.size()) + "\n"), std::string::npos) << echoed;
        EXPECT_NE(echoed.find("X-Note: kept\n"), std::string::npos) << echoed;
        // The echo repeats the request with an empty line between headers and body, so whatever
        // follows the first "\n\n" is the body as sent.
        EXPECT_EQ(echoed.substr(echoed.find("\n\n") + 2), c.sent);
    }
    Buffer_Free(buffer);
    // The map is destroyed under the data-structure lock. The guard is taken only after the last
    // request has ended and holds until the test returns.
    DsMutexGuard ds;
    DS_DestroyMap(headers);
}

// A line break in a value would end the header line and let the rest pass as a header of its own;
// a space or a colon does not belong in a header name. The whole call is refused, instead of the
// entry being dropped.
TEST_F(HttpClient, HeaderEntriesThatWouldBreakTheRequestAreRefused) {
    struct Case {
        const char* name;
        const char* value;
    } cases[] = {{"X-Bad", "a\r\nInjected: 1"}, {"X-Bad", "a\nb"}, {"Bad Name", "v"}, {"Bad:Name", "v"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two cases share the name "X-Bad", so without this the second would pass on the message
        // printed for the first.
        console.Clear();
        const int32_t headers = CreateDsMap(1, c.name, 0.0, c.value);
        EXPECT_EQ(NetReal("http_request", {String(server.Url("/echo").c_str()), String("GET"), Number(headers), Number(-1)}),
                  -1);
        EXPECT_NE(console.Output().find(c.name), std::string::npos) << console.Output();
        // The guard lives until the end of the iteration, so the lock is free again when the next
        // case makes its map and its request.
        DsMutexGuard ds;
        DS_DestroyMap(headers);
    }
    EXPECT_EQ(AsyncRequests_Count(), 0);
}

// Two requests made while the buffer is empty: the first to end fills it from its position, the
// second appends.
TEST_F(HttpClient, AnEmptyBufferReceivesTheBodiesFromItsPosition) {
    const int32_t buffer = Buffer_Create(1, BUFFER_GROW, 1);
    for (int32_t i = 0; i < 2; ++i) {
        NetReal("http_request", {String(server.Url("/bytes/5").c_str()), String("GET"), Number(-1), Number(buffer)});
    }
    // Each of the two requests holds the buffer once, and no event has been delivered yet that
    // would let go of it.
    EXPECT_EQ(Buffer_Get(buffer)->refCount, 2) << "held while the requests run";
    std::vector<HttpEvent> results = Results(PumpResults(2));
    ASSERT_EQ(results.size(), 2u);
    // For a buffer, "result" is a number: where the data ends after this body was written. The
    // first gives 5 and the second 5 + 5 = 10, while the sizes checked below stay 5 for each
    // request.
    EXPECT_EQ(results[0].Real("result"), 5);
    EXPECT_EQ(results[1].Real("result"), 10);
    for (const HttpEvent& result : results) {
        EXPECT_EQ(result.Real("sizeDownloaded"), 5);
        EXPECT_EQ(result.Real("contentLength"), 5);
        EXPECT_EQ(result.Real("status"), 0);
    }
    IBuffer* data = Buffer_Get(buffer);
    // Both bodies are the same five letters, so the contents do not depend on which request ended
    // first.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data->data), 10), "abcdeabcde");
    EXPECT_EQ(data->refCount, 0);
    Buffer_Free(buffer);
}

TEST_F(HttpClient, NoTransferOutlivesTheReset) {
    const int32_t buffer = Buffer_Create(1, BUFFER_GROW, 1);
    // These names are never released, so none of the transfers can end by itself and the reset has
    // to break them off.
    for (int32_t i = 0; i < 3; ++i) Get(server.Url("/hold/never" + std::to_string(i)));
    NetReal("http_request", {String(server.Url("/hold/never9").c_str()), String("GET"), Number(-1), Number(buffer)});
    // Let the transfers reach the server.
    for (int32_t i = 0; i < 50 && HttpTransfers_Count() < 4; ++i) usleep(2000);
    // The wait above lasts about 100 ms at least when the count stays short, then the reset comes
    // regardless of how many transfers have begun.
    HttpWorkers_Reset();
    EXPECT_EQ(HttpTransfers_Count(), 0);
    EXPECT_EQ(HttpWorkers_Count(), 0);
    AsyncRequests_Clear();
    // The buffer was held by the fourth request. After the reset and the clearing its count must
    // be 0, or the hold would outlive the request.
    EXPECT_EQ(Buffer_Get(buffer)->refCount, 0) << "the buffer is given back without its event";
    EXPECT_TRUE(Pump().empty());
    // A new request starts the thread again.
    EXPECT_EQ(OneResult(Get(server.Url("/bytes/2"))).Text("result"), "ab");
    Buffer_Free(buffer);
}

// https through nginx and a test CA (SSL_CERT_FILE); a certificate for another name, or from a CA
// that is not trusted, ends the request without an answer.
TEST_F(HttpClient, SecureRequestsCheckTheCertificate) {
    // The three cases are a matching name from a trusted CA, a wrong name from a trusted CA, and a
    // matching name from an unknown CA; only the first may answer.
    struct Case {
        const char* certificateHost;
        bool trustTheCa;
        bool answered;
    } cases[] = {{"localhost", true, true}, {"other.example", true, false}, {"localhost", false, false}};
    const char* saved = std::getenv("SSL_CERT_FILE");
    // The value is copied because setenv may invalidate the text that getenv returned. Afterwards
    // `saved` itself serves only to tell whether the variable was set at all.
    const std::string savedValue = saved != nullptr ? saved : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.certificateHost) + (c.trustTheCa ? " trusted" : " untrusted"));
        console.Clear();
        // Each case gets a new folder with its own CA and certificate. It is declared before
        // nginx, which uses its files, and so outlives it.
        ScratchDir site;
        MakeTestCertificates(site, c.certificateHost);
        NginxServer nginx(site, site.Path() + "/server.pem", site.Path() + "/server.key");
        ASSERT_NE(nginx.Port(), 0) << site.Read("error.log");
        const std::string path = nginx.Serve("hello.txt", "hello over tls");
        if (c.trustTheCa) {
            // Set before the request of each case: the last one passes only if the trust given in
            // the earlier cases is not carried over.
            setenv("SSL_CERT_FILE", (site.Path() + "/ca.pem").c_str(), 1);
        } else {
            unsetenv("SSL_CERT_FILE"); // the system's trust store, which knows nothing of the test CA
        }
        // The host is written as "localhost" and not as an address, because this is the name the
        // certificate is checked against.
        HttpEvent result = OneResult(Get("https://localhost:" + std::to_string(nginx.Port()) + path));
        // The http status is 200 in all three cases, since a record begins with that value; only
        // the status, the result and the console show whether an answer came.
        EXPECT_EQ(result.Real("http_status"), 200) << "answered, or no status line read";
        EXPECT_EQ(result.Real("status"), c.answered ? 0 : -1);
        EXPECT_EQ(result.Text("result"), c.answered ? "hello over tls" : "");
        EXPECT_EQ(console.Output().find("HttpError:") != std::string::npos, !c.answered) << console.Output();
    }
    if (saved != nullptr) {
        setenv("SSL_CERT_FILE", savedValue.c_str(), 1);
    } else {
        unsetenv("SSL_CERT_FILE");
    }
}

// Calls BuildRequestHeaders directly. The length is passed in and out: with 4 in the map, -1 (no
// length given) becomes 4, 10 is lowered to 4, and 3 stays 3 as the smaller of the two.
TEST_F(HttpClient, RequestHeaderTextFollowsTheMapsOrder) {
    const int32_t headers = CreateDsMap(1, "Content-Length", 4.0, nullptr);
    struct Case {
        int32_t bodyLength;
        int32_t expected;
    } cases[] = {{-1, 4}, {10, 4}, {3, 3}};
    for (const Case& c : cases) {
        int32_t length = c.bodyLength;
        std::string text;
        std::string refused;
        ASSERT_TRUE(BuildRequestHeaders(headers, &length, &text, &refused));
        EXPECT_EQ(length, c.expected);
        EXPECT_EQ(text, "Content-Length: " + std::to_string(c.expected) + "\r\n");
    }
    // Without a map the call still succeeds: the old text is replaced by an empty one, and the
    // length of 7 is left alone.
    int32_t length = 7;
    std::string text = "stale";
    std::string refused;
    EXPECT_TRUE(BuildRequestHeaders(-1, &length, &text, &refused));
    EXPECT_EQ(text, "");
    EXPECT_EQ(length, 7);
    DsMutexGuard ds;
    DS_DestroyMap(headers);
}

// The sprite table, empty for one test and emptied again after it.
struct EmptySpriteTable {
    // The destructor runs when the test body returns, which is before TearDown resets the workers,
    // so a sprite test waits for its downloads or resets them itself.
    EmptySpriteTable() { Sprite_Init(); }
    ~EmptySpriteTable() { Sprite_Free(); }
};

// A 40 x 10 image whose every pixel differs, written as PNG by Debian's ImageMagick into the
// server's folder; its pixels as words in the engine's byte order (R, G, B, A in memory).
std::vector<uint32_t> ServeStrip(const ScratchDir& folder, const std::string& name) {
    std::vector<uint32_t> pixels;
    // Blue is x * 6 (at most 234) and green y * 20 (at most 180), so both fit a byte and together
    // single out the pixel; red varies as well. At x = 10, y = 1 red is 50, green 20 and blue 60,
    // which gives the word 0xFF3C1432.
    for (uint32_t y = 0; y < 10; ++y)
        for (uint32_t x = 0; x < 40; ++x) pixels.push_back(0xFF000000u | (x * 6) << 16 | (y * 20) << 8 | (x + y * 40) % 251);
    const std::string raw = folder.Write("strip.rgba", std::string(reinterpret_cast<const char*>(pixels.data()), pixels.size() * 4));
    // Raw RGBA data carries no dimensions, so the size and depth have to be given to the tool; the
    // "png:" prefix fixes the output format whatever `name` looks like.
    RunTool("/usr/bin/convert -size 40x10 -depth 8 'rgba:" + raw + "' 'png:" + folder.Path() + "/" + name + "'");
    return pixels;
}

// sprite_add of a URL answers the new slot at once, empty; its frames come with the "Image Loaded"
// event, whose map says how the download went. Only a 200 answer with a body is decoded.
TEST_F(HttpClient, SpritesNamedByUrlsFillWhenTheirImageHasLoaded) {
    EmptySpriteTable table;
    const std::vector<uint32_t> strip = ServeStrip(folder, "strip.png");
    folder.Write("notes.txt", "these are no pixels");
    struct Case {
        std::string url;
        double status, httpStatus;
        int32_t frames;
        const char* line; // what the console says, or null for nothing
    } cases[] = {
        {server.Url("/files/strip.png"), 0, 200, 4, nullptr},
        {server.Url("/files/notes.txt"), 0, 200, 0, "Failed to decode data in Sprite_Add "},
        {server.Url("/status/404"), 0, 404, 0, nullptr}, // a page, but no image is looked for in it
        {server.Url("/status/204"), -1, 204, 0, nullptr},
        {"http://a..b/strip.png", -1, 200, 0, "HttpError:"}, // no status line was read
        {server.Url("/cut/strip.png/40"), -1, 200, 0, "HttpError:"}, // a PNG cut short is no image
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        console.Clear();
        const int32_t before = Sprite_Count();
        // The second argument is the number of frames: a strip 40 pixels wide cut in 4 gives the
        // 10 x 10 frames compared below.
        const double index = NetReal("sprite_add", {String(c.url.c_str()), Number(4), Number(0), Number(0),
                                                            Number(0), Number(0)});
        ASSERT_EQ(index, before) << "a new slot at once";
        EXPECT_TRUE(Sprite_Exists(before));
        // Checked before any pump. The frames are filled in with the event, so the count is 0 here
        // even if the download has already ended.
        EXPECT_EQ(Sprite_FrameCount(before), 0) << "empty until the download ends";
        std::vector<HttpEvent> results = Results(PumpResults(1));
        ASSERT_EQ(results.size(), 1u) << console.Output();
        const HttpEvent& loaded = results[0];
        EXPECT_EQ(loaded.subtype, ASYNC_IMAGE_LOADED);
        EXPECT_EQ(loaded.Text("filename"), c.url);
        // In an image-loaded event the id is the sprite's index, not the id of a request.
        EXPECT_EQ(loaded.Real("id"), index);
        // The status tells about the download alone: notes.txt arrives whole and reports 0,
        // although no frame can be made from it.
        EXPECT_EQ(loaded.Real("status"), c.status);
        EXPECT_EQ(loaded.Real("http_status"), c.httpStatus);
        const CSprite* sprite = Sprite_Data(before);
        ASSERT_NE(sprite, nullptr);
        ASSERT_EQ(sprite->m_frameCount, c.frames);
        ASSERT_EQ(sprite->m_bitmaps.size(), static_cast<size_t>(c.frames));
        for (int32_t f = 0; f < c.frames; ++f) {
            ASSERT_EQ(sprite->m_bitmaps[f]->GetWidth(), 10);
            ASSERT_EQ(sprite->m_bitmaps[f]->GetHeight(), 10);
            for (int32_t y = 0; y < 10; ++y)
                for (int32_t x = 0; x < 10; ++x)
                    ASSERT_EQ(sprite->m_bitmaps[f]->Pixel(x, y), strip[static_cast<size_t>(y * 40 + f * 10 + x)])
                        << "frame " << f << " at " << x << ", " << y;
        }
        if (c.line != nullptr) {
            EXPECT_NE(console.Output().find(c.line), std::string::npos) << console.Output();
        } else {
            EXPECT_EQ(console.Output(), "");
        }
    }
    EXPECT_EQ(AsyncRequests_Count(), 0);
}

// A PNG bomb by URL: the download is whole, and its decode on the game thread refuses the image
// from its header, within a second and a few megabytes; the slot stays empty.
TEST_F(HttpClient, APngBombByUrlIsRefusedFromItsHeader) {
    EmptySpriteTable table;
    folder.Write("bomb.png", PngBomb(16384));
    const std::string url = server.Url("/files/bomb.png");
    const double index = NetReal("sprite_add", {String(url.c_str()), Number(1), Number(0), Number(0), Number(0), Number(0)});
    ASSERT_GE(index, 0);
    std::vector<HttpEvent> results;
    std::chrono::steady_clock::duration decode{};
    int64_t grown = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Measures each pump by itself, so after the loop `decode` and `grown` belong to the pump that
    // delivered the result, without the time spent waiting for the download.
    while (results.empty() && std::chrono::steady_clock::now() < end) {
        const int64_t peak = PeakResidentKilobytes();
        const auto start = std::chrono::steady_clock::now();
        results = Results(Pump());
        decode = std::chrono::steady_clock::now() - start;
        // The peak of resident memory only ever rises, so the difference is what this pump added
        // to it. The limit checked below is 16 * 1024 kilobytes, or 16 MB.
        grown = PeakResidentKilobytes() - peak;
        if (results.empty()) usleep(1000);
    }
    ASSERT_EQ(results.size(), 1u) << console.Output();
    EXPECT_LT(decode, std::chrono::seconds(1));
    EXPECT_LT(grown, 16 * 1024);
    EXPECT_EQ(results[0].subtype, ASYNC_IMAGE_LOADED);
    EXPECT_EQ(results[0].Real("http_status"), 200);
    EXPECT_EQ(Sprite_FrameCount(static_cast<int32_t>(index)), 0);
    // Both lines are searched as one text, so the PNG reader's message must come directly before
    // the sprite loader's, which ends in the URL.
    EXPECT_NE(console.Output().find("ReadPNG :: a PNG error occured\nFailed to decode data in Sprite_Add " + url),
              std::string::npos)
        << console.Output();
}

// sprite_replace of a URL answers 0 at once and fills the slot (made when it was empty) with the
// event; a sprite deleted while its image loads stays deleted and the event still comes.
TEST_F(HttpClient, SpritesReplacedOrDeletedWhileTheirImageLoads) {
    EmptySpriteTable table;
    ServeStrip(folder, "strip.png");
    const std::string url = server.Url("/files/strip.png");
    const int32_t existing = Sprite_AddEmpty();
    EXPECT_EQ(NetReal("sprite_replace", {Number(existing), String(url.c_str()), Number(2), Number(0), Number(0),
                                                 Number(0), Number(0)}),
              0);
    std::vector<HttpEvent> results = Results(PumpResults(1));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].Real("id"), existing);
    EXPECT_EQ(Sprite_FrameCount(existing), 2);
    // The 40 pixel strip cut into 2 frames gives a width of 20.
    EXPECT_EQ(Sprite_Data(existing)->m_width, 20);

    const double gone = NetReal("sprite_add", {String(url.c_str()), Number(1), Number(0), Number(0), Number(0), Number(0)});
    // Deleted before any pump, so the slot is already gone when the event for its image is
    // delivered.
    EXPECT_EQ(NetReal("sprite_delete", {Number(gone)}), 1);
    results = Results(PumpResults(1));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].Real("id"), gone);
    // The download itself succeeded, so the event reports 0 although there is no sprite left to
    // fill.
    EXPECT_EQ(results[0].Real("status"), 0);
    EXPECT_FALSE(Sprite_Exists(static_cast<int32_t>(gone)));
    // The console is not cleared in this test, so neither the replacement nor the deleted sprite
    // may have printed anything.
    EXPECT_EQ(console.Output(), "");
}

// A download that has not ended when the package goes takes its request with it: no event, and
// nothing left behind (the sanitizer builds see a leak).
TEST_F(HttpClient, ASpriteDownloadEndsWithTheRequests) {
    EmptySpriteTable table;
    const double index = NetReal("sprite_add", {String(server.Url("/hold/sprite").c_str()), Number(1), Number(0),
                                                        Number(0), Number(0), Number(0)});
    ASSERT_GE(index, 0);
    // Gives the download up to about 100 ms to start, so that the reset normally meets a transfer
    // in progress.
    for (int32_t i = 0; i < 50 && HttpTransfers_Count() < 1; ++i) usleep(2000);
    HttpWorkers_Reset();
    AsyncRequests_Clear();
    EXPECT_EQ(HttpTransfers_Count(), 0);
    EXPECT_TRUE(Pump().empty());
    EXPECT_EQ(Sprite_FrameCount(static_cast<int32_t>(index)), 0);
    // Lets go of the server's side of the request, which is still being held under this name.
    server.Release("sprite");
}

} // namespace
