/*
 * Helpers for a cloud-save back end: one reads a file to be sent, the other turns a finished
 * request into the map for the script's event. Failures to read are printed on the console and
 * returned as false.
 */
#include "system/os/cloud_saves.h"

#include <algorithm>
#include <cstdio>

#include "data/ds/text/async_maps.h"
#include "foundation/files/file_access.h"
#include "foundation/files/file_areas.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/text/console.h"
#include "objects/events/event_types.h"

bool Cloud_ReadFile(const char* name, std::string* text) {
    char path[kResolvedPathBytes] = "";
    // The save area is asked first, so a file the game has written hides a bundled one of the same
    // name.
    if (SaveFileExists(name)) {
        ResolveSavePath(path, sizeof path, name);
    } else if (BundleFileExists(name)) {
        ResolveBundlePath(path, sizeof path, name);
    } else {
        OutputConsole->Output("ERROR!!! :: Failed to open file: %s\n", name);
        return false;
    }
    int32_t size = 0;
    uint8_t* bytes = LoadFileUtf8(path, &size);
    if (bytes == nullptr) {
        OutputConsole->Output("ERROR!!! :: Failed to open file: %s\n", path);
        return false;
    }
    // The text is taken up to the terminator, so size plays no part in its length. The buffer must
    // be freed only after this copy.
    text->assign(reinterpret_cast<const char*>(bytes));
    MemoryManager_Free(bytes);
    return true;
}

int32_t Cloud_AsyncResult(HTTP_REQ_CONTEXT* record, void* /*userData*/, int32_t* mapOut) {
    // The buffer carries no terminator of its own and the received count comes from the back
    // end: both are kept inside the buffer.
    const int32_t size = std::max(record->bufferSize, 0);
    // Limits the split to the buffer: with a size of 10, a count of 14 becomes 10 and -1 becomes
    // 0. The size was raised to at least 0 above because std::clamp needs its lower bound not to
    // exceed its upper one.
    const int32_t split = std::clamp(record->bytesReceived, 0, size);
    const char* bytes = reinterpret_cast<const char*>(record->resultBuffer);
    const std::string whole = bytes != nullptr ? std::string(bytes, static_cast<size_t>(size)) : std::string();
    ErrorConsole->Output("CloudFuncAsync. nDownloadBufferSize: %d. nDownloadOffset: %d. Buffer: %s.\n",
                         record->bufferSize, record->bytesReceived, whole.c_str());
    // For the buffer "okDATA" with 2 bytes received, description is "ok" and rest is "DATA".
    // Status 0 puts "DATA" in resultString, -1 puts it in errorString and leaves out the
    // description, and 200 gives the description alone. Both strings are named locals so that
    // their c_str pointers last through the map call.
    const std::string description = whole.substr(0, static_cast<size_t>(split));
    const std::string rest = whole.substr(static_cast<size_t>(split));
    const int32_t status = record->httpStatus;
    const bool hasRest = !rest.empty();
    *mapOut = CreateDsMap(5, "id", static_cast<double>(record->id), static_cast<const char*>(nullptr),  //
                          "errorString", 0.0, status < 0 && hasRest ? rest.c_str() : nullptr,           //
                          "resultString", 0.0, status == 0 && hasRest ? rest.c_str() : nullptr,          //
                          "status", static_cast<double>(status), static_cast<const char*>(nullptr),     //
                          "description", 0.0, status >= 0 ? description.c_str() : nullptr);
    return ASYNC_CLOUD;
}
