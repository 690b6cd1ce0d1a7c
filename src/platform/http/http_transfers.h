#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// HTTP transfers over libcurl on one transfer thread of their own, which owns a multi handle and
// drives every running transfer with it. The caller hands a transfer over with `HttpTransfers_Start`
// and hears of it only through its sink, on the transfer thread, until the sink's `OnFinished`
// (called once, last) or `HttpTransfers_StopAll`.

class HttpTransferSink {
public:
    virtual ~HttpTransferSink() = default;
    // The request is about to go out.
    virtual void OnSent() = 0;
    // A final header block has ended: the status code and the raw header lines (CR LF ends, the
    // status line first). Blocks of interim answers and followed redirects are not reported.
    virtual void OnHeaders(int32_t code, const std::string& rawHeaders) = 0;
    // The next piece of the body, at most 32 KiB; false ends the transfer with `error`.
    virtual bool OnBody(const uint8_t* bytes, size_t length, std::string* error) = 0;
    // The operation that failed ("InternetConnect", "HttpSendRequest", "InternetReadFile") and
    // libcurl's message; both empty on success.
    virtual void OnFinished(const char* operation, const std::string& message) = 0;
};

struct HttpTransferRequest {
    std::string url;
    std::string method;     // sent as given
    std::string headerText; // "Name: value" lines, each ending CR LF; a Content-Length line is ignored
    const uint8_t* body = nullptr; // kept alive by the caller until the transfer finishes
    size_t bodyLength = 0;
    bool hasBody = false;
    bool acceptAny = false; // "Accept: */*"; otherwise no Accept line
    bool formBody = false;  // "Content-Type: application/x-www-form-urlencoded"
};

// Start and StopAll are called from one thread, the game's.
// Starts the thread and the multi handle at the first call. False (and `error` set) when the URL
// is refused or the thread cannot start; the sink is then never called. A transfer libcurl cannot
// set up on the thread ends at once through `OnFinished` ("InternetConnect").
bool HttpTransfers_Start(const HttpTransferRequest& request, HttpTransferSink* sink, std::string* error);

// Takes every transfer off the multi handle without calling its sink, and ends the thread. The
// next start begins again.
void HttpTransfers_StopAll();

// Transfers the thread holds now (waiting to be added or running).
int32_t HttpTransfers_Count();
