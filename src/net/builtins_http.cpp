/*
 * Starts HTTP requests for scripts and turns each finished one into a map for the HTTP event. A
 * built-in checks its arguments, then hands the client a result function and, where there is user
 * data, a cleanup function; a refused call gives the script -1. TextResult, FileResult and
 * BufferResult differ in where the body goes, but all build the map, add any error text and answer
 * ASYNC_HTTP. User data is heap memory that the result function frees, or the cleanup function
 * when no event comes.
 */
#include "net/builtins_http.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "data/buffer/buffer.h"
#include "data/buffer/buffer_ranges.h"
#include "data/buffer/buffer_table.h"
#include "data/ds/containers/ds_map.h"
#include "data/ds/ds_pools.h"
#include "data/ds/text/async_maps.h"
#include "foundation/containers/string_duplicate.h"
#include "foundation/files/file_areas.h"
#include "foundation/memory/memory_manager.h"
#include "files/create_parent_directory.h"
#include "foundation/text/console.h"
#include "net/http_client.h"
#include "objects/events/event_types.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/builtins/builtins_string.h"
#include "script/values/ref_string.h"

namespace {

bool UsableUrl(const char* url) {
    return url != nullptr && (std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0);
}

// The response's status code; 200, as the record began, when the request failed before any
// status line was read.
double ResponseCode(const HTTP_REQ_CONTEXT* record) { return static_cast<double>(record->httpStatus); }

// A transfer that ended with an error reports status -1 whatever it received, and its error text
// under "error" (its line without the line end), so that a body cut short is never taken for the
// whole one.
double ResultStatus(const HTTP_REQ_CONTEXT* record) { return !record->failed && record->bytesReceived > 0 ? 0.0 : -1.0; }

void AddErrorText(const HTTP_REQ_CONTEXT* record, int32_t map) {
    // The error text is a member of the derived record, so a record of another type adds none.
    const auto* request = dynamic_cast<const HTTP_REQ_CONTEXT_WIN32*>(record);
    if (!record->failed || request == nullptr || request->errorText == nullptr) return;
    std::string text = request->errorText;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // One lock covers both finding the map and adding to it.
    DsMutexGuard ds;
    if (CDS_Map* target = DS_GetMap(map)) target->AddKeyValue("error", 0.0, text.c_str());
}

int32_t TextResult(HTTP_REQ_CONTEXT* record, void* userData, int32_t* mapOut) {
    std::string text;
    if (record->resultBuffer != nullptr && record->bytesReceived > 0) {
        const char* bytes = reinterpret_cast<const char*>(record->resultBuffer);
        // The length is bounded by the bytes received, so the buffer need not end in a zero. A
        // zero inside the body ends the text early: the five bytes a, b, 0, c, d give "ab".
        text.assign(bytes, strnlen(bytes, static_cast<size_t>(record->bytesReceived)));
    }
    *mapOut = CreateDsMap(6, "id", static_cast<double>(record->id), nullptr, "url", 0.0, record->url, "result", 0.0,
                          text.c_str(), "http_status", ResponseCode(record), nullptr, "response_headers",
                          static_cast<double>(record->headerMap), nullptr, "status", ResultStatus(record), nullptr);
    AddErrorText(record, *mapOut);
    MemoryManager_Free(userData);
    return ASYNC_HTTP;
}

// Serves both as the last step of FileResult and as the cleanup function in F_HttpGetFile.
// Clearing the pointer keeps a second run on the same record from freeing the same path again.
void FreeUserData(HTTP_REQ_CONTEXT* record) {
    MemoryManager_Free(record->userData);
    record->userData = nullptr;
}

int32_t FileResult(HTTP_REQ_CONTEXT* record, void* userData, int32_t* mapOut) {
    const char* path = static_cast<const char*>(userData);
    const auto* request = dynamic_cast<const HTTP_REQ_CONTEXT_WIN32*>(record);
    // No response, or one cut short: an existing file stays as it was.
    const bool answered = (request == nullptr || request->headersSeen) && !record->failed;
    // Gives the write a valid address when the answer had no body. An empty file written this way
    // reports status 0, whereas ResultStatus gives -1 when no bytes came.
    static const uint8_t kNothing = 0;
    const uint8_t* bytes = record->resultBuffer != nullptr ? record->resultBuffer : &kNothing;
    const bool written = answered && WriteSaveAreaFile(path, bytes, record->bytesReceived);
    *mapOut = CreateDsMap(6, "id", static_cast<double>(record->id), nullptr, "url", 0.0, record->url, "result", 0.0,
                          path, "http_status", ResponseCode(record), nullptr, "response_headers",
                          static_cast<double>(record->headerMap), nullptr, "status", written ? 0.0 : -1.0, nullptr);
    AddErrorText(record, *mapOut);
    // The path is the user data itself, so it must outlast both the write and the building of the
    // map.
    FreeUserData(record);
    return ASYNC_HTTP;
}

// The user data of a request that fills a buffer. It holds the index, not the pointer, so the
// buffer is looked up afresh when the request ends and may be gone by then.
struct ReceivingBuffer {
    int32_t index;
};

// Copies the body in at the buffer's current position and moves the position to the end of what
// was written. The "result" entry is that new position, or -1 when the buffer no longer exists.
int32_t BufferResult(HTTP_REQ_CONTEXT* record, void* userData, int32_t* mapOut) {
    auto* receiving = static_cast<ReceivingBuffer*>(userData);
    IBuffer* buffer = Buffer_Get(receiving->index);
    double position = -1;
    if (buffer != nullptr) {
        const int32_t end = CopyMemoryToBuffer(buffer, record->resultBuffer, record->bytesReceived, 0,
                                               record->bytesReceived, buffer->position, buffer->kind == BUFFER_GROW,
                                               buffer->kind == BUFFER_WRAP, false);
        buffer->Seek(BUFFER_SEEK_START, end);
        position = buffer->position;
        // Gives back the count taken in F_HttpRequest.
        if (--buffer->refCount < 0) OutputConsole->Output("Decrementing buffer ref count to less than zero\n");
    }
    *mapOut = CreateDsMap(8, "id", static_cast<double>(record->id), nullptr, "url", 0.0, record->url, "result", position,
                          nullptr, "http_status", ResponseCode(record), nullptr, "response_headers",
                          static_cast<double>(record->headerMap), nullptr, "contentLength",
                          static_cast<double>(record->bytesReceived), nullptr, "sizeDownloaded",
                          static_cast<double>(record->bytesReceived), nullptr, "status", ResultStatus(record), nullptr);
    AddErrorText(record, *mapOut);
    delete receiving;
    // ReleaseReceivingBuffer returns at once on null, so the count is not given back a second time
    // if it runs after this.
    record->userData = nullptr;
    return ASYNC_HTTP;
}

// A request that ends without its event (the package went) still gives its buffer back.
void ReleaseReceivingBuffer(HTTP_REQ_CONTEXT* record) {
    auto* receiving = static_cast<ReceivingBuffer*>(record->userData);
    if (receiving == nullptr) return;
    if (IBuffer* buffer = Buffer_Get(receiving->index)) --buffer->refCount;
    delete receiving;
    record->userData = nullptr;
}

// A token is one or more visible ASCII characters, none of them a separator: "X-Id" passes, while
// "X Id", "X:" and an empty name do not.
bool IsToken(const std::string& name) {
    if (name.empty()) return false;
    for (unsigned char c : name) {
        if (c <= 32 || c >= 127 || std::strchr("\"(),/:;<=>?@[\\]{}", c) != nullptr) return false;
    }
    return true;
}

// The text from String_TextOfValue is this function's to free, so it is copied first. A null text
// becomes an empty string, which IsToken then refuses if it was a header's name.
std::string TextOf(const RValue* value) {
    char* text = String_TextOfValue(value);
    std::string out = text != nullptr ? text : "";
    MemoryManager_Free(text);
    return out;
}

} // namespace

// Works in two passes. The first checks every entry and settles the body length, the second writes
// the lines, so a refusal leaves the text empty and a Content-Length line carries the settled
// number. A map that does not exist is no error: it answers true with no headers.
bool BuildRequestHeaders(int32_t map, int32_t* bodyLength, std::string* text, std::string* refused) {
    text->clear();
    DsMutexGuard ds;
    CDS_Map* headers = map >= 0 ? DS_GetMap(map) : nullptr;
    if (headers == nullptr) return true;
    struct Line {
        std::string name, value;
        bool length;
    };
    std::vector<Line> lines;
    for (DsMapEntry* entry = headers->FindFirst(); entry != nullptr; entry = headers->FindNext(&entry->key)) {
        Line line{TextOf(&entry->key), TextOf(&entry->value), false};
        // A line break in a value would begin a new header line. One bad entry refuses the whole
        // set, not just its own line.
        if (!IsToken(line.name) || line.value.find_first_of("\r\n") != std::string::npos) {
            *refused = line.name;
            return false;
        }
        if (RValue_Kind(&entry->key) == KIND_STRING && line.name == "Content-Length") {
            const int32_t announced = std::atoi(line.value.c_str());
            // The announced length can lower the body's length but not raise it: with a body of
            // 10, announcing 4 gives 4 and announcing 20 leaves 10. A negative length, meaning no
            // body, takes the announced number.
            if (*bodyLength < 0 || *bodyLength > announced) *bodyLength = announced;
            line.length = true;
        }
        lines.push_back(std::move(line));
    }
    for (const Line& line : lines) {
        *text += line.name + ": " + (line.length ? std::to_string(*bodyLength) : line.value) + "\r\n";
    }
    return true;
}

BUILTIN(F_HttpGet, 1) {
    Http_SetErrorLogging(true);
    const char* url = ArgGetString(args, 0);
    RValue_SetReal(result, UsableUrl(url) ? HttpGet(url, TextResult, nullptr, nullptr) : -1);
}

BUILTIN(F_HttpPostString, 2) {
    Http_SetErrorLogging(true);
    const char* url = ArgGetString(args, 0);
    const char* body = ArgGetString(args, 1);
    RValue_SetReal(result, UsableUrl(url) ? HttpPost(url, body, TextResult, nullptr, nullptr) : -1);
}

BUILTIN(F_HttpGetFile, 2) {
    Http_SetErrorLogging(true);
    // Set first, so that each early return below reports failure.
    RValue_SetReal(result, -1);
    const char* url = ArgGetString(args, 0);
    const char* name = ArgGetString(args, 1);
    if (!UsableUrl(url) || name == nullptr) return;
    // A name the save area refuses is refused here, before anything is asked of the server.
    char path[1024];
    if (ResolveSavePath(path, sizeof path, name) < 0 || path[0] == '\0') return;
    // The file's folders are there from the call on, whatever the request comes to.
    CreateParentDirectory(path);
    // The path is a local array that ends with this call while the request goes on, so the request
    // gets its own copy, freed by FileResult or FreeUserData.
    RValue_SetReal(result, HttpGet(url, FileResult, FreeUserData, String_Duplicate(path)));
}

// The fourth argument decides the mode. A string is sent as the body; a buffer with content is
// sent too, and both get the answer as text. An empty buffer instead receives the answer, and the
// request goes out without a body. An index that names no buffer sends no body and gets text.
BUILTIN(F_HttpRequest, 4) {
    Http_SetErrorLogging(true);
    RValue_SetReal(result, -1);
    const char* url = ArgGetString(args, 0);
    const char* method = ArgGetString(args, 1);
    const int32_t headerMap = ArgGetInt32(args, 2);
    const char* textBody = RValue_Kind(&args[3]) == KIND_STRING ? ArgGetString(args, 3) : nullptr;
    const void* body = nullptr;
    int32_t bodyLength = -1;
    IBuffer* receiving = nullptr;
    int32_t receivingIndex = -1;
    if (textBody != nullptr) {
        body = textBody;
        bodyLength = static_cast<int32_t>(std::strlen(textBody));
    } else {
        receivingIndex = ArgGetInt32(args, 3);
        IBuffer* buffer = Buffer_Get(receivingIndex);
        if (buffer != nullptr && buffer->usedSize != 0) {
            body = buffer->data;
            bodyLength = buffer->usedSize;
        } else if (buffer != nullptr) {
            receiving = buffer;
        }
    }
    std::string headerText;
    std::string refused;
    // A copy, because the header pass may lower it. With a Content-Length of 4, a 10 byte buffer
    // is sent as 4 bytes but a 10 byte string still goes whole.
    int32_t sentLength = bodyLength;
    if (!BuildRequestHeaders(headerMap, &sentLength, &headerText, &refused)) {
        OutputConsole->Output("http_request: the header \"%s\" is not sent: a name must be a token and a value one line\n",
                              refused.c_str());
        return;
    }
    // A text body always goes whole; a buffer body stops at a smaller Content-Length, and a
    // negative one leaves it whole. The transfer states the length of what it sends itself.
    if (textBody == nullptr && body != nullptr && sentLength >= 0) bodyLength = sentLength;
    if (!UsableUrl(url)) return;
    if (receiving != nullptr) {
        // Counted before the request starts, so that whichever of BufferResult or
        // ReleaseReceivingBuffer ends it has a count to give back.
        ++receiving->refCount;
        RValue_SetReal(result, HttpRequest(url, method, headerText.c_str(), nullptr, BufferResult, ReleaseReceivingBuffer,
                                           new ReceivingBuffer{receivingIndex}, 0));
        return;
    }
    RValue_SetReal(result, HttpRequest(url, method, headerText.c_str(), body, TextResult, nullptr, nullptr,
                                       body != nullptr ? bodyLength : 0));
}

BUILTIN(F_HttpGetRequestCrossorigin, 0) {
    RValue_SetString(result, "");
}

BUILTIN(F_HttpSetRequestCrossorigin, 1) {
    RValue_SetUndefined(result);
}
