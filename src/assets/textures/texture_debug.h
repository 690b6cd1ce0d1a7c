#pragma once

#include <cstdint>

struct CDeviceTexture;

// The texture debug lines: while the level is not 0, a texture's device objects being made
// ("unpacked") or released ("flushed") print a line on the error console for a texture of a
// texture group, and above 1 for any texture with an id.
void TextureDebug_SetLevel(int32_t level);
int32_t TextureDebug_Level();
// The line for a texture being set up or released; nothing for a texture without an id, or outside
// every group at a level of 1 or less.
void Texture_LogUnpacked(const CDeviceTexture* texture);
void Texture_LogFlushed(const CDeviceTexture* texture);
// The device texture's objects made or dropped: the set-up mark kept, and the line printed while
// the level asks for it.
void TextureDebug_SetUp(CDeviceTexture* texture);
void TextureDebug_Released(CDeviceTexture* texture);
// The lines are made only for a package built with debugging, whose header's first byte is 0 (so
// also before any header is read); the header reader says which it is.
void TextureDebug_SetPackageDebuggable(bool debuggable);
// The level goes back to 0 with the package.
void TextureDebug_Reset();
