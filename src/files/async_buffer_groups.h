#pragma once

#include <cstdint>

#include "script/values/value.h"

// Asynchronous buffer saves and loads. A request is recorded at once and carried out in the next
// asynchronous phase, on the asynchronous request list, and its completion comes as the
// asynchronous "Save-Load" event with a map of "id", "status" (1 done, 0 when any file failed)
// and "error" (0). Requests made inside a group (begin ... end) become one folder in the save area
// and one event; a request outside a group is a group of its own named "default".
//
// Errors (runtime errors): "Illegal Buffer Index %d", "mixing async save and loads in the same
// group", "only one buffer group at a time", "Group name should not contain whitespace or slash
// characters.", "no matching buffer_group_begin", "no content in group to save", "Do not mix buffer
// loads from bundle and savedata in one group.".

// The range is taken from the buffer as it stands (an offset outside the buffer takes nothing, a
// size runs at most to its end, a negative one to its end). Outside a group: the request id; inside
// one: -1.
double AsyncBuffer_Save(int32_t buffer, const char* fileName, int32_t offset, int32_t size);
// The file (size -1: all of it) goes into the buffer at `offset`, growing a grow buffer; the buffer
// is held (it cannot be deleted) until the event.
double AsyncBuffer_Load(int32_t buffer, const char* fileName, int32_t offset, int32_t size);
void AsyncBuffer_GroupBegin(const char* name);
// The request id, or -1.
double AsyncBuffer_GroupEnd();
// "subtitle", "slottitle" (texts) and "showdialog" (a bool) answer 1; the integer options answer
// 0. "temprloc" adds a folder to the save allow list, but only one inside the save area or the
// temporary folder (another is refused with a console line); it answers 0.
double AsyncBuffer_GroupOption(const char* name, const RValue* value);

// Frees what was collected and not yet submitted, and the options (the package goes).
void AsyncBuffer_FreePending();
