/*
 * Runs HTTP transfers against a local Python server and checks what comes back through their
 * callbacks. Each test hands a request and a sink to HttpTransfers_Start, then polls the sinks
 * from the test thread while the transfer thread fills them in. The transfers belong to the whole
 * process, not to a test, so the tests that start some end with HttpTransfers_StopAll and check
 * that the count is back at zero.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/http/http_transfers.h"
#include "support/external_tools.h"
#include "support/python_http_server.h"

namespace {

// What the transfer thread told one transfer, kept under a lock of its own.
class RecordingSink : public HttpTransferSink {
public:
    void OnSent() override {
        std::lock_guard<std::mutex> hold(m_lock);
        ++m_sent;
    }
    void OnHeaders(int32_t code, const std::string& raw) override {
        std::lock_guard<std::mutex> hold(m_lock);
        m_code = code;
        m_headers = raw;
    }
    bool OnBody(const uint8_t* bytes, size_t length, std::string*) override {
        std::lock_guard<std::mutex> hold(m_lock);
        m_largestPiece = std::max(m_largestPiece, length);
        m_body.append(reinterpret_cast<const char*>(bytes), length);
        return true;
    }
    // An empty operation leaves out the ": " separator, so a finish with two empty strings leaves
    // Failure() empty, which the tests take as success.
    void OnFinished(const char* operation, const std::string& message) override {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_failure = std::string(operation) + (operation[0] != 0 ? ": " : "") + message;
        }
        // Set last, after the failure text is stored, so a test that sees Finished() can read the
        // final result.
        m_finished.store(true);
    }

    bool Finished() const { return m_finished.load(); }
    int32_t Code() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_code;
    }
    std::string Body() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_body;
    }
    std::string Failure() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_failure;
    }
    int32_t Sent() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_sent;
    }
    size_t LargestPiece() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_largestPiece;
    }

private:
    // Guards every field below except m_finished, which is atomic so that it can be polled without
    // the lock.
    std::mutex m_lock;
    int32_t m_sent = 0;
    int32_t m_code = 0;
    std::string m_headers;
    std::string m_body;
    std::string m_failure;
    size_t m_largestPiece = 0;
    std::atomic<bool> m_finished{false};
};

// Polls up to 2000 times, 5 ms apart, so it gives up after roughly 10 seconds. An empty list
// counts as finished at once.
bool WaitAll(const std::vector<std::unique_ptr<RecordingSink>>& sinks) {
    for (int32_t i = 0; i < 2000; ++i) {
        bool all = true;
        for (const auto& sink : sinks) all = all && sink->Finished();
        if (all) return true;
        usleep(5000);
    }
    return false;
}

HttpTransferRequest Get(const std::string& url) {
    HttpTransferRequest request;
    request.url = url;
    request.method = "GET";
    return request;
}

// Many transfers at once on the one thread, while the caller keeps handing more over.
TEST(HttpTransfers, ManyTransfersRunTogetherOnTheThread) {
    ScratchDir folder;
    PythonHttpServer server(folder);
    ASSERT_NE(server.Port(), 0);
    std::vector<std::unique_ptr<RecordingSink>> sinks;
    std::string error;
    for (int32_t i = 0; i < 24; ++i) {
        // Start gets a raw pointer to the sink. The vector may reallocate as it grows, but each
        // sink stays at its own heap address.
        sinks.push_back(std::make_unique<RecordingSink>());
        // Sizes run from 1000 to 162000 bytes; from i = 5 (36000) on, a body exceeds the
        // 32768-byte piece limit checked below and must arrive in several pieces.
        const int32_t size = 1000 + i * 7000;
        ASSERT_TRUE(HttpTransfers_Start(Get(server.Url("/bytes/" + std::to_string(size))), sinks.back().get(), &error))
            << error;
    }
    ASSERT_TRUE(WaitAll(sinks));
    for (int32_t i = 0; i < 24; ++i) {
        RecordingSink& sink = *sinks[static_cast<size_t>(i)];
        EXPECT_EQ(sink.Code(), 200);
        EXPECT_EQ(sink.Sent(), 1);
        EXPECT_EQ(sink.Failure(), "");
        const std::string body = sink.Body();
        ASSERT_EQ(body.size(), static_cast<size_t>(1000 + i * 7000));
        // The byte at offset n is the letter n % 26. A stride of 997 moves 9 letters on each time
        // (a, j, s, ...), so misplaced pieces show up without comparing every byte.
        for (size_t at = 0; at < body.size(); at += 997) ASSERT_EQ(body[at], static_cast<char>('a' + at % 26));
        EXPECT_LE(sink.LargestPiece(), 32768u);
    }
    // Read without further waiting: a transfer must have left the count by the time its sink
    // reports finished.
    EXPECT_EQ(HttpTransfers_Count(), 0);
    HttpTransfers_StopAll();
}

// Stopping takes every running transfer away without a word to its sink, and the thread ends.
TEST(HttpTransfers, StoppingLeavesNoTransferBehind) {
    ScratchDir folder;
    PythonHttpServer server(folder);
    ASSERT_NE(server.Port(), 0);
    std::vector<std::unique_ptr<RecordingSink>> sinks;
    std::string error;
    for (int32_t i = 0; i < 4; ++i) {
        sinks.push_back(std::make_unique<RecordingSink>());
        ASSERT_TRUE(HttpTransfers_Start(Get(server.Url("/hold/never")), sinks.back().get(), &error)) << error;
    }
    // Gives the last request up to 200 ms to go out, so that the stop meets transfers under way;
    // the test goes on even if it has not.
    for (int32_t i = 0; i < 100 && sinks.back()->Sent() == 0; ++i) usleep(2000);
    HttpTransfers_StopAll();
    EXPECT_EQ(HttpTransfers_Count(), 0);
    for (const auto& sink : sinks) EXPECT_FALSE(sink->Finished());
    sinks.clear(); // nothing may reach them now

    auto after = std::make_unique<RecordingSink>();
    // Starting again after a stop must work. Moving the unique_ptr below leaves the sink where it
    // is, so the pointer given here stays valid.
    ASSERT_TRUE(HttpTransfers_Start(Get(server.Url("/bytes/3")), after.get(), &error)) << error;
    std::vector<std::unique_ptr<RecordingSink>> one;
    one.push_back(std::move(after));
    ASSERT_TRUE(WaitAll(one));
    EXPECT_EQ(one[0]->Body(), "abc");
    HttpTransfers_StopAll();
    server.Release("never");
}

TEST(HttpTransfers, UrlsLibcurlCannotParseAreRefusedAtTheStart) {
    RecordingSink sink;
    std::string error;
    // No host, a space in the host with a port above 65535, and plain words with no scheme.
    for (const char* url : {"http://", "http://exa mple.com:99999/", "not a url"}) {
        SCOPED_TRACE(url);
        // Cleared each round, so an earlier URL's message cannot satisfy the check.
        error.clear();
        EXPECT_FALSE(HttpTransfers_Start(Get(url), &sink, &error));
        EXPECT_NE(error, "");
    }
    EXPECT_EQ(HttpTransfers_Count(), 0);
}

} // namespace
