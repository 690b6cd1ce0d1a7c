#include "script/vm/vm_buffer.h"

#include "foundation/memory_manager.h"
#include "game/package/debug_symbols.h"
#include "game/package/package_image.h"

VMBuffer::~VMBuffer() {
    if (m_data != nullptr && !GameData_Contains(m_data) && !DebugSymbols_Contains(m_data)) MemoryManager_Free(m_data);
}
