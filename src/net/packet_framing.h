#pragma once

#include <cstdint>

#include "net/socket.h"

// Cutting a stream back into the records that were sent, and the client's side of the handshake.

// Where each complete record goes: false when the socket it came from was freed on the way (the
// cutting then stops and nothing touches the socket again).
using RecordSink = bool (*)(void* context, const uint8_t* record, int32_t length);

enum CutOutcome : int32_t {
    CUT_DONE = 0,     // every complete record handed on, the rest waits in the pending record
    CUT_STOPPED = 1,  // the sink said the socket is gone
    CUT_DAMAGED = 2,  // a header names a length no peer sends; the connection must close
};

// Cuts `bytes` (behind whatever the pending record holds) into records: a framed header gives
// 12 + payload bytes, a debugger header its total length, anything else is all that is there. A
// record not yet whole, and fewer than 12 bytes that begin like either header, wait in `pending`.
// `badLength` answers the length of a damaged header.
CutOutcome CutRecords(PendingRecord* pending, const uint8_t* bytes, int32_t count, RecordSink sink, void* context,
                      uint64_t* badLength);

enum UnpackOutcome : int32_t {
    UNPACK_NOTHING = 0, // nothing could be read (a server takes this as the client having left)
    UNPACK_READ = 1,
    UNPACK_GONE = 2, // the socket was freed while its records were handed on
};

// Reads what has arrived on a stream socket and hands each record to the server (`OnData`), or,
// without one, delivers it as a data event.
UnpackOutcome UnpackVTS(cvSocket* socket, cvServer* server);

// One step of the client's handshake: 0 failed, 1 in progress, 2 done.
int32_t ProcessVTSHandshake(cvSocket* socket);
