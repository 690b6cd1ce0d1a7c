/*
 * Holds at most one DIB block and turns it into TBitmap objects, either by copying it or by giving
 * it away. Here block_, blockSize_ and count_ change together, so count_ is 1 exactly while there
 * is a block. After TakeBitmap the loader is empty, and later requests return null until SetPixels
 * or AdoptBlock fills it again.
 */
#include "assets/bitmap_loader.h"

#include <cstring>

#include "assets/tbitmap.h"
#include "foundation/memory/memory_manager.h"

BitmapLoader::~BitmapLoader() {
    if (block_ != nullptr) MemoryManager_Free(block_);
}

void BitmapLoader::SetPixels(const uint32_t* pixels, int32_t width, int32_t height) {
    if (pixels == nullptr || width <= 0 || height <= 0) return;
    size_t bytes = 0;
    uint8_t* block = Dib_CreateBlock(width, height, 32, &bytes);
    if (block == nullptr) return;
    std::memcpy(block + kDibHeaderBytes, pixels, bytes - kDibHeaderBytes);
    // The old block goes only once the new one is filled, so a refused size keeps the previous
    // image.
    if (block_ != nullptr) MemoryManager_Free(block_);
    block_ = block;
    blockSize_ = bytes;
    count_ = 1;
}

void BitmapLoader::AdoptBlock(uint8_t* block, size_t size) {
    if (block_ != nullptr) MemoryManager_Free(block_);
    block_ = block;
    blockSize_ = block != nullptr ? size : 0;
    count_ = block != nullptr ? 1 : 0;
}

TBitmap* BitmapLoader::TakeBitmap(int32_t index) {
    if (index < 0 || index >= count_ || block_ == nullptr) return nullptr;
    TBitmap* bitmap = TBitmap_Create();
    bitmap->Attach(block_, blockSize_);
    // The bitmap has the block now; forgetting it here keeps the destructor from freeing it again.
    block_ = nullptr;
    blockSize_ = 0;
    count_ = 0;
    return bitmap;
}

TBitmap* BitmapLoader::CreateBitmap(int32_t index) const {
    if (index < 0 || index >= count_ || block_ == nullptr) return nullptr;
    auto* copy = static_cast<uint8_t*>(MemoryManager_Alloc(blockSize_, __FILE__, __LINE__, false));
    std::memcpy(copy, block_, blockSize_);
    TBitmap* bitmap = TBitmap_Create();
    bitmap->Attach(copy, blockSize_);
    return bitmap;
}

BitmapLoader* BitmapLoader_CreateFromPixels(const uint32_t* pixels, int32_t width, int32_t height) {
    auto* loader = new BitmapLoader();
    loader->SetPixels(pixels, width, height);
    return loader;
}
