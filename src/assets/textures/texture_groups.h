#pragma once

#include <cstdint>

// The package's texture groups (TGIN): named sets of texture pages, with the sprites, skeleton
// sprites, fonts and tilesets drawn from them, so that scripts can prefetch, flush and query a
// whole group.
struct TextureGroup {
    const char* name;           // in the package
    int32_t textureCount;
    int32_t spriteCount;
    int32_t skeletonCount;
    int32_t fontCount;
    int32_t tilesetCount;
    int32_t pageListCount;      // how many leading textures came from the page list
    int32_t* textures;          // owned: TXTR indexes until the pages are read, then texture ids
    const uint8_t* sprites;     // the lists' u32 values, in the package
    const uint8_t* skeletons;
    const uint8_t* fonts;
    const uint8_t* tilesets;
};

// The TGIN chunk reader: version 0 or 1, then the groups. Every group record, name and list must
// lie in the package; otherwise the load fails with a message naming the chunk and field.
bool TextureGroups_Load(uint8_t* body, uint32_t length, uint8_t* image);
int32_t TextureGroups_Count();
TextureGroup* TextureGroup_Get(int32_t index);
// Exact comparison, first match; null when none.
TextureGroup* TextureGroup_FindByName(const char* name);
// The first group whose textures hold the id; null when none.
TextureGroup* TextureGroup_FindByTexture(int32_t textureId);
// Once the pages are read: the page-list entries of every group that name a page become its
// texture id.
void TextureGroups_MapPageIds();
// The groups go: at the next package load and when the package goes (names and lists point into
// its image).
void TextureGroups_Free();
