#include "objects/async_event_dispatch.h"

void PerformAsyncEventAll(int32_t /*subtype*/) {}
