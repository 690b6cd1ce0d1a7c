#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "objects/events/async_requests.h"
#include "platform/http/http_transfers.h"

// The HTTP client: GET, form POST and general requests as records on the request list, at most 8
// transferring at once (the rest wait, oldest first), their responses collected into the records
// on the transfer thread and reaped on the game thread by the pump.

enum HttpRequestStatus : int32_t {
    HTTP_STATUS_SENT = 5,
    HTTP_STATUS_SENT_POST = 6,
    HTTP_STATUS_WAITING_POST = 8,
    HTTP_STATUS_WAITING_GET = 9,
    HTTP_STATUS_WAITING_REQUEST = 10,
};

constexpr int32_t kHttpWorkers = 8;
constexpr int32_t kHttpBufferSize = 131072;

enum class HttpKind { Get, Post, Request };

// The transfer thread writes only the transfer's side of the record (the live values, its own
// buffer, the header text and the error text), never under a lock; the game thread copies the live
// values into the record as the pump passes it (`Publish`) and takes the buffer and the error text
// once `finished` is set.
struct HTTP_REQ_CONTEXT_WIN32 : HTTP_REQ_CONTEXT, HttpTransferSink {
    HTTP_REQ_CONTEXT_WIN32(const char* url, AsyncProcessCallback process, AsyncRecordCallback cleanup, void* userData,
                           HttpKind kind);
    ~HTTP_REQ_CONTEXT_WIN32() override;

    void OnSent() override;
    void OnHeaders(int32_t code, const std::string& rawHeaders) override;
    bool OnBody(const uint8_t* bytes, size_t length, std::string* error) override;
    void OnFinished(const char* operation, const std::string& message) override;

    virtual HttpTransferRequest Transfer() const;
    // On the game thread, under "HttpMutex": the transfer's progress into the record.
    void Publish();
    // False, the buffer as it was, when there is no memory for it.
    bool GrowTransferBuffer(int64_t size);

    HttpKind kind;
    std::vector<uint8_t> body; // what is sent, apart from the buffer the response fills
    int32_t bodyLength = 0;
    char* errorText = nullptr; // null until the first error
    bool headersSeen = false;  // the game thread has taken a response's header block
    // The transfer's side.
    std::atomic<int32_t> liveStatus{0}; // 0 until sent
    std::atomic<int32_t> liveBytes{0};
    std::atomic<int32_t> liveLength{-1};
    std::atomic<int32_t> liveCode{0};
    std::atomic<bool> headersReady{false}; // `transferHeaders` is whole
    std::string transferHeaders;
    uint8_t* transferBuffer = nullptr; // C library memory; lent as `resultBuffer` once finished
    int32_t transferSize = 0;
    std::atomic<bool> finished{false};
};

struct HTTP_REQ_CONTEXT_FULL : HTTP_REQ_CONTEXT_WIN32 {
    HTTP_REQ_CONTEXT_FULL(const char* url, const char* method, const char* headerText, AsyncProcessCallback process,
                          AsyncRecordCallback cleanup, void* userData);
    ~HTTP_REQ_CONTEXT_FULL() override;
    HttpTransferRequest Transfer() const override;

    char* method;
    char* headerText;
};

// Each starts a request and answers its id; the record is started at once or waits for a worker.
int32_t HttpGet(const char* url, AsyncProcessCallback process, AsyncRecordCallback cleanup, void* userData);
int32_t HttpPost(const char* url, const char* body, AsyncProcessCallback process, AsyncRecordCallback cleanup,
                 void* userData);
// A body size below 0 is a text body (its strlen).
int32_t HttpRequest(const char* url, const char* method, const char* headerText, const void* body,
                    AsyncProcessCallback process, AsyncRecordCallback cleanup, void* userData, int32_t bodySize);

// False when every worker is busy. A transfer that cannot be made is reported, and its record
// unlinked and deleted (no event ever comes for it).
bool StartHttpWorker(HTTP_REQ_CONTEXT_WIN32* request);
// Once a frame, before the pump walks the list: finished transfers complete (status 7), and for
// each that freed a full table the oldest waiting request starts.
void ReapHttpWorkers();
// Workers running now.
int32_t HttpWorkers_Count();
// While on (the HTTP built-ins and sprites loaded from URLs turn it on), a finished request that
// carries an error text writes "HttpError:" and the text to the output console. Off after a reset.
void Http_SetErrorLogging(bool on);
// Every transfer stops and the table empties (the records stay on the list for its own clearing).
void HttpWorkers_Reset();

void HttpReportError(const char* operation, const std::string& message);
// The same text as the report, kept as the request's error text.
void HttpRequest_FormatError(const char* operation, const std::string& message, HTTP_REQ_CONTEXT_WIN32* request);

// Every header line "Name: value" of a raw block (CR LF ends) into the map, the first of equal
// names kept; under "DsMutex".
void ParseResponseHeaders(const std::string& rawHeaders, int32_t map);
