// The text forms of stacks, queues, lists, priority queues and grids. A reader rebuilds its
// structure only from a text it has read whole and found consistent; otherwise the structure is
// left as it was and the reader answers false.
#include "data/ds/containers/ds_grid.h"
#include "data/ds/containers/ds_list.h"
#include "data/ds/containers/ds_priority.h"
#include "data/ds/containers/ds_queue.h"
#include "data/ds/containers/ds_stack.h"
#include "data/ds/ds_kind.h"
#include "data/ds/ds_proxy.h"
#include "data/ds/ds_storage.h"
#include "data/ds/text/ds_text.h"

namespace {

void WriteValues(CStream* stream, const RValue* values, int32_t count) {
    for (int32_t i = 0; i < count; ++i) WriteValue(stream, &values[i]);
}

// The marker and its layout, or -1 for a text of another structure.
int32_t ReadMarker(CStream* stream, const char* text, int32_t base, bool legacy) {
    stream->FromHex(text);
    return DsText_Version(stream->ReadInteger(), base, legacy);
}

// A count field: the u32 as the text has it, for `DsText_ReadValues` to bound.
int64_t ReadCount(CStream* stream) { return static_cast<uint32_t>(stream->ReadInteger()); }

// The form of stacks and lists: the marker, a count, the values.
char* WriteCounted(int32_t marker, const RValue* values, int32_t count) {
    CStream stream;
    stream.WriteInteger(marker);
    stream.WriteInteger(count);
    WriteValues(&stream, values, count);
    return DsText_Finish(&stream);
}

bool ReadCounted(const char* text, int32_t base, bool legacy, RValue** values, int32_t* read) {
    CStream stream;
    int32_t version = ReadMarker(&stream, text, base, legacy);
    int32_t allocated;
    return version >= 0 && DsText_ReadValues(&stream, version, ReadCount(&stream), values, read, &allocated);
}

} // namespace

// Stack -----------------------------------------------------------------------------------------

char* CDS_Stack::WriteText() const { return WriteCounted(DS_MARKER_STACK + 3, m_items, m_count); }

bool CDS_Stack::ReadText(const char* text, bool legacy) {
    RValue* items;
    int32_t read;
    if (!ReadCounted(text, DS_MARKER_STACK, legacy, &items, &read)) return false;
    Clear();
    Adopt(items, read, read);
    DS_GCProxy_AdoptValues(&m_proxy, DS_KIND_STACK, this, m_items, m_count);
    return true;
}

// Queue -----------------------------------------------------------------------------------------

char* CDS_Queue::WriteText() const {
    CStream stream;
    stream.WriteInteger(DS_MARKER_QUEUE + 3);
    stream.WriteInteger(m_end);
    stream.WriteInteger(m_head);
    stream.WriteInteger(m_capacity);
    WriteValues(&stream, m_items, m_capacity);
    return DsText_Finish(&stream);
}

bool CDS_Queue::ReadText(const char* text, bool legacy) {
    CStream stream;
    int32_t version = ReadMarker(&stream, text, DS_MARKER_QUEUE, legacy);
    if (version < 0) return false;
    int32_t end = stream.ReadInteger();
    int32_t head = stream.ReadInteger();
    RValue* items;
    int32_t read, allocated;
    if (!DsText_ReadValues(&stream, version, ReadCount(&stream), &items, &read, &allocated)) return false;
    // The head and the end must lie in order inside the slots the text really holds.
    if (head < 0 || head > end || end > read) {
        DsText_FreeValues(items, allocated);
        return false;
    }
    Clear();
    Adopt(items, head, end, read);
    DS_GCProxy_AdoptValues(&m_proxy, DS_KIND_QUEUE, this, m_items, m_capacity);
    return true;
}

// List ------------------------------------------------------------------------------------------

char* CDS_List::WriteText() const { return WriteCounted(DS_MARKER_LIST + 3, m_items, m_length); }

bool CDS_List::ReadText(const char* text, bool legacy) {
    RValue* items;
    int32_t read;
    if (!ReadCounted(text, DS_MARKER_LIST, legacy, &items, &read)) return false;
    Clear();
    Adopt(items, read, read);
    DS_GCProxy_AdoptValues(&m_proxy, DS_KIND_LIST, this, m_items, m_length);
    return true;
}

// Priority queue --------------------------------------------------------------------------------

char* CDS_Priority::WriteText() const {
    CStream stream;
    stream.WriteInteger(DS_MARKER_PRIORITY + 3);
    stream.WriteInteger(m_count);
    WriteValues(&stream, m_priorities, m_count);
    WriteValues(&stream, m_values, m_count);
    return DsText_Finish(&stream);
}

bool CDS_Priority::ReadText(const char* text, bool legacy) {
    CStream stream;
    int32_t version = ReadMarker(&stream, text, DS_MARKER_PRIORITY, legacy);
    if (version < 0) return false;
    RValue* priorities;
    int32_t count, prioritySlots;
    if (!DsText_ReadValues(&stream, version, ReadCount(&stream), &priorities, &count, &prioritySlots)) return false;
    // As many pairs as priorities were read; values the text lacks read 0.
    RValue* values;
    int32_t valuesRead, valueSlots;
    bool ok = DsText_ReadValues(&stream, version, count, &values, &valuesRead, &valueSlots);
    if (ok && valueSlots < count) {
        ok = DsValues_Resize(&values, valueSlots, count);
        if (ok) valueSlots = count;
    }
    if (!ok) {
        DsText_FreeValues(priorities, prioritySlots);
        if (values != nullptr) DsText_FreeValues(values, valueSlots);
        return false;
    }
    Clear();
    Adopt(values, priorities, count);
    DS_GCProxy_AdoptValues(&m_proxy, DS_KIND_PRIORITY, this, m_values, m_count);
    DS_GCProxy_AdoptValues(&m_proxy, DS_KIND_PRIORITY, this, m_priorities, m_count);
    return true;
}

// Grid ------------------------------------------------------------------------------------------

char* CDS_Grid::WriteText() const {
    CStream stream;
    stream.WriteInteger(DS_MARKER_GRID + 3);
    stream.WriteInteger(m_width);
    stream.WriteInteger(m_height);
    for (int32_t x = 0; x < m_width && HasCells(); ++x)
        for (int32_t y = 0; y < m_height; ++y) WriteValue(&stream, Cell(x, y));
    return DsText_Finish(&stream);
}

bool CDS_Grid::ReadText(const char* text, bool legacy) {
    CStream stream;
    int32_t version = ReadMarker(&stream, text, DS_MARKER_GRID, legacy);
    if (version < 0) return false;
    int32_t width = stream.ReadInteger();
    int32_t height = stream.ReadInteger();
    int64_t count = width > 0 && height > 0 ? int64_t{width} * height : 0;
    // A grid cannot be larger than the cells its text could start.
    if (!SizeAllowed(width, height) || count > DsText_Remaining(&stream)) return false;
    RValue* cells = nullptr;
    if (count > 0 && !DsValues_Resize(&cells, 0, static_cast<int32_t>(count))) return false;
    for (int32_t x = 0; x < width && count > 0; ++x) {
        for (int32_t y = 0; y < height; ++y) {
            if (DsText_Remaining(&stream) == 0) break;
            if (!ReadValue(&stream, version, &cells[x + int64_t{y} * width])) {
                DsText_FreeValues(cells, static_cast<int32_t>(count));
                return false;
            }
        }
    }
    Free();
    Adopt(cells, width, height);
    DS_GCProxy_AdoptValues(&m_proxy, DS_KIND_GRID, this, m_cells, count);
    return true;
}
