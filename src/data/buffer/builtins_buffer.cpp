/*
 * Gives scripts their buffer functions, from creation and typed access to files, digests,
 * compression, surfaces and vertex data. A script holds only an index, which is looked up in the
 * buffer table again on every call, so a deleted buffer is noticed at its next use. Small helpers
 * carry the shared work: resolving an index, encoding a value argument, and storing a newly made
 * buffer in the table without losing or double-freeing its memory. Asynchronous, surface and
 * vertex forms depend on hooks that other layers install, and they report an error until those are
 * present. `RegisterBufferFunctions` has to run before scripts can call any of this.
 */
#include "data/buffer/builtins_buffer.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "data/buffer/buffer.h"
#include "data/buffer/buffer_compression.h"
#include "data/buffer/buffer_ranges.h"
#include "data/buffer/buffer_table.h"
#include "data/data_hooks.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/text/console.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/errors/runtime_error.h"
#include "script/values/ref_string.h"
#include "script/values/value_converters.h"

// The buffer built-ins: each reads its arguments, calls the buffer's own slots or the table and
// sets the result. Results that the built-in gives on a failed check are set before the report,
// so that they stand when errors are being captured and the report returns.

namespace {

// The buffer that argument i names, or null after reporting "Illegal Buffer Index %d".
IBuffer* BufferArgument(const RValue* arguments, int32_t i) {
    // The report can return when errors are being captured, so callers must test for null and
    // leave before they touch the buffer.
    int32_t index = ArgGetInt32(arguments, i);
    IBuffer* buffer = Buffer_Get(index);
    if (buffer == nullptr) ReportRuntimeError("Illegal Buffer Index %d", index);
    return buffer;
}

// The buffer an argument names for the queries that never report: the argument must be a number,
// a numeric string, an int32, int64, bool or reference.
IBuffer* QuietBufferArgument(const RValue* arguments, int32_t i) {
    switch (RValue_Kind(&arguments[i])) {
    case KIND_NUMBER:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_BOOL:
    case KIND_REF:
        break;
    case KIND_STRING: {
        const char* text = RValue_GetText(&arguments[i]);
        // Only the first character is tested, and it must be a digit: "12" goes on to the lookup,
        // while "-1", " 5" and an empty string answer null at once.
        if (text == nullptr || !std::isdigit(static_cast<unsigned char>(text[0]))) return nullptr;
        break;
    }
    default:
        return nullptr;
    }
    return Buffer_Get(ArgGetInt32(arguments, i));
}

// Argument i encoded for the value type, read as typed writes read it; fills read the unsigned
// 16- and 32-bit types as signed integers (the stored bits are the same for every value a 32-bit
// integer can hold).
BufferValue ValueArgument(int32_t type, const RValue* arguments, int32_t i, bool forFill) {
    // The type decides which reader converts the argument, so the conversion happens before the
    // buffer checks anything about the write. A type outside 1 to 13 falls to the default and
    // yields a value of length -1.
    switch (type) {
    case BUFFER_U16:
    case BUFFER_U32:
        if (!forFill) return BufferValue_FromInteger(type, ArgGetUInt32(arguments, i));
        // For a fill, -1 as type 5 is read as a signed integer and its low four bytes, FF FF FF
        // FF, are kept, the same bits as 4294967295.
        [[fallthrough]];
    case BUFFER_U8:
    case BUFFER_S8:
    case BUFFER_S16:
    case BUFFER_S32:
        return BufferValue_FromInteger(type, ArgGetInt32(arguments, i));
    case BUFFER_F16:
    case BUFFER_F64:
        return BufferValue_FromReal(type, ArgGetReal(arguments, i));
    case BUFFER_F32:
        return BufferValue_FromReal(type, ArgGetFloat(arguments, i));
    case BUFFER_BOOL:
        return BufferValue_FromInteger(type, ArgGetBool(arguments, i) ? 1 : 0);
    case BUFFER_STRING:
    case BUFFER_TEXT:
        return BufferValue_FromText(type, ArgGetString(arguments, i));
    case BUFFER_U64:
        // Read at full width; the int32 reader used for the smaller types could not carry the
        // upper half of a 64-bit value.
        return BufferValue_FromInteger(type, RValue_ToInt64(&arguments[i]));
    default:
        return BufferValue_FromInteger(type, 0); // not a type: nothing to store
    }
}

// A new buffer (empty, grow, alignment 1) that `fill` fills: stored in a new slot when the fill
// succeeds, its index the result; otherwise -1 and no slot taken.
template <typename Fill>
void NewFilledBuffer(RValue* result, Fill fill) {
    // The result stands at -1 from the start, so neither a failed fill nor a full table needs to
    // set it again.
    RValue_SetReal(result, -1);
    IBuffer* buffer = new Buffer_Standard(nullptr, 0, BUFFER_GROW, 1, true);
    // The fill runs before a slot is reserved, so a failure leaves the table untouched. A negative
    // index therefore covers two cases, a failed fill and a table that cannot grow, and in both
    // the buffer still belongs to this function and is deleted here.
    int32_t index = fill(buffer) ? Buffer_AllocIndex() : -1;
    if (index < 0) {
        delete buffer;
        return;
    }
    Buffer_Store(index, buffer);
    RValue_SetReal(result, index);
}

// A new buffer over a block that compression made, of the source's kind and alignment. Fast
// buffers copy the block, and a block no buffer took is freed.
void StoreBlock(RValue* result, const IBuffer* source, uint8_t* block, int32_t length) {
    // A null block means that compression or decompression failed. The result is left alone, so
    // the caller must have set it to -1 beforehand.
    if (block == nullptr) return;
    // Ownership is offered with the block, and the kind decides who ends up with it. A fast buffer
    // has its own copy and a failed creation took nothing, so the block is freed below; any other
    // kind now stands over the block, and freeing it would leave that buffer pointing at released
    // memory.
    int32_t index = Buffer_CreateFromMemory(block, length, true, source->kind, source->alignment);
    if (source->kind == BUFFER_FAST || index < 0) MemoryManager_Free(block);
    RValue_SetReal(result, index);
}

BUILTIN(F_BUFFER_Create, 3) {
    RValue_SetReal(result, -1);
    int32_t size = ArgGetInt32(args, 0);
    int32_t kind = ArgGetInt32(args, 1);
    int32_t alignment = ArgGetInt32(args, 2);
    // The order of the checks matters: the alignment must be known to lie in 1 to 1024 before it
    // is normalised and used to work out the largest size. The kind is not tested here, since
    // `Buffer_Create` reports an unknown one itself and answers -1.
    if (size < 0) return ReportRuntimeError("%s: Illegal size %d", CurrentBuiltinName, size);
    if (alignment < 1 || alignment > 1024)
        return ReportRuntimeError("%s: Illegal alignment size %d", CurrentBuiltinName, alignment);
    // A size whose block (size + alignment) cannot be counted in 32 bits is refused like a negative one.
    if (size > Buffer_MaxSize(Buffer_NormaliseAlignment(alignment)))
        return ReportRuntimeError("%s: Illegal size %d", CurrentBuiltinName, size);
    RValue_SetReal(result, Buffer_Create(size, kind, alignment));
}

BUILTIN(F_BUFFER_Delete, 1) {
    int32_t index = ArgGetInt32(args, 0);
    IBuffer* buffer = Buffer_Get(index);
    // An index without a buffer is passed over in silence, so deleting the same index twice is no
    // error as long as the slot has not been filled again.
    if (buffer == nullptr) return;
    // `Buffer_Free` ignores the reference count, so holders are protected by this test alone.
    if (buffer->refCount > 0)
        return ReportRuntimeError("Cannot delete buffer, it's in use by %d others", buffer->refCount);
    Buffer_Free(index);
}

BUILTIN(F_BUFFER_Write, 3) {
    RValue_SetReal(result, -1);
    IBuffer* buffer = BufferArgument(args, 0);
    if (buffer == nullptr) return;
    int32_t type = ArgGetInt32(args, 1);
    // An unusable value, such as one for an unknown type, is still passed on with length -1; the
    // buffer decides what to answer, and that answer becomes the script's result.
    RValue_SetReal(result, buffer->Write(type, ValueArgument(type, args, 2, false)));
}

BUILTIN(F_BUFFER_Read, 2) {
    RValue_SetReal(result, 0);
    IBuffer* buffer = BufferArgument(args, 0);
    if (buffer == nullptr) return;
    int32_t type = ArgGetInt32(args, 1);
    // All three conditions are needed to tell a failed read from real data. A stored number may
    // happen to equal the marker, but then `Read` answers 0 and the value stands; an int32 or
    // int64 result is never taken for the marker because its kind differs.
    if (buffer->Read(type, result) != 0 && RValue_Kind(result) == KIND_NUMBER && result->real == BUFFER_READ_PAST_END) {
        RValue_SetRealAndReport(result, 0, "Attempting to read from outside the buffer, returning 0");
    }
}

BUILTIN(F_BUFFER_Poke, 4) {
    IBuffer* buffer = BufferArgument(args, 0);
    if (buffer == nullptr) return;
    int32_t offset = ArgGetInt32(args, 1);
    int32_t type = ArgGetInt32(args, 2);
    // The offset comes from the script, so unlike `buffer_write` nothing is taken from the
    // buffer's position here. The result is not set.
    buffer->Poke(offset, type, ValueArgument(type, args, 3, false));
}

BUILTIN(F_BUFFER_Peek, 3) {
    IBuffer* buffer = BufferArgument(args, 0);
    if (buffer == nullptr) return;
    int32_t offset = ArgGetInt32(args, 1);
    int32_t type = ArgGetInt32(args, 2);
    buffer->Peek(offset, type, result); // nothing read leaves the result undefined
}

BUILTIN(F_BUFFER_Seek, 3) {
    RValue_SetReal(result, -1);
    IBuffer* buffer = BufferArgument(args, 0);
    if (buffer == nullptr) return;
    int32_t base = ArgGetInt32(args, 1);
    int32_t offset = ArgGetInt32(args, 2);
    RValue_SetReal(result, buffer->Seek(base, offset));
}

BUILTIN(F_BUFFER_Save, 2) {
    IBuffer* buffer = BufferArgument(args, 0);
    if (buffer == nullptr) return;
    // The short form passes offset 0 and size -1 where `buffer_save_ext` passes the script's own
    // numbers.
    buffer->Save(ArgGetString(args, 1), 0, -1);
}

BUILTIN(F_BUFFER_Save_Ext, 4) {
    IBuffer* buffer = BufferArgument(args, 0);
    if (buffer == nullptr) return;
    const char* name = ArgGetString(args, 1);
    int32_t offset = ArgGetInt32(args, 2);
    int32_t size = ArgGetInt32(args, 3);
    buffer->Save(name, offset, size);
}

BUILTIN(F_BUFFER_Load, 1) {
    const char* name = ArgGetString(args, 0);
    NewFilledBuffer(result, [name](IBuffer* buffer) {
        // A file that cannot be loaded is written to the console and is not a runtime error: the
        // script goes on and sees -1. Returning false makes `NewFilledBuffer` delete the unused
        // buffer.
        if (buffer->Load(name, 0, -1, 0)) return true;
        OutputConsole->Output("ERROR!!! :: Failed to open file: %s for %s()\n", name, CurrentBuiltinName);
        return false;
    });
}

BUILTIN(F_BUFFER_Load_Ext, 3) {
    IBuffer* buffer = BufferArgument(args, 0);
    if (buffer == nullptr) return;
    const char* name = ArgGetString(args, 1);
    // The script's one number is the place in the buffer, the last parameter of `Load`. The place
    // in the file is fixed at 0 and the size at -1.
    buffer->Load(name, 0, -1, ArgGetInt32(args, 2));
}

BUILTIN(F_BUFFER_Load_Partial, 5) {
    IBuffer* buffer = BufferArgument(args, 0);
    if (buffer == nullptr) return;
    const char* name = ArgGetString(args, 1);
    int32_t sourceOffset = ArgGetInt32(args, 2);
    int32_t size = ArgGetInt32(args, 3);
    int32_t destinationOffset = ArgGetInt32(args, 4);
    // `Load` takes the place in the file, then the size, then the place in the buffer, the same
    // order as the script's arguments.
    buffer->Load(name, sourceOffset, size, destinationOffset);
}

BUILTIN(F_BUFFER_Copy, 5) {
    RValue_SetReal(result, 0);
    int32_t sourceIndex = ArgGetInt32(args, 0);
    int32_t sourceOffset = ArgGetInt32(args, 1);
    int32_t size = ArgGetInt32(args, 2);
    int32_t destinationIndex = ArgGetInt32(args, 3);
    int32_t destinationOffset = ArgGetInt32(args, 4);
    // Source and destination have separate messages, so the lookups are done here and not through
    // `BufferArgument`. The source is checked first, and its message is the one given when both
    // indices are bad.
    IBuffer* source = Buffer_Get(sourceIndex);
    if (source == nullptr) return ReportRuntimeError("Illegal Source Buffer Index %d", sourceIndex);
    IBuffer* destination = Buffer_Get(destinationIndex);
    if (destination == nullptr)
        return ReportRuntimeError("Illegal Destination Buffer Index %d", destinationIndex);
    // Buffers are compared, not ranges: copying bytes 0 to 9 of a buffer to its own offset 100 is
    // refused too, although the two ranges do not overlap.
    if (source == destination) return ReportRuntimeError("Source and Destination buffers can't be the same");
    source->CopyTo(sourceOffset, size, destination, destinationOffset);
}

BUILTIN(F_BUFFER_Exists, 1) {
    // A value that could not name a buffer, such as undefined or an array, gives false and no
    // error, which lets scripts test a variable of unknown content.
    RValue_SetBool(result, QuietBufferArgument(args, 0) != nullptr);
}

BUILTIN(F_BUFFER_Get_Type, 1) {
    IBuffer* buffer = QuietBufferArgument(args, 0);
    // -1 stands for "no buffer" here, and no error is raised, unlike the size and position queries
    // below.
    RValue_SetReal(result, buffer != nullptr ? buffer->kind : -1);
}

BUILTIN(F_BUFFER_Get_Alignment, 1) {
    IBuffer* buffer = QuietBufferArgument(args, 0);
    RValue_SetReal(result, buffer != nullptr ? buffer->alignment : -1);
}

BUILTIN(F_BUFFER_Fill, 5) {
    IBuffer* buffer = BufferArgument(args, 0);
    if (buffer == nullptr) return;
    int32_t offset = ArgGetInt32(args, 1);
    int32_t type = ArgGetInt32(args, 2);
    // The script gives the value before the size, while `Fill` takes the size before the type and
    // value. The value is encoded once, before the fill starts.
    BufferValue value = ValueArgument(type, args, 3, true);
    int32_t size = ArgGetInt32(args, 4);
    buffer->Fill(offset, size, type, value, 0, true);
}

BUILTIN(F_BUFFER_Get_Size, 1) {
    RValue_SetReal(result, -1);
    // With no buffer the error is reported, and the -1 set above is what the script sees if the
    // report returns.
    if (IBuffer* buffer = BufferArgument(args, 0)) RValue_SetReal(result, buffer->size);
}

BUILTIN(F_BUFFER_Tell, 1) {
    RValue_SetReal(result, -1);
    if (IBuffer* buffer = BufferArgument(args, 0)) RValue_SetReal(result, buffer->position);
}

BUILTIN(F_BUFFER_Resize, 2) {
    IBuffer* buffer = BufferArgument(args, 0);
    if (buffer == nullptr) return;
    int32_t size = ArgGetInt32(args, 1);
    // A holder (a sound on the mixer thread, a pending load) reads the block a resize would free.
    if (buffer->refCount > 0)
        return ReportRuntimeError("Cannot resize buffer, it's in use by %d others", buffer->refCount);
    // A size the buffer cannot hold is refused whole; the buffer stays as it was.
    if (buffer->Resize(size) < 0) ReportRuntimeError("%s: Illegal size %d", CurrentBuiltinName, size);
}

// The three digests and base64 take (index, offset, size) and leave their answer in the result.
template <void (IBuffer::*Digest)(RValue*, int32_t, int32_t)>
void RangeQuery(RValue* result, const RValue* arguments) {
    // `Digest` is a template argument, so each of the three built-ins gets its own copy of this
    // function, and the range arguments are read in the same way for all of them. The range is
    // passed on as given; no limits are applied here.
    IBuffer* buffer = BufferArgument(arguments, 0);
    if (buffer == nullptr) return;
    int32_t offset = ArgGetInt32(arguments, 1);
    int32_t size = ArgGetInt32(arguments, 2);
    (buffer->*Digest)(result, offset, size);
}

BUILTIN(F_BUFFER_Md5, 3) {
    RangeQuery<&IBuffer::Md5>(result, args);
}

BUILTIN(F_BUFFER_Sha1, 3) {
    RangeQuery<&IBuffer::Sha1>(result, args);
}

BUILTIN(F_BUFFER_Crc32, 3) {
    RangeQuery<&IBuffer::Crc32>(result, args);
}

BUILTIN(F_BUFFER_Base64_Encode, 3) {
    IBuffer* buffer = BufferArgument(args, 0);
    if (buffer == nullptr) return;
    int32_t offset = ArgGetInt32(args, 1);
    int32_t size = ArgGetInt32(args, 2);
    buffer->Base64Encode(result, offset, size);
}

BUILTIN(F_BUFFER_Base64_Decode, 1) {
    const char* text = ArgGetString(args, 0);
    // Decodes into a fresh grow buffer that starts with size 0 and must grow to take the bytes.
    // Text that does not decode ends as -1 with no slot taken.
    NewFilledBuffer(result, [text](IBuffer* buffer) { return buffer->Base64Decode(text, 0, -1); });
}

BUILTIN(F_BUFFER_Base64_Decode_Ext, 3) {
    IBuffer* buffer = BufferArgument(args, 0);
    if (buffer == nullptr) return;
    const char* text = ArgGetString(args, 1);
    // Writes into a buffer the script already has, starting at the given offset, so no slot is
    // reserved and no result is set.
    buffer->Base64Decode(text, ArgGetInt32(args, 2), -1);
}

BUILTIN(F_BUFFER_Sizeof, 1) {
    // Type 5 gives 4 and type 12 gives 8; the text types and unknown numbers give 0 without an
    // error.
    RValue_SetReal(result, Buffer_TypeSize(ArgGetInt32(args, 0)));
}

BUILTIN(F_BUFFER_Get_Address, 1) {
    IBuffer* buffer = BufferArgument(args, 0);
    if (buffer == nullptr) return;
    // The bare block address, with no hold on the buffer: the reference count is not raised, so
    // the address is good only until the block is freed by a resize or a delete.
    RValue_SetPtr(result, buffer->data);
}

BUILTIN(F_BUFFER_Set_Used_Size, 2) {
    IBuffer* buffer = BufferArgument(args, 0);
    if (buffer == nullptr) return;
    int32_t size = ArgGetInt32(args, 1);
    // Zero passes this test; only negative sizes are reported.
    if (size < 0) return ReportRuntimeError("Illegal size passed to %s %d", CurrentBuiltinName, size);
    buffer->RaiseUsedSize(size); // never shrinks
}

BUILTIN(F_BUFFER_Compress, 3) {
    RValue_SetReal(result, -1);
    // Looked up directly, not through `BufferArgument`, because this error names the built-in and
    // leaves out the index.
    IBuffer* buffer = Buffer_Get(ArgGetInt32(args, 0));
    if (buffer == nullptr)
        return ReportRuntimeError("Error in %s(): Illegal Buffer Index", CurrentBuiltinName);
    int32_t offset = ArgGetInt32(args, 1);
    int32_t size = ArgGetInt32(args, 2);
    int32_t length = 0;
    uint8_t* block = buffer->Compress(offset, size, &length);
    // The block is handed over here and must not be used afterwards: `StoreBlock` either gives it
    // to the new buffer or frees it.
    StoreBlock(result, buffer, block, length);
}

BUILTIN(F_BUFFER_Decompress, 1) {
    RValue_SetReal(result, -1);
    IBuffer* buffer = Buffer_Get(ArgGetInt32(args, 0));
    if (buffer == nullptr)
        return ReportRuntimeError("Error in %s(): Illegal Buffer Index", CurrentBuiltinName);
    // A stream past the limit fails as a damaged one does: -1, with the console's inflate line.
    int32_t length = 0;
    uint8_t* block = buffer->Decompress(&length);
    // The new buffer takes the kind and alignment of the compressed one, so decompressing a fast
    // buffer gives a fast buffer again. The source itself stays in the table.
    StoreBlock(result, buffer, block, length);
}

// The asynchronous saves and loads are carried out on the asynchronous request list, which the file
// built-ins reach (data_hooks.h); until they are installed the forms are not available.
const BufferAsyncGroups* AsyncGroups() {
    // The hooks are asked on every call and nothing is kept, so a group installed later is picked
    // up by the next call.
    const BufferAsyncGroups* groups = DataHooks_Get().bufferAsync;
    if (groups == nullptr) ReportRuntimeError("%s is not available yet", CurrentBuiltinName);
    return groups;
}

BUILTIN(F_BUFFER_Save_Async, 4) {
    const BufferAsyncGroups* groups = AsyncGroups();
    if (groups == nullptr) return;
    int32_t index = ArgGetInt32(args, 0);
    const char* name = ArgGetString(args, 1);
    int32_t offset = ArgGetInt32(args, 2);
    // The index is passed on, not a buffer, and it is not checked here; what the script receives
    // is whatever the hook answers.
    RValue_SetReal(result, groups->saveAsync(index, name, offset, ArgGetInt32(args, 3)));
}

BUILTIN(F_BUFFER_Load_Async, 4) {
    const BufferAsyncGroups* groups = AsyncGroups();
    if (groups == nullptr) return;
    int32_t index = ArgGetInt32(args, 0);
    const char* name = ArgGetString(args, 1);
    int32_t offset = ArgGetInt32(args, 2);
    RValue_SetReal(result, groups->loadAsync(index, name, offset, ArgGetInt32(args, 3)));
}

BUILTIN(F_BUFFER_Async_Group_Begin, 1) {
    // Nothing is set as the result, unlike ending a group or setting an option, which hand back
    // the hook's answer.
    if (const BufferAsyncGroups* groups = AsyncGroups()) groups->groupBegin(ArgGetString(args, 0));
}

BUILTIN(F_BUFFER_Async_Group_End, 0) {
    if (const BufferAsyncGroups* groups = AsyncGroups()) RValue_SetReal(result, groups->groupEnd());
}

BUILTIN(F_BUFFER_Async_Group_Option, 2) {
    if (const BufferAsyncGroups* groups = AsyncGroups())
        RValue_SetReal(result, groups->groupOption(ArgGetString(args, 0), &args[1]));
}

// Surfaces belong to the graphics layer, which installs their pixels (data_hooks.h); until it has,
// the forms are not available.
bool SurfacesReachable() {
    // Tested before the buffer argument is looked up, so without a graphics layer this report
    // comes first even when the index is bad as well.
    if (DataHooks_Get().surfacePixels != nullptr) return true;
    ReportRuntimeError("%s is not available yet", CurrentBuiltinName);
    return false;
}

BUILTIN(F_BUFFER_Get_Surface, 3) {
    if (!SurfacesReachable()) return;
    IBuffer* buffer = BufferArgument(args, 0);
    if (buffer == nullptr) return;
    const int32_t surface = ArgGetInt32(args, 1);
    // `GetSurface` has no offset parameter, so the script's offset is given by moving the buffer's
    // position. The move comes first and is not undone when the surface turns out not to exist.
    buffer->Seek(BUFFER_SEEK_START, ArgGetInt32(args, 2));
    if (!buffer->GetSurface(surface)) ReportRuntimeError("surface does not exist %d", surface);
}

BUILTIN(F_BUFFER_Set_Surface, 3) {
    if (!SurfacesReachable()) return;
    IBuffer* buffer = BufferArgument(args, 0);
    if (buffer == nullptr) return;
    const int32_t surface = ArgGetInt32(args, 1);
    // Here the offset is a parameter of the call, so no seek is needed beforehand.
    if (!buffer->SetSurface(surface, ArgGetInt32(args, 2))) ReportRuntimeError("surface does not exist %d", surface);
}

// Vertex buffers belong to the graphics layer, which installs their access (data_hooks.h); until it
// has, the three forms are not available. Each finds the vertex bytes to copy, reporting the first
// failed check with the built-in's own words; `create` says which form asks.
enum class VertexCopy { Create, CreateRange, Copy };

struct VertexRange {
    const uint8_t* bytes;
    int32_t size;
};

// Checks run from the general to the particular, and `range` is filled only when true is returned.
// It then points into the vertex buffer's own memory, so it must be used at once and never freed.
bool VertexBytes(VertexCopy form, int32_t index, int32_t alignment, int32_t first, int32_t count, VertexRange* range) {
    const VertexBufferAccess* access = DataHooks_Get().vertexBuffers;
    if (access == nullptr) {
        ReportRuntimeError("%s is not available yet", CurrentBuiltinName);
        return false;
    }
    const char* name = CurrentBuiltinName;
    const bool copy = form == VertexCopy::Copy;
    VertexBufferView view;
    if (!access->find(index, &view)) {
        if (copy) ReportRuntimeError("buffer_copy_from_vertex_buffer: Illegal Vertex Buffer Index");
        else ReportRuntimeError("%s: Specified vertex buffer doesn't exist.", name);
        return false;
    }
    const char* verb = copy ? "copy" : "create buffer";
    if (view.frozen) {
        ReportRuntimeError("%s: Can't %s from frozen vertex buffer.", name, verb);
        return false;
    }
    if (view.vertexCount == 0 || view.format == -1) {
        ReportRuntimeError("%s: Can't %s from empty vertex buffer.", name, verb);
        return false;
    }
    // The copy form makes no buffer and so has no alignment to check; its caller passes 1 as a
    // filler.
    if (!copy && (alignment < 1 || alignment > 1024)) {
        ReportRuntimeError("%s: Illegal alignment size", name);
        return false;
    }
    // The whole-buffer form ignores the `first` and `count` it was given and takes every vertex
    // from 0.
    if (form == VertexCopy::Create) {
        first = 0;
        count = static_cast<int32_t>(view.vertexCount);
    } else {
        if (count <= 0) {
            ReportRuntimeError("%s: Specified number of verts invalid.", name);
            return false;
        }
        // The start must lie inside the vertex count. With 100 vertices, 99 is the last start
        // accepted and 100 is reported, whereas a count that runs past the end is not an error and
        // is cut below.
        if (first < 0 || static_cast<uint32_t>(first) >= view.vertexCount) {
            ReportRuntimeError("%s: Specified start vertex out of range.", name);
            return false;
        }
    }
    if (view.stride == 0) {
        ReportRuntimeError("%s: vertex format is invalid.", name);
        return false;
    }
    // The count is cut to the vertices held after the first, and to what the bytes hold whole.
    const uint32_t held = view.heldVertices > static_cast<uint32_t>(first) ? view.heldVertices - first : 0;
    // With 90 held vertices, a stride of 24, first 10 and count 200, `held` is 80, so 80 vertices
    // or 1920 bytes are taken from byte 240 on. A start at or past the held vertices gives 0
    // bytes, which still counts as success.
    const uint64_t vertices = std::min<uint64_t>(static_cast<uint32_t>(count), held);
    // Multiplied in 64 bits so that the limit test sees the true size: 100000000 vertices of 36
    // bytes make 3600000000, which is over INT32_MAX and is reported, not wrapped.
    const uint64_t bytes = vertices * view.stride;
    if (bytes > INT32_MAX) {
        ReportRuntimeError("%s: Specified number of verts invalid.", name);
        return false;
    }
    range->bytes = view.data + static_cast<size_t>(first) * view.stride;
    range->size = static_cast<int32_t>(bytes);
    return true;
}

void CreateFromVertices(RValue* result, VertexCopy form, const RValue* args, int32_t first, int32_t count) {
    RValue_SetReal(result, -1);
    const int32_t kind = ArgGetInt32(args, 1);
    const int32_t alignment = ArgGetInt32(args, 2);
    VertexRange range;
    // All vertex checks come before the buffer is made, so a refused range takes no slot in the
    // table.
    if (!VertexBytes(form, ArgGetInt32(args, 0), alignment, first, count, &range)) return;
    const int32_t index = Buffer_Create(range.size, kind, alignment);
    // A failed creation gives index -1, for which the table answers null, so the one test below
    // covers it. A missing data block is accepted when there are no bytes to copy.
    IBuffer* buffer = Buffer_Get(index);
    if (buffer == nullptr || (range.size > 0 && buffer->data == nullptr))
        return ReportRuntimeError("buffer_create_from_vertex_buffer: Error occurred created buffer");
    if (range.size > 0) std::memcpy(buffer->data, range.bytes, static_cast<size_t>(range.size));
    // The bytes were copied straight into the block, past the buffer's own write calls, so the
    // used size has to be raised by hand.
    buffer->RaiseUsedSize(range.size);
    RValue_SetReal(result, index);
}

BUILTIN(F_BUFFER_Create_From_Vertex_Buffer, 3) { CreateFromVertices(result, VertexCopy::Create, args, 0, 0); }

BUILTIN(F_BUFFER_Create_From_Vertex_Buffer_Ext, 5) {
    // The vertex buffer, kind and alignment sit in the same places as in the short form, and the
    // start and count follow them as arguments 3 and 4.
    CreateFromVertices(result, VertexCopy::CreateRange, args, ArgGetInt32(args, 3), ArgGetInt32(args, 4));
}

BUILTIN(F_BUFFER_Copy_From_Vertex_Buffer, 5) {
    VertexRange range;
    // The source is checked in full before the destination is looked up, so a bad vertex range is
    // reported first when both are wrong.
    if (!VertexBytes(VertexCopy::Copy, ArgGetInt32(args, 0), 1, ArgGetInt32(args, 1), ArgGetInt32(args, 2), &range))
        return;
    IBuffer* destination = Buffer_Get(ArgGetInt32(args, 3));
    if (destination == nullptr)
        return ReportRuntimeError("buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index");
    // The source range is the whole of what `VertexBytes` found, from 0 to its size, and argument
    // 4 is the place in the destination. The middle one of the three closing flags is set for a
    // wrap buffer alone.
    CopyMemoryToBuffer(destination, range.bytes, range.size, 0, range.size, ArgGetInt32(args, 4), true,
                       destination->kind == BUFFER_WRAP, false);
}

// Registration order fixes every index.
constexpr BuiltinRow kBufferBuiltins[] = {
    {"buffer_create", F_BUFFER_Create, 3},
    {"buffer_delete", F_BUFFER_Delete, 1},
    {"buffer_write", F_BUFFER_Write, 3},
    {"buffer_read", F_BUFFER_Read, 2},
    {"buffer_poke", F_BUFFER_Poke, 4},
    {"buffer_peek", F_BUFFER_Peek, 3},
    {"buffer_seek", F_BUFFER_Seek, 3},
    {"buffer_save", F_BUFFER_Save, 2},
    {"buffer_save_ext", F_BUFFER_Save_Ext, 4},
    {"buffer_load", F_BUFFER_Load, 1},
    {"buffer_load_ext", F_BUFFER_Load_Ext, 3},
    {"buffer_load_partial", F_BUFFER_Load_Partial, 5},
    {"buffer_save_async", F_BUFFER_Save_Async, 4},
    {"buffer_load_async", F_BUFFER_Load_Async, 4},
    {"buffer_async_group_begin", F_BUFFER_Async_Group_Begin, 1},
    {"buffer_async_group_end", F_BUFFER_Async_Group_End, 0},
    {"buffer_async_group_option", F_BUFFER_Async_Group_Option, 2},
    {"buffer_copy", F_BUFFER_Copy, 5},
    {"buffer_exists", F_BUFFER_Exists, 1},
    {"buffer_get_type", F_BUFFER_Get_Type, 1},
    {"buffer_get_alignment", F_BUFFER_Get_Alignment, 1},
    {"buffer_fill", F_BUFFER_Fill, 5},
    {"buffer_get_size", F_BUFFER_Get_Size, 1},
    {"buffer_tell", F_BUFFER_Tell, 1},
    {"buffer_resize", F_BUFFER_Resize, 2},
    {"buffer_md5", F_BUFFER_Md5, 3},
    {"buffer_sha1", F_BUFFER_Sha1, 3},
    {"buffer_crc32", F_BUFFER_Crc32, 3},
    {"buffer_base64_encode", F_BUFFER_Base64_Encode, 3},
    {"buffer_base64_decode", F_BUFFER_Base64_Decode, 1},
    {"buffer_base64_decode_ext", F_BUFFER_Base64_Decode_Ext, 3},
    {"buffer_sizeof", F_BUFFER_Sizeof, 1},
    {"buffer_get_address", F_BUFFER_Get_Address, 1},
    {"buffer_get_surface", F_BUFFER_Get_Surface, 3},
    {"buffer_set_surface", F_BUFFER_Set_Surface, 3},
    {"buffer_set_used_size", F_BUFFER_Set_Used_Size, 2},
    {"buffer_create_from_vertex_buffer", F_BUFFER_Create_From_Vertex_Buffer, 3},
    {"buffer_create_from_vertex_buffer_ext", F_BUFFER_Create_From_Vertex_Buffer_Ext, 5},
    {"buffer_copy_from_vertex_buffer", F_BUFFER_Copy_From_Vertex_Buffer, 5},
    {"buffer_compress", F_BUFFER_Compress, 3},
    {"buffer_decompress", F_BUFFER_Decompress, 1},
};

} // namespace

void RegisterBufferFunctions() {
    // The returned locks are not needed here. The calls are made because a lock comes into being
    // on first use, and this way both exist before the built-ins that reach the table are added.
    Buffer_TableMutex();
    Buffer_AllocMutex();
    Function_AddTable(kBufferBuiltins);
}
