#include "net/http_client.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/mman.h>
#include <unistd.h>

#include "data/ds/containers/ds_map.h"
#include "data/ds/ds_pools.h"
#include "foundation/containers/string_duplicate.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/text/console.h"
#include "script/values/ref_string.h"

namespace {

// Touched only on the game thread.
struct HttpWorkerTable {
    HTTP_REQ_CONTEXT_WIN32* requests[kHttpWorkers] = {};
    int32_t count = 0;
    bool errorLogging = false; // finished requests say their error text
};

HttpWorkerTable g_workers;

// An announced length pre-sizes the buffer only this far; a body may not pass the 32-bit range.
constexpr int64_t kPresizeLimit = 16 * 1024 * 1024;
constexpr int64_t kBodyLimit = 0x7FFFFFFF;
constexpr int64_t kLargeBody = 4 * 1024 * 1024;

// A large body fills a fresh block page after page: in 2 MiB pages where the system has them, 10 MiB
// cost a handful of page faults rather than 2,560 (on loopback, a good part of the download).
void AdviseLargePages(void* block, size_t size) {
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + size) & ~(page - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

bool IsWaitingHttp(const HTTP_REQ_CONTEXT* record) {
    return record->active && record->status >= HTTP_STATUS_WAITING_POST && record->status <= HTTP_STATUS_WAITING_REQUEST &&
           dynamic_cast<const HTTP_REQ_CONTEXT_WIN32*>(record) != nullptr;
}

// The pump's per-frame look at a running request: what its transfer has reached.
void PublishProgress(HTTP_REQ_CONTEXT* record) { static_cast<HTTP_REQ_CONTEXT_WIN32*>(record)->Publish(); }

int32_t WaitingStatus(HttpKind kind) {
    switch (kind) {
    case HttpKind::Get: return HTTP_STATUS_WAITING_GET;
    case HttpKind::Post: return HTTP_STATUS_WAITING_POST;
    case HttpKind::Request: break;
    }
    return HTTP_STATUS_WAITING_REQUEST;
}

int32_t Begin(HTTP_REQ_CONTEXT_WIN32* request) {
    const int32_t id = request->id;
    if (!StartHttpWorker(request)) {
        {
            MutexGuard http(HttpMutex_Get());
            request->status = WaitingStatus(request->kind);
        }
        // Its progress has nothing to show until it starts.
        AsyncRequests_Park(request);
    }
    return id;
}

} // namespace

HTTP_REQ_CONTEXT_WIN32::HTTP_REQ_CONTEXT_WIN32(const char* urlText, AsyncProcessCallback processCallback,
                                               AsyncRecordCallback cleanupCallback, void* data, HttpKind requestKind)
    // The buffer comes with the response: sized by its Content-Length, else kHttpBufferSize. Made
    // here, 128 KiB filled per request would be most of the work of a small GET.
    : HTTP_REQ_CONTEXT(urlText, 0, processCallback, cleanupCallback, data, false), kind(requestKind) {
    perFrame = PublishProgress;
}

HTTP_REQ_CONTEXT_WIN32::~HTTP_REQ_CONTEXT_WIN32() {
    MemoryManager_Free(errorText);
    // The record lends the body as its result buffer; the body goes back where it came from.
    if (resultBuffer == transferBuffer) resultBuffer = nullptr;
    std::free(transferBuffer);
}

HttpTransferRequest HTTP_REQ_CONTEXT_WIN32::Transfer() const {
    HttpTransferRequest transfer;
    transfer.url = url != nullptr ? url : "";
    transfer.method = kind == HttpKind::Post ? "POST" : "GET";
    if (kind == HttpKind::Post) {
        transfer.hasBody = true;
        transfer.body = body.data();
        transfer.bodyLength = body.size();
        transfer.acceptAny = true;
        transfer.formBody = true;
    }
    return transfer;
}

void HTTP_REQ_CONTEXT_WIN32::OnSent() {
    if (kind != HttpKind::Request) {
        liveStatus.store(HTTP_STATUS_SENT, std::memory_order_release);
        return;
    }
    const char* verb = static_cast<const HTTP_REQ_CONTEXT_FULL*>(this)->method;
    if (std::strcmp(verb, "POST") == 0) liveStatus.store(HTTP_STATUS_SENT_POST, std::memory_order_release);
    if (std::strcmp(verb, "GET") == 0) liveStatus.store(HTTP_STATUS_SENT, std::memory_order_release);
}

void HTTP_REQ_CONTEXT_WIN32::OnHeaders(int32_t code, const std::string& rawHeaders) {
    if (headersReady.load(std::memory_order_relaxed)) return; // the game thread may be reading the first
    int32_t announced = -1;
    for (size_t at = 0; at < rawHeaders.size();) {
        size_t end = rawHeaders.find("\r\n", at);
        if (end == std::string::npos) end = rawHeaders.size();
        if (strncasecmp(rawHeaders.c_str() + at, "Content-Length:", 15) == 0) {
            const long long value = std::atoll(rawHeaders.c_str() + at + 15);
            announced = static_cast<int32_t>(std::min<long long>(std::max<long long>(value, -1), kBodyLimit));
            break;
        }
        at = end + 2;
    }
    // Should the memory not be there, the body's first piece reports it.
    if (announced > transferSize) GrowTransferBuffer(std::min<int64_t>(announced, kPresizeLimit) + 1);
    transferHeaders = rawHeaders;
    liveCode.store(code, std::memory_order_relaxed);
    liveLength.store(announced, std::memory_order_relaxed);
    headersReady.store(true, std::memory_order_release);
    liveStatus.store(ASYNC_STATUS_RECEIVING, std::memory_order_release);
}

bool HTTP_REQ_CONTEXT_WIN32::GrowTransferBuffer(int64_t size) {
    // From the C library, not the engine's allocator: the transfer thread would take the
    // allocator's lock for every body the game thread frees, and wait whenever the game thread
    // holds it. A body is not cleared before it is written, and a large block grows where it lies
    // or has its pages moved, never copied, however often a body without a length outgrows it.
    void* grown = std::realloc(transferBuffer, static_cast<size_t>(size));
    if (grown == nullptr) return false;
    transferBuffer = static_cast<uint8_t*>(grown);
    transferSize = static_cast<int32_t>(size);
    if (size >= kLargeBody) AdviseLargePages(grown, static_cast<size_t>(size));
    return true;
}

bool HTTP_REQ_CONTEXT_WIN32::OnBody(const uint8_t* bytes, size_t length, std::string* error) {
    const int32_t received = liveBytes.load(std::memory_order_relaxed);
    const int64_t needed = static_cast<int64_t>(received) + static_cast<int64_t>(length);
    if (needed > kBodyLimit) {
        *error = "the body passes 2 GiB";
        return false;
    }
    if (needed > transferSize) {
        int64_t size = transferSize > 0 ? transferSize : kHttpBufferSize;
        while (size < needed) size = size * 3 / 2 + 1;
        if (!GrowTransferBuffer(std::min(size, kBodyLimit))) {
            *error = "out of memory for the body";
            return false;
        }
    }
    std::memcpy(transferBuffer + received, bytes, length);
    liveBytes.store(static_cast<int32_t>(needed), std::memory_order_release);
    return true;
}

void HTTP_REQ_CONTEXT_WIN32::OnFinished(const char* operation, const std::string& message) {
    if (operation[0] != 0) HttpRequest_FormatError(operation, message, this);
    finished.store(true, std::memory_order_release);
}

void HTTP_REQ_CONTEXT_WIN32::Publish() {
    if (!headersSeen && headersReady.load(std::memory_order_acquire)) {
        headersSeen = true;
        httpStatus = liveCode.load(std::memory_order_relaxed);
        contentLength = liveLength.load(std::memory_order_relaxed);
        ParseResponseHeaders(transferHeaders, headerMap);
    }
    const int32_t live = liveStatus.load(std::memory_order_acquire);
    if (live != 0 && status != ASYNC_STATUS_COMPLETE) status = live;
    bytesReceived = liveBytes.load(std::memory_order_acquire);
}

HTTP_REQ_CONTEXT_FULL::HTTP_REQ_CONTEXT_FULL(const char* urlText, const char* methodText, const char* headers,
                                             AsyncProcessCallback processCallback, AsyncRecordCallback cleanupCallback,
                                             void* data)
    : HTTP_REQ_CONTEXT_WIN32(urlText, processCallback, cleanupCallback, data, HttpKind::Request),
      method(String_Duplicate(methodText != nullptr ? methodText : "GET")),
      headerText(String_Duplicate(headers != nullptr ? headers : "")) {}

HTTP_REQ_CONTEXT_FULL::~HTTP_REQ_CONTEXT_FULL() {
    MemoryManager_Free(method);
    MemoryManager_Free(headerText);
}

HttpTransferRequest HTTP_REQ_CONTEXT_FULL::Transfer() const {
    HttpTransferRequest transfer;
    transfer.url = url != nullptr ? url : "";
    transfer.method = method;
    transfer.headerText = headerText;
    transfer.hasBody = bodyLength > 0;
    transfer.body = body.data();
    transfer.bodyLength = static_cast<size_t>(bodyLength);
    transfer.acceptAny = std::strcmp(method, "GET") != 0;
    return transfer;
}

int32_t HttpGet(const char* url, AsyncProcessCallback process, AsyncRecordCallback cleanup, void* userData) {
    return Begin(new HTTP_REQ_CONTEXT_WIN32(url, process, cleanup, userData, HttpKind::Get));
}

int32_t HttpPost(const char* url, const char* body, AsyncProcessCallback process, AsyncRecordCallback cleanup,
                 void* userData) {
    auto* request = new HTTP_REQ_CONTEXT_WIN32(url, process, cleanup, userData, HttpKind::Post);
    if (body != nullptr) {
        request->body.assign(body, body + std::strlen(body));
        request->bodyLength = static_cast<int32_t>(request->body.size());
    }
    return Begin(request);
}

int32_t HttpRequest(const char* url, const char* method, const char* headerText, const void* body,
                    AsyncProcessCallback process, AsyncRecordCallback cleanup, void* userData, int32_t bodySize) {
    auto* request = new HTTP_REQ_CONTEXT_FULL(url, method, headerText, process, cleanup, userData);
    if (body != nullptr) {
        const auto* bytes = static_cast<const uint8_t*>(body);
        const size_t length = bodySize < 0 ? std::strlen(static_cast<const char*>(body)) : static_cast<size_t>(bodySize);
        request->body.assign(bytes, bytes + length);
        request->bodyLength = static_cast<int32_t>(length);
    }
    return Begin(request);
}

bool StartHttpWorker(HTTP_REQ_CONTEXT_WIN32* request) {
    if (g_workers.count >= kHttpWorkers) return false;
    std::string error;
    AsyncRequests_Unpark(request);
    {
        MutexGuard http(HttpMutex_Get());
        request->status = ASYNC_STATUS_STARTED;
    }
    if (!HttpTransfers_Start(request->Transfer(), request, &error)) {
        HttpReportError("Create Http Thread", error);
        RemoveAsyncRequest(request);
        // No event comes for it, but what it carries still goes.
        if (request->cleanup != nullptr) request->cleanup(request);
        delete request;
        return true;
    }
    g_workers.requests[g_workers.count++] = request;
    return true;
}

void ReapHttpWorkers() {
    for (int32_t i = 0; i < g_workers.count;) {
        HTTP_REQ_CONTEXT_WIN32* request = g_workers.requests[i];
        if (!request->finished.load(std::memory_order_acquire)) {
            ++i;
            continue;
        }
        {
            MutexGuard http(HttpMutex_Get());
            DsMutexGuard ds;
            if (request->errorText != nullptr && g_workers.errorLogging)
                OutputConsole->Output("HttpError:%s\n", request->errorText);
            // Without a status line read (the request failed before any response) the record
            // keeps the http status it began with, 200.
            request->Publish();
            request->failed = request->errorText != nullptr;
            // The transfer is over: the record reads its body where it lies.
            delete[] request->resultBuffer;
            request->resultBuffer = request->transferBuffer;
            request->bufferSize = request->transferSize;
            request->status = ASYNC_STATUS_COMPLETE;
        }
        const bool wasFull = g_workers.count == kHttpWorkers;
        g_workers.requests[i] = g_workers.requests[--g_workers.count];
        g_workers.requests[g_workers.count] = nullptr;
        if (!wasFull) continue;
        HTTP_REQ_CONTEXT* oldest = AsyncRequests_FindOldest(IsWaitingHttp);
        if (oldest != nullptr) StartHttpWorker(static_cast<HTTP_REQ_CONTEXT_WIN32*>(oldest));
    }
}

int32_t HttpWorkers_Count() { return g_workers.count; }

void Http_SetErrorLogging(bool on) { g_workers.errorLogging = on; }

void HttpWorkers_Reset() {
    HttpTransfers_StopAll();
    g_workers = HttpWorkerTable{};
}

void HttpReportError(const char* operation, const std::string& message) {
    OutputConsole->Output("%s: %s\n", operation, message.c_str());
}

void HttpRequest_FormatError(const char* operation, const std::string& message, HTTP_REQ_CONTEXT_WIN32* request) {
    const std::string text = std::string(operation) + ": " + message + "\n";
    MemoryManager_Free(request->errorText);
    request->errorText = String_Duplicate(text.c_str());
}

void ParseResponseHeaders(const std::string& rawHeaders, int32_t map) {
    DsMutexGuard ds;
    CDS_Map* headers = DS_GetMap(map);
    if (headers == nullptr) return;
    for (size_t at = 0; at < rawHeaders.size();) {
        size_t end = rawHeaders.find("\r\n", at);
        if (end == std::string::npos) end = rawHeaders.size();
        const std::string line = rawHeaders.substr(at, end - at);
        at = end + 2;
        const size_t colon = line.find(": ");
        if (colon == std::string::npos || colon == 0) continue;
        const std::string name = line.substr(0, colon);
        const std::string value = line.substr(colon + 2);
        RValue key;
        RValue_InitString(&key, name.c_str());
        if (!headers->Exists(&key)) headers->AddKeyValue(name.c_str(), 0.0, value.c_str());
        RValue_SetUndefined(&key);
    }
}
