// Any text read as any data structure either fails or gives a structure whose own text reads back
// to the same structure: writing, reading and writing again reaches a fixed point.
//
// The first input byte chooses the form: bit 0 set sends the rest as raw stream bytes (rendered as
// hex here, so that the fuzzer mutates the stream itself), clear sends it as text (hex of any case,
// the colon form of maps, anything else); bit 1 sets the legacy flag.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "data/ds/containers/ds_grid.h"
#include "data/ds/containers/ds_list.h"
#include "data/ds/containers/ds_map.h"
#include "data/ds/containers/ds_priority.h"
#include "data/ds/containers/ds_queue.h"
#include "data/ds/containers/ds_stack.h"
#include "foundation/memory/memory_manager.h"
#include "free_collectables.h"
#include "script/gc/collector.h"
#include "script/values/ref_array.h"

namespace {

std::string Taken(char* text) {
    std::string result = text != nullptr ? text : "";
    MemoryManager_Free(text);
    return result;
}

template <typename T> bool StableOrder(const T*) { return true; }

// Array keys hash by the array's address, so a map holding one iterates in an order that depends
// on where its arrays were allocated.
template <> bool StableOrder<CDS_Map>(const CDS_Map* map) {
    for (auto* element = map->FirstElement(); element != nullptr; element = map->NextElement(element))
        if (RValue_Kind(&element->value->key) == KIND_ARRAY) return false;
    return true;
}

// The first read takes the input as given; what the writers write is the current layout, which is
// read back without the legacy flag.
template <typename T, typename Make, typename Read, typename ReadBack>
void Check(const std::string& text, Make make, Read read, ReadBack readBack) {
    T* first = make();
    if (read(first, text.c_str())) {
        std::string once = Taken(first->WriteText());
        T* second = make();
        if (!readBack(second, once.c_str())) std::abort();
        std::string twice = Taken(second->WriteText());
        T* third = make();
        if (!readBack(third, twice.c_str())) std::abort();
        if (StableOrder(second) && Taken(third->WriteText()) != twice) std::abort();
        delete second;
        delete third;
    }
    delete first;
}

std::string ToHex(const uint8_t* data, size_t size) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        text += kDigits[data[i] >> 4];
        text += kDigits[data[i] & 15];
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 65536) return 0;
    bool raw = (data[0] & 1) != 0;
    bool legacy = (data[0] & 2) != 0;
    std::string text = raw ? ToHex(data + 1, size - 1) : std::string(reinterpret_cast<const char*>(data + 1), size - 1);

    auto readWith = [legacy](auto* structure, const char* t) { return structure->ReadText(t, legacy); };
    auto readBack = [](auto* structure, const char* t) { return structure->ReadText(t, false); };
    Check<CDS_List>(text, [] { return new CDS_List(); }, readWith, readBack);
    Check<CDS_Stack>(text, [] { return new CDS_Stack(); }, readWith, readBack);
    Check<CDS_Queue>(text, [] { return new CDS_Queue(); }, readWith, readBack);
    Check<CDS_Priority>(text, [] { return new CDS_Priority(); }, readWith, readBack);
    Check<CDS_Grid>(text, [] { return new CDS_Grid(0, 0); }, readWith, readBack);
    auto readMap = [](CDS_Map* map, const char* t) { return map->ReadText(t); };
    Check<CDS_Map>(text, [] { return new CDS_Map(); }, readMap, readMap);
    Fuzz_FreeCollectables(true);
    return 0;
}
