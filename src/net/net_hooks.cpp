/*
 * Connects lower layers to networking through function pointers: a sprite's URL becomes an HttpGet
 * call, and one global table carries the debugger's entries.
 */
#include "net/net_hooks.h"

#include "draw/draw_hooks.h"
#include "draw/sprites/sprite_url_loads.h"
#include "net/http_client.h"
#include "objects/objects_hooks.h"

namespace {

bool StartSpriteDownload(const char* url, SpriteLoadRequest* request, bool placeholder) {
    Http_SetErrorLogging(true);
    HttpGet(url, placeholder ? Sprite_OnImageLoadedWithPlaceholder : Sprite_OnImageLoaded, SpriteLoadRequest_Free,
            request);
    // Says only that the request was handed over; the callback gets the outcome.
    return true;
}

constexpr SpriteUrlLoader kSpriteUrlLoader = {StartSpriteDownload};

NetHooks g_netHooks;

} // namespace

void Net_InstallHooks() {
    ObjectsHooks_SetHttpReaper(ReapHttpWorkers);
    DrawHooks_SetSpriteUrlLoader(&kSpriteUrlLoader);
}

const NetHooks& NetHooks_Get() { return g_netHooks; }

// Keeps the pointer, not a copy, so the table must outlive its installation.
void NetHooks_SetDebugger(const DebuggerLinkOps* ops) { g_netHooks.debugger = ops; }

void NetHooks_Reset() { g_netHooks = NetHooks{}; }
