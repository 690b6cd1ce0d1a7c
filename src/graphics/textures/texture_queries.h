#pragma once

#include <cstdint>

struct TextureGroup;
struct TPageEntry;

// What scripts ask of textures and texture groups: readiness, prefetching and flushing one texture
// or a whole group, and where a frame lies on its page.

// Whether the id's device texture has its objects made since it was last released.
bool Texture_IsReady(int32_t id);
// The id's device objects made now, or dropped (made again on the next use); nothing for an
// invalid id.
void Texture_PrefetchId(int32_t id);
void Texture_FlushId(int32_t id);
// Every texture of the group: ready when each is (an empty group is), made, or dropped.
bool TextureGroup_IsReady(const TextureGroup* group);
void TextureGroup_Prefetch(const TextureGroup* group);
void TextureGroup_Flush(const TextureGroup* group);

// A frame handed to scripts: its page entry is registered as a frame handle until it goes, so that
// a number is read as a frame only when it names one.
void FrameHandle_Add(const TPageEntry* entry);
void FrameHandle_Remove(const TPageEntry* entry);
// Every handle of the package's page entries forgotten, before the entries go with it.
void FrameHandles_ForgetPackage();
// The entry a script value names: only a registered frame handle above the texture table's count.
const TPageEntry* FrameHandle_Find(int64_t value);

// Where a frame lies on its page, as eight fractions and offsets: left, top, right and bottom of
// its region over the page texture's size, then its trimmed offset x and y, then the kept fraction
// of its width and height. Anything that is no registered frame handle (texture ids among them)
// gives [0, 0, 1, 1, 0, 0, 1, 1].
void Texture_GetUVs(int64_t value, double uvs[8]);
