#include "objects/builtins_events.h"

#include "objects/async_requests.h"
#include "script/argument_readers.h"

void F_EventPerformAsync(RValue*, CVObjectBase*, CVObjectBase*, int32_t, RValue* arguments) {
    const int32_t subtype = ArgGetInt32(arguments, 0);
    QueueAsyncEvent(ArgGetInt32(arguments, 1), subtype);
}
