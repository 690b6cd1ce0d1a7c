#pragma once

#include <cstdint>
#include <vector>

#include "script/values/value.h"

// Where data structures and buffers reach the floors above them, as the lower floors do
// (foundation/run/foundation_hooks.h): each owner installs its table once at start-up
// (`InstallFloorHooks`), one reset takes every entry out, and a built-in whose table is not
// installed reports that it is not available.

// The JSON forms of maps that the secure map forms store, owned by the file built-ins' subsystem.
struct MapJsonForms {
    // A new text (free it with MemoryManager_Free) of the map's JSON form; null when the index
    // names no map.
    char* (*mapToText)(int32_t map);
    // The index of a new map built from a JSON object text; -1 when the text is not one.
    int32_t (*textToNewMap)(const char* text);
};

// Asynchronous buffer saves and loads, carried out on the asynchronous request list; owned by the
// file built-ins' subsystem. Each answers the built-in's result.
struct BufferAsyncGroups {
    double (*saveAsync)(int32_t buffer, const char* fileName, int32_t offset, int32_t size);
    double (*loadAsync)(int32_t buffer, const char* fileName, int32_t offset, int32_t size);
    void (*groupBegin)(const char* name);
    double (*groupEnd)();
    double (*groupOption)(const char* name, const RValue* value);
};

// Surface pixels for buffer_get_surface and buffer_set_surface, owned by the graphics subsystem.
// Pixels are 4 bytes each (red, green, blue, alpha), rows top first, without padding.
struct SurfacePixelAccess {
    // The surface's width and height; false when it does not exist.
    bool (*size)(int32_t surface, int32_t* width, int32_t* height);
    // Its pixels; empty when nothing could be read.
    std::vector<uint32_t> (*read)(int32_t surface);
    // Width x height pixels written over the whole surface.
    void (*write)(int32_t surface, const uint32_t* pixels);
};

// Vertex buffers, owned by the graphics subsystem: what the buffer built-ins copy out of one, and
// the switch of the vertex writers between their checked and unchecked forms, which release mode
// turns with the run-time checks.
struct VertexBufferView {
    const uint8_t* data;
    uint32_t vertexCount;
    uint32_t heldVertices; // whole vertices its bytes hold, at most the count
    uint32_t stride;       // 0 when its format is gone
    int32_t format;        // -1 before its first end
    bool frozen;
};

struct VertexBufferAccess {
    // False when the index names no vertex buffer.
    bool (*find)(int32_t index, VertexBufferView* view);
    void (*setCheckedWriters)(bool checked);
};

struct DataHooks {
    const MapJsonForms* mapJson = nullptr;
    const BufferAsyncGroups* bufferAsync = nullptr;
    const SurfacePixelAccess* surfacePixels = nullptr;
    const VertexBufferAccess* vertexBuffers = nullptr;
};

const DataHooks& DataHooks_Get();
void DataHooks_SetMapJson(const MapJsonForms* forms);
void DataHooks_SetBufferAsync(const BufferAsyncGroups* groups);
void DataHooks_SetSurfacePixels(const SurfacePixelAccess* access);
void DataHooks_SetVertexBuffers(const VertexBufferAccess* access);
// Takes every entry out.
void DataHooks_Reset();
