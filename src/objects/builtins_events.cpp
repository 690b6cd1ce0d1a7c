/*
 * Lets a script queue an asynchronous event; the map is the second argument.
 */
#include "objects/builtins_events.h"

#include "objects/async_requests.h"
#include "script/argument_readers.h"
#include "script/builtin_routine.h"

BUILTIN(F_EventPerformAsync, 2) {
    const int32_t subtype = ArgGetInt32(args, 0);
    QueueAsyncEvent(ArgGetInt32(args, 1), subtype);
}
