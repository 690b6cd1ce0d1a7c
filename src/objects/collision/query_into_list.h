#pragma once

#include <cstdint>

#include "data/ds/containers/ds_list.h"
#include "data/ds/ds_pools.h"
#include "objects/collision/collision_queries.h"
#include "script/values/value.h"

// The answer of a query built-in's _list form: the destination list first (one that does not
// exist is reported by its lookup and the result stays undefined), then the query into a
// collector, whose instances join the destination as ids, by distance from (x, y) when ordered;
// the result is how many were found.
template <typename Query>
void QueryIntoList(RValue* result, int32_t listIndex, float x, float y, bool ordered, Query&& query) {
    CDS_List* destination = DS_GetList(listIndex);
    if (destination == nullptr) return;
    CDS_List collector;
    query(&collector);
    const int32_t found = collector.Size();
    InstanceListResult(&collector, destination, x, y, ordered);
    RValue_SetReal(result, found);
}
