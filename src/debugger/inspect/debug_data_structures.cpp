/*
 * Shows the engine's data structures to the debugger a page at a time and lets it overwrite single
 * values. Both entry points check the kind, look the structure up among the live ones of its pool,
 * and then branch by shape: maps are walked in iteration order, grids are addressed by column and
 * row, and the other kinds share one path by position. Reads and writes use the same position
 * helpers, so a position seen in a page can be handed back to set that value. Writes end in
 * `StoreInto`.
 */
#include "debugger/inspect/debug_data_structures.h"

#include "data/ds/containers/ds_grid.h"
#include "data/ds/containers/ds_list.h"
#include "data/ds/containers/ds_map.h"
#include "data/ds/containers/ds_priority.h"
#include "data/ds/containers/ds_queue.h"
#include "data/ds/containers/ds_stack.h"
#include "data/ds/ds_pools.h"
#include "data/ds/ds_proxy.h"
#include "debugger/inspect/debug_values.h"
#include "debugger/link/debug_packets.h"
#include "foundation/text/console.h"

namespace {

enum DebugDsKind : uint32_t {
    DEBUG_DS_LIST = 0,
    DEBUG_DS_MAP = 1,
    DEBUG_DS_STACK = 2,
    DEBUG_DS_QUEUE = 3,
    DEBUG_DS_PRIORITY = 4,
    DEBUG_DS_GRID = 5,
};

// Sent in place of the size, or of a grid's width, when no live structure has the index.
constexpr uint32_t kMissing = 0xFFFFFFFF;
constexpr int32_t kPageEntries = 50;
constexpr int64_t kWholeGridCells = 400;

// The kind numbers in the debugger's requests are separate from the engine's pool kinds, so they
// are mapped case by case rather than cast. Callers reject numbers past the grid beforehand, so
// the default is not reached from here.
int32_t PoolKindOf(uint32_t kind) {
    switch (kind) {
    case DEBUG_DS_LIST:
        return DS_KIND_LIST;
    case DEBUG_DS_MAP:
        return DS_KIND_MAP;
    case DEBUG_DS_STACK:
        return DS_KIND_STACK;
    case DEBUG_DS_QUEUE:
        return DS_KIND_QUEUE;
    case DEBUG_DS_PRIORITY:
        return DS_KIND_PRIORITY;
    case DEBUG_DS_GRID:
        return DS_KIND_GRID;
    default:
        return 0;
    }
}

// Only slots that were handed out and are taken: a freed index is never read.
void* LiveStructure(uint32_t kind, int32_t index) { return DsPool_Live(DsPool_Get(PoolKindOf(kind)), index); }

// Entries to send from `start`. A negative start asks for the whole structure, granted up to 50
// entries; beyond that the count is 0 and the reader has the size to page by. With size 120, start
// -1 gives 0, start 0 gives 50, start 100 gives 20 and start 120 gives 0.
int32_t PageCount(int32_t size, int32_t start) {
    if (start < 0) return size <= kPageEntries ? size : 0;
    if (start >= size) return 0;
    return size - start < kPageEntries ? size - start : kPageEntries;
}

// The value slot at a position of a sequence-like structure, or null outside it.
RValue* SequenceSlot(uint32_t kind, void* structure, int32_t position) {
    switch (kind) {
    case DEBUG_DS_LIST:
        return static_cast<CDS_List*>(structure)->Get(position);
    // Position 0 is the top of the stack, the last item stored: with 5 items, position 0 reads
    // index 4 and position 4 reads index 0.
    case DEBUG_DS_STACK: {
        auto* stack = static_cast<CDS_Stack*>(structure);
        return position >= 0 && position < stack->m_count ? &stack->m_items[stack->m_count - 1 - position] : nullptr;
    }
    // Positions count from the head, not from the start of the array: with the head at 3, position
    // 2 reads index 5.
    case DEBUG_DS_QUEUE: {
        auto* queue = static_cast<CDS_Queue*>(structure);
        return position >= 0 && position < queue->Size() ? &queue->m_items[queue->m_head + position] : nullptr;
    }
    // Positions follow the array as it is stored; the same index finds the entry's priority in
    // `m_priorities`.
    case DEBUG_DS_PRIORITY: {
        auto* priority = static_cast<CDS_Priority*>(structure);
        return position >= 0 && position < priority->m_count ? &priority->m_values[position] : nullptr;
    }
    default:
        return nullptr;
    }
}

int32_t SequenceSize(uint32_t kind, const void* structure) {
    switch (kind) {
    case DEBUG_DS_LIST:
        return static_cast<const CDS_List*>(structure)->Size();
    case DEBUG_DS_STACK:
        return static_cast<const CDS_Stack*>(structure)->Size();
    case DEBUG_DS_QUEUE:
        return static_cast<const CDS_Queue*>(structure)->Size();
    case DEBUG_DS_PRIORITY:
        return static_cast<const CDS_Priority*>(structure)->Size();
    default:
        return 0;
    }
}

// The map's element at a position in iteration order, or null past its end.
CDS_Map::Table::Element* MapElementAt(const CDS_Map* map, int32_t position) {
    if (position < 0) return nullptr;
    CDS_Map::Table::Element* element = map->FirstElement();
    for (int32_t i = 0; element != nullptr && i < position; ++i) element = map->NextElement(element);
    return element;
}

void WriteMapPage(DebugReply& reply, const CDS_Map* map, int32_t start) {
    const int32_t size = map->Size();
    const int32_t count = PageCount(size, start);
    const int32_t first = start < 0 ? 0 : start;
    reply.U32(static_cast<uint32_t>(size));
    reply.U32(static_cast<uint32_t>(count));
    // The start is looked up once and the loop then steps from element to element, which avoids
    // walking from the beginning for each entry.
    CDS_Map::Table::Element* element = count > 0 ? MapElementAt(map, first) : nullptr;
    for (int32_t i = 0; i < count; ++i) {
        if (element == nullptr) {
            OutputConsole->Output("GetDSMap ERROR: mapSize=%d startIndex=%d count=%d\n", size, first, count);
            continue;
        }
        Debug_WriteValue(reply, &element->value->key);
        Debug_WriteValue(reply, &element->value->value);
        element = map->NextElement(element);
    }
}

void WriteSequencePage(DebugReply& reply, uint32_t kind, void* structure, int32_t start) {
    const int32_t size = SequenceSize(kind, structure);
    const int32_t count = PageCount(size, start);
    const int32_t first = start < 0 ? 0 : start;
    reply.U32(static_cast<uint32_t>(size));
    reply.U32(static_cast<uint32_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        Debug_WriteValue(reply, SequenceSlot(kind, structure, first + i));
        // Each value of a priority queue is followed by its priority, so an entry takes two fields
        // here and one in the other sequences.
        if (kind == DEBUG_DS_PRIORITY) {
            reply.F64(Debug_NumberOf(&static_cast<CDS_Priority*>(structure)->m_priorities[first + i]));
        }
    }
}

// Pages a grid by columns: `start` is a column number, and a start of 0 or more sends that one
// column. A negative start sends the whole grid when it has at most 400 cells: 20 by 20 is sent,
// 21 by 20 gives 0 columns.
void WriteGridPage(DebugReply& reply, const CDS_Grid* grid, int32_t start) {
    reply.U32(static_cast<uint32_t>(grid->m_width));
    reply.U32(static_cast<uint32_t>(grid->m_height));
    int32_t first = start < 0 ? 0 : start;
    int32_t columns = 0;
    if (grid->HasCells()) {
        if (start < 0) {
            // Multiplied in 64 bits, since the product of two large dimensions could overflow 32
            // and pass the test by mistake.
            columns = static_cast<int64_t>(grid->m_width) * grid->m_height <= kWholeGridCells ? grid->m_width : 0;
        } else {
            columns = start < grid->m_width ? 1 : 0;
        }
    }
    reply.U32(static_cast<uint32_t>(columns));
    for (int32_t x = first; x < first + columns; ++x) {
        // Cells go out column by column, so the reader must take the height as the inner count.
        for (int32_t y = 0; y < grid->m_height; ++y) Debug_WriteValue(reply, grid->Cell(x, y));
    }
}

// The store rule of the structure's own writes: its proxy is on the temporary root stack while a
// value that can hold a collectable object is copied in.
void StoreInto(DS_GCProxy** proxy, int32_t poolKind, void* structure, RValue* slot, const RValue* value) {
    // The old value is dropped before the scope opens; the scope then lasts to the end of the
    // function and so covers the copy.
    RValue_SetUndefined(slot);
    DsStoreScope store(proxy, poolKind, structure, DsValue_NeedsProxy(value));
    RValue_Assign(slot, value);
}

// Gives the address of the structure's proxy pointer, the form `StoreInto` takes. Every kind not
// listed is treated as a grid, so the kind must have been checked before.
DS_GCProxy** ProxyOf(uint32_t kind, void* structure) {
    switch (kind) {
    case DEBUG_DS_LIST:
        return &static_cast<CDS_List*>(structure)->m_proxy;
    case DEBUG_DS_MAP:
        return &static_cast<CDS_Map*>(structure)->m_proxy;
    case DEBUG_DS_STACK:
        return &static_cast<CDS_Stack*>(structure)->m_proxy;
    case DEBUG_DS_QUEUE:
        return &static_cast<CDS_Queue*>(structure)->m_proxy;
    case DEBUG_DS_PRIORITY:
        return &static_cast<CDS_Priority*>(structure)->m_proxy;
    default:
        return &static_cast<CDS_Grid*>(structure)->m_proxy;
    }
}

} // namespace

void Debug_WriteDataStructure(DebugReply& reply, uint32_t kind, int32_t index, int32_t start) {
    // An unknown kind adds nothing to the reply, not even the missing mark. The kind is unsigned,
    // so this one test covers the whole range.
    if (kind > DEBUG_DS_GRID) return;
    if (kind == DEBUG_DS_MAP) {
        // Held over both the lookup and the page, because the page follows element pointers inside
        // the map.
        DsMutexGuard lock;
        const auto* map = static_cast<const CDS_Map*>(LiveStructure(kind, index));
        if (map == nullptr) {
            reply.U32(kMissing);
        } else {
            WriteMapPage(reply, map, start);
        }
        return;
    }
    void* structure = LiveStructure(kind, index);
    if (structure == nullptr) {
        reply.U32(kMissing);
    } else if (kind == DEBUG_DS_GRID) {
        WriteGridPage(reply, static_cast<const CDS_Grid*>(structure), start);
    } else {
        WriteSequencePage(reply, kind, structure, start);
    }
}

// Replaces one existing value and never adds an entry. `position` is a grid's column, a map's
// place in iteration order, or a sequence position as in the pages; `row` matters only for a grid.
// False means that nothing was changed.
bool Debug_SetDataStructureCell(uint32_t kind, int32_t index, int32_t position, int32_t row, const RValue* value) {
    if (kind > DEBUG_DS_GRID) return false;
    if (kind == DEBUG_DS_MAP) {
        DsMutexGuard lock;
        auto* map = static_cast<CDS_Map*>(LiveStructure(kind, index));
        CDS_Map::Table::Element* element = map != nullptr ? MapElementAt(map, position) : nullptr;
        if (element == nullptr) return false;
        // Only the value is replaced; the key, and with it the element's place in the map, stays
        // as it is.
        StoreInto(&map->m_proxy, DS_KIND_MAP, map, &element->value->value, value);
        return true;
    }
    void* structure = LiveStructure(kind, index);
    if (structure == nullptr) return false;
    RValue* slot = nullptr;
    if (kind == DEBUG_DS_GRID) {
        auto* grid = static_cast<CDS_Grid*>(structure);
        // Checked before the cell is fetched; outside the grid the slot stays null and the call
        // returns false below.
        if (grid->Contains(position, row)) slot = grid->Cell(position, row);
    } else {
        slot = SequenceSlot(kind, structure, position);
    }
    if (slot == nullptr) return false;
    StoreInto(ProxyOf(kind, structure), PoolKindOf(kind), structure, slot, value);
    return true;
}
