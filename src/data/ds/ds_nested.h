#pragma once

#include <cstdint>

#include "script/values/value.h"

class CDS_Map;
class CDS_List;

// Nested destruction. A map value or a list element marked as the index of a nested map or list
// makes its holder destroy that structure when the holder is cleared or destroyed. Structures can
// name each other (or themselves) in any pattern, so every structure is destroyed at most once: a
// walk stamps the holder that started it and every structure it goes on to destroy, and a mark that
// reaches a stamped structure is skipped. The outermost walk takes a new stamp; walks started while
// one runs (a nested map's own clear) share it. A marked structure is not destroyed where it is
// met: it joins a list that the outermost walk works through when it ends, so however deeply
// structures nest, destruction takes no native stack beyond one level. Callers hold "DsMutex".
class DsNestedWalk {
public:
    explicit DsNestedWalk(CDS_Map* holder);
    explicit DsNestedWalk(CDS_List* holder);
    ~DsNestedWalk();
    DsNestedWalk(const DsNestedWalk&) = delete;
    DsNestedWalk& operator=(const DsNestedWalk&) = delete;

private:
    static uint32_t Begin();
};

// Destroys the map or list in a pool slot that holds one (its kind is 1 or 2): stamped by the walk,
// freed with what its own values name, deleted, and the slot freed. Callers hold "DsMutex".
void DsNested_DestroySlot(int32_t kind, int32_t index);

// Stamps the structure that a marked value names for destruction when the outermost walk ends,
// unless it is outside its pool, free, or already visited by the running walk; a value without a
// mark is skipped. The holder releases the value itself afterwards. Only called inside a walk.
void DsNested_DestroyMarked(const RValue* value);
