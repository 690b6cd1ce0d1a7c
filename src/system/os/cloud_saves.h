#pragma once

#include <cstdint>
#include <string>

#include "objects/events/async_requests.h"

// What the cloud-save built-ins share with a cloud back end. This platform has none (its hooks do
// nothing), but a back end that completes a request through the request list hands
// `Cloud_AsyncResult` to it as the record's process callback.

// The whole file `name`, from the save area when it is there, else from the bundle area, as text
// (ending at its first zero byte). A file in neither area, or one that cannot be read, prints
// "ERROR!!! :: Failed to open file: %s\n" on the output console and answers false.
bool Cloud_ReadFile(const char* name, std::string* text);

// The "Cloud" event's map of a completed record: "id", "status" (the record's HTTP status s),
// "errorString" (s < 0) or "resultString" (s = 0) holding the result bytes after the first
// `bytesReceived` ones, and "description" (those first bytes; not when s < 0); an entry without
// text holds the real 0. Answers 67 ("Cloud").
int32_t Cloud_AsyncResult(HTTP_REQ_CONTEXT* record, void* userData, int32_t* mapOut);
