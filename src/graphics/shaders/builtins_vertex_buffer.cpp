/*
 * Lets scripts create, fill, submit, freeze and query vertex buffers. A buffer built by script
 * goes through vertex_begin, which takes its format, then the writer calls and vertex_end, before
 * it is submitted or frozen. The writers are generated from kWriters: each packs its arguments
 * into a small block and copies that to the place the vertex buffer code returns. The routines
 * mainly turn status values into script errors, and VertexBuffer_SetWriterMode swaps the
 * registered functions by name.
 */
#include "graphics/shaders/builtins_vertex_buffer.h"

#include <cstring>

#include "data/buffer/buffer.h"
#include "data/buffer/buffer_table.h"
#include "foundation/text/console.h"
#include "graphics/draw_colour.h"
#include "graphics/shaders/vertex_buffers.h"
#include "graphics/shaders/vertex_format.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/errors/runtime_error.h"

// The vertex buffer built-ins. Every writer, vertex_submit and vertex_freeze has a checked form,
// which the table starts with, and an unchecked one for release mode, which tests nothing it can do
// without: a bad index or a buffer not begun makes it do nothing, and it never touches memory
// outside a buffer.

namespace {

// The bytes one writer call stores, read from its arguments before anything is written.
struct ElementBytes {
    // 16 bytes fit the largest element, four floats. The pack functions do not check the room, so
    // a larger element needs a larger block.
    uint8_t bytes[16];
};

using PackFn = void (*)(const RValue* args, ElementBytes* out);

void PutFloats(const RValue* args, int32_t count, ElementBytes* out) {
    for (int32_t i = 0; i < count; ++i) {
        // Argument 0 is the vertex buffer, so the values start at 1. Value i lands at byte 4 * i:
        // the third float fills bytes 8 to 11.
        const float value = ArgGetFloat(args, 1 + i);
        std::memcpy(out->bytes + 4 * i, &value, 4);
    }
}

void PackFloat1(const RValue* args, ElementBytes* out) { PutFloats(args, 1, out); }
void PackFloat2(const RValue* args, ElementBytes* out) { PutFloats(args, 2, out); }
void PackFloat3(const RValue* args, ElementBytes* out) { PutFloats(args, 3, out); }
void PackFloat4(const RValue* args, ElementBytes* out) { PutFloats(args, 4, out); }

void PackColour(const RValue* args, ElementBytes* out) {
    const uint32_t colour = ArgGetUInt32(args, 1);
    // The top byte of the colour argument is dropped and the alpha takes its place: colour
    // 0x55112233 with an alpha byte of 0x80 gives 0x80112233.
    const uint32_t word = (colour & 0xFFFFFFu) | Alpha_ToByte(ArgGetFloat(args, 2)) << 24;
    std::memcpy(out->bytes, &word, 4);
}

void PackArgb(const RValue* args, ElementBytes* out) {
    // The whole word is stored as given, with its top byte kept, whereas PackColour takes that
    // byte from a separate argument.
    const uint32_t word = ArgGetUInt32(args, 1);
    std::memcpy(out->bytes, &word, 4);
}

void PackUByte4(const RValue* args, ElementBytes* out) {
    // The cast keeps the low 8 bits and does not clamp, so 300 is stored as 44.
    for (int32_t i = 0; i < 4; ++i) out->bytes[i] = static_cast<uint8_t>(ArgGetUInt32(args, 1 + i));
}

// A writer: its name and argument count, the element it fills (a usage of 0 matches on the type
// alone) and how its bytes are made.
struct Writer {
    const char* name;
    // Includes the buffer argument, so a writer of two floats has a count of 3.
    int32_t argumentCount;
    int32_t type;
    int32_t usage;
    // Must equal the number of bytes pack fills: the writers copy this many, and FastWriter does
    // not clear its block first.
    uint32_t size;
    PackFn pack;
};

// The order matters, because the registration rows and both function arrays refer to these entries
// by index. The two colour spellings have separate entries that differ only in name.
constexpr Writer kWriters[] = {
    {"vertex_position", 3, kVertexTypeFloat2, kVertexUsagePosition, 8, PackFloat2},
    {"vertex_position_3d", 4, kVertexTypeFloat3, kVertexUsagePosition, 12, PackFloat3},
    {"vertex_colour", 3, kVertexTypeColour, kVertexUsageColour, 4, PackColour},
    {"vertex_color", 3, kVertexTypeColour, kVertexUsageColour, 4, PackColour},
    {"vertex_argb", 2, kVertexTypeColour, kVertexUsageColour, 4, PackArgb},
    {"vertex_texcoord", 3, kVertexTypeFloat2, kVertexUsageTexcoord, 8, PackFloat2},
    {"vertex_normal", 4, kVertexTypeFloat3, kVertexUsageNormal, 12, PackFloat3},
    {"vertex_float1", 2, kVertexTypeFloat1, 0, 4, PackFloat1},
    {"vertex_float2", 3, kVertexTypeFloat2, 0, 8, PackFloat2},
    {"vertex_float3", 4, kVertexTypeFloat3, 0, 12, PackFloat3},
    {"vertex_float4", 5, kVertexTypeFloat4, 0, 16, PackFloat4},
    {"vertex_ubyte4", 5, kVertexTypeUByte4, 0, 4, PackUByte4},
};

// One function is generated for each row of kWriters, so the row is known at compile time and no
// lookup is needed during a call. The 0 stored at the start is the answer on success as well as on
// failure.
template <size_t W>
void CheckedWriter(RValue* result, CVObjectBase*, CVObjectBase*, int32_t argc, RValue* given) {
    constexpr Writer writer = kWriters[W];
    RValue_SetReal(result, 0);
    if (argc != writer.argumentCount) return ReportRuntimeError("VERTEX BUILDER: Illegal argument count");
    const RValue* args = given;
    ElementBytes element{};
    // Packing comes before the vertex buffer is asked for a place, so all values are converted
    // before anything about the buffer is looked up.
    writer.pack(args, &element);
    int32_t outOfOrder = 0;
    VertexBufferStatus status;
    // The element is chosen by type and usage together. The returned place is used only when
    // status is Ok; the other cases below leave the function.
    uint8_t* at = VertexBuffer_CheckedElement(ArgGetInt32(args, 0), writer.type, writer.usage, &outOfOrder, &status);
    switch (status) {
    case VertexBufferStatus::Ok: break;
    case VertexBufferStatus::NoBuffer: return ReportRuntimeError("VERTEX BUILDER: Illegal vertex buffer specified.");
    case VertexBufferStatus::NotBuilding:
        return ReportRuntimeError("VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
    case VertexBufferStatus::NoFormat: return ReportRuntimeError("VERTEX BUILDER: vertex format invalid\n\n");
    case VertexBufferStatus::ElementTaken:
        return ReportRuntimeError("VERTEX BUILDER: element already written, must write the whole vertex first\n\n");
    case VertexBufferStatus::TooLarge: return ReportRuntimeError("VERTEX BUILDER: the vertex buffer cannot grow");
    default: return ReportRuntimeError("VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
    }
    // A writer with usage 0 gives no order warning. For the others the line is printed once per
    // count, so an outOfOrder of 2 prints it twice.
    if (writer.usage > 0)
        for (int32_t i = 0; i < outOfOrder; ++i)
            ErrorConsole->Output("warning - %s - vertex buffer is being filled out of order, should be filled in same "
                                 "order as format declaration\n",
                                 writer.name);
    std::memcpy(at, element.bytes, writer.size);
}

// Asks for its place by size alone. Type and usage are not compared with the format here, so the
// script itself must call the writers that match its format, in the declared order.
template <size_t W>
void FastWriter(RValue*, CVObjectBase*, CVObjectBase*, int32_t argc, RValue* given) {
    constexpr Writer writer = kWriters[W];
    // Only a call with too few values pays for the padding.
    if (argc < writer.argumentCount) {
        // The inner call gets exactly argumentCount values, so the recursion goes one level deep.
        // padded must stay alive until that call returns, because the call reads its values.
        BuiltinArguments padded(given, argc, writer.argumentCount);
        return FastWriter<W>(nullptr, nullptr, nullptr, writer.argumentCount, padded.values);
    }
    ElementBytes element;
    writer.pack(given, &element);
    // A null place means that nothing is written, and no error is reported. The arguments have
    // been converted by then all the same.
    if (uint8_t* at = VertexBuffer_FastElement(ArgGetInt32(given, 0), writer.size)) std::memcpy(at, element.bytes, writer.size);
}

// Expands the indexes 0 to 11 into one function each, so entry i of the array serves kWriters[i].
// FastWriters below does the same for the unchecked forms.
template <size_t... W>
constexpr auto CheckedWriters(std::index_sequence<W...>) {
    return std::array<BuiltinFn, sizeof...(W)>{CheckedWriter<W>...};
}
template <size_t... W>
constexpr auto FastWriters(std::index_sequence<W...>) {
    return std::array<BuiltinFn, sizeof...(W)>{FastWriter<W>...};
}

constexpr size_t kWriterCount = std::size(kWriters);
constexpr auto kCheckedWriters = CheckedWriters(std::make_index_sequence<kWriterCount>());
constexpr auto kFastWriters = FastWriters(std::make_index_sequence<kWriterCount>());

BUILTIN(F_VertexCreateBuffer, 0) {
    RValue_SetReal(result, -1);
    if (argc != 0) return ReportRuntimeError("vertex_create_buffer: Illegal argument count");
    // This form takes no size from the script, so the buffer is created with a fixed 32768.
    RValue_SetReal(result, VertexBuffer_Create(32768));
}

BUILTIN(F_VertexCreateBufferExt, 1) {
    RValue_SetReal(result, -1);
    const uint32_t size = ArgGetUInt32(args, 0);
    // Small requests are raised to a minimum: 100 becomes 256, while 1000 stays 1000.
    const int32_t index = VertexBuffer_Create(size < 256 ? 256 : size);
    if (index < 0) return ReportRuntimeError("vertex_create_buffer_ext: could not create vertex buffer");
    RValue_SetReal(result, index);
}

// The two creations from a binary buffer share their checks and messages.
IBuffer* SourceBuffer(int32_t argc, int32_t wanted, const RValue* args, int32_t* format) {
    // The callers want 2 and 4 arguments, and CurrentBuiltinName puts the right one's name into
    // the shared messages. A null return means that the error has been reported and that format
    // may not be set, so a caller must leave at once.
    if (argc != wanted) {
        ReportRuntimeError("%s: Illegal argument count", CurrentBuiltinName);
        return nullptr;
    }
    IBuffer* source = Buffer_Get(ArgGetInt32(args, 0));
    if (source == nullptr) {
        ReportRuntimeError("%s: specified buffer doesn't exists", CurrentBuiltinName);
        return nullptr;
    }
    *format = ArgGetInt32(args, 1);
    // The format is checked here for both callers, which pass it on without testing it again.
    if (VertexFormat_Find(static_cast<uint32_t>(*format)) == nullptr) {
        ReportRuntimeError("%s: specified vertex format doesn't exist", CurrentBuiltinName);
        return nullptr;
    }
    return source;
}

void CreatedFrom(RValue* result, int32_t index) {
    // The index is stored even when it is negative, so a failed creation leaves a negative answer
    // besides the error.
    RValue_SetReal(result, index);
    if (index < 0) ReportRuntimeError("%s: could not create vertex buffer", CurrentBuiltinName);
}

BUILTIN(F_VertexCreateBufferFromBuffer, 2) {
    RValue_SetReal(result, -1);
    int32_t format;
    IBuffer* source = SourceBuffer(argc, 2, args, &format);
    if (source == nullptr) return;
    VertexBufferStatus status;
    // A negative used size counts as 0; cast straight to unsigned, -1 would become 4294967295.
    const uint32_t used = source->usedSize > 0 ? static_cast<uint32_t>(source->usedSize) : 0;
    CreatedFrom(result, VertexBuffer_CreateFromBytes(source->data, used, format, &status));
}

BUILTIN(F_VertexCreateBufferFromBufferExt, 4) {
    RValue_SetReal(result, -1);
    int32_t format;
    IBuffer* source = SourceBuffer(argc, 4, args, &format);
    if (source == nullptr) return;
    const int32_t offset = ArgGetInt32(args, 2);
    const int32_t count = ArgGetInt32(args, 3);
    VertexBufferStatus status;
    // A negative count skips the creation and is reported like a failed one. The range is given
    // together with the buffer's size, not its used size, and with whether the buffer is of the
    // wrapping kind.
    CreatedFrom(result, count < 0 ? -1
                                  : VertexBuffer_CreateFromRange(source->data, source->size, source->kind == BUFFER_WRAP,
                                                                 offset, count, format, &status));
}

BUILTIN(F_VertexDeleteBuffer, 1) {
    RValue_SetReal(result, -1);
    if (argc != 1) return ReportRuntimeError("vertex_delete_buffer: Illegal argument count");
    const uint32_t index = ArgGetUInt32(args, 0);
    // An index above INT32_MAX is refused before the cast, as it would not fit the signed type
    // VertexBuffer_Delete is given.
    if (index > INT32_MAX || !VertexBuffer_Delete(static_cast<int32_t>(index)))
        ReportRuntimeError("vertex_delete_buffer: Invalid vertex buffer specified");
}

BUILTIN(F_VertexBegin, 2) {
    switch (VertexBuffer_Begin(ArgGetInt32(args, 0), ArgGetInt32(args, 1))) {
    case VertexBufferStatus::NoBuffer: return ReportRuntimeError("Illegal vertex buffer specified");
    case VertexBufferStatus::NoFormat: return ReportRuntimeError("Illegal vertex format specified");
    default: return;
    }
}

BUILTIN(F_VertexEnd, 1) {
    switch (VertexBuffer_End(ArgGetInt32(args, 0))) {
    case VertexBufferStatus::NoBuffer: return ReportRuntimeError("Illegal vertex buffer specified.");
    case VertexBufferStatus::HalfVertex: return ReportRuntimeError("Must finish writing vertex before end.");
    default: return;
    }
}

// The work both forms of vertex_submit do.
void Submit(const RValue* args) {
    CDeviceTexture* texture;
    // The texture is resolved before the buffer is submitted, so an illegal one stops the call
    // with nothing drawn.
    if (!VertexBuffer_TextureOf(ArgGetPtrOrInt(args, 2), &texture))
        return ReportRuntimeError("vertex_submit: Illegal texture specified.");
    switch (VertexBuffer_Submit(ArgGetInt32(args, 0), ArgGetInt32(args, 1), texture)) {
    case VertexBufferStatus::NoFormat: return ReportRuntimeError("vertex_submit: vertex format invalid");
    case VertexBufferStatus::NotSupported:
        return ReportRuntimeError("vertex_submit: vertex format not supported by fixed function emulation (at a "
                                  "minimum you need position and colour)");
    case VertexBufferStatus::SizeExceeded:
        // This status only leaves a console line and the script goes on, whereas the two cases
        // above raise runtime errors.
        OutputConsole->Output("vertex_submit()::size exceeds maximum allowable size\n");
        return;
    default: return;
    }
}

BUILTIN(F_VertexSubmit, 3) {
    RValue_SetReal(result, -1);
    if (argc != 3) return ReportRuntimeError("vertex_submit: Illegal argument count");
    // Buffer, vertex_end and primitive type are checked before any work, so Submit has only the
    // texture, the format and the size left to answer for.
    switch (VertexBuffer_CheckSubmit(ArgGetInt32(args, 0), ArgGetInt32(args, 1))) {
    case VertexBufferStatus::Ok: return Submit(args);
    case VertexBufferStatus::NoBuffer: return ReportRuntimeError("vertex_submit: Illegal vertex buffer specified.");
    case VertexBufferStatus::NotEnded:
        return ReportRuntimeError("vertex_submit: Must finish with vertex_end() before submitting.");
    default: return ReportRuntimeError("vertex_submit: Primitive type error.");
    }
}

// A bad index or a buffer never ended draws nothing; the rest is the work of the checked form.
BUILTIN(F_VertexSubmitFast, 3) {
    RValue_SetReal(result, -1);
    const VertexBuffer* buffer = VertexBuffer_Get(ArgGetInt32(args, 0));
    if (buffer != nullptr && buffer->submitFormat != -1) Submit(args);
}

BUILTIN(F_VertexFreeze, 1) {
    RValue_SetReal(result, -1);
    if (argc != 1) return ReportRuntimeError("vertex_freeze: Illegal argument count");
    VertexBuffer* buffer = VertexBuffer_Get(ArgGetInt32(args, 0));
    // An already frozen buffer is refused with the same message as a missing one.
    if (buffer == nullptr || buffer->frozen) return ReportRuntimeError("vertex_freeze: Illegal vertex buffer specified.");
    // buildingFormat is -1 when no build is open. Any other value means that vertex_end has yet to
    // be called, so the contents are not ready to freeze.
    if (buffer->buildingFormat != -1) return ReportRuntimeError("vertex_freeze: must end the vertex builder first");
    RValue_SetReal(result, VertexBuffer_Freeze(buffer));
}

BUILTIN(F_VertexFreezeFast, 1) {
    RValue_SetReal(result, -1);
    // Only the lookup is tested here; the frozen and building tests of the checked form are left
    // out. A bad index leaves the answer at -1.
    if (VertexBuffer* buffer = VertexBuffer_Get(ArgGetInt32(args, 0))) RValue_SetReal(result, VertexBuffer_Freeze(buffer));
}

BUILTIN(F_VertexGetNumber, 1) {
    RValue_SetReal(result, 0);
    if (argc != 1) return ReportRuntimeError("vertex_get_number: Illegal argument count");
    const VertexBuffer* buffer = VertexBuffer_Get(ArgGetInt32(args, 0));
    if (buffer == nullptr) return ReportRuntimeError("vertex_get_number: specified vertex buffer doesn't exists");
    RValue_SetReal(result, buffer->vertexCount);
}

BUILTIN(F_VertexGetBufferSize, 1) {
    RValue_SetReal(result, -1);
    const VertexBuffer* buffer = VertexBuffer_Get(ArgGetInt32(args, 0));
    if (buffer == nullptr) return ReportRuntimeError("Vertex Buffer index is out of range");
    // The answer is the capacity and not the amount written, so it says nothing about how many
    // vertices the buffer holds.
    RValue_SetReal(result, buffer->capacity);
}

// The writer rows take name, function and count from the same index, so each name registered here
// is the one VertexBuffer_SetWriterMode later replaces. A new writer needs its own row added by
// hand.
constexpr BuiltinRow kVertexBufferBuiltins[] = {
    {"vertex_create_buffer", F_VertexCreateBuffer, 0},
    {"vertex_create_buffer_ext", F_VertexCreateBufferExt, 1},
    {"vertex_create_buffer_from_buffer", F_VertexCreateBufferFromBuffer, 2},
    {"vertex_create_buffer_from_buffer_ext", F_VertexCreateBufferFromBufferExt, 4},
    {"vertex_delete_buffer", F_VertexDeleteBuffer, 1},
    {"vertex_begin", F_VertexBegin, 2},
    {"vertex_end", F_VertexEnd, 1},
    {"vertex_submit", F_VertexSubmit, 3},
    {"vertex_freeze", F_VertexFreeze, 1},
    {"vertex_get_number", F_VertexGetNumber, 1},
    {"vertex_get_buffer_size", F_VertexGetBufferSize, 1},
    {kWriters[0].name, kCheckedWriters[0], kWriters[0].argumentCount},
    {kWriters[1].name, kCheckedWriters[1], kWriters[1].argumentCount},
    {kWriters[2].name, kCheckedWriters[2], kWriters[2].argumentCount},
    {kWriters[3].name, kCheckedWriters[3], kWriters[3].argumentCount},
    {kWriters[4].name, kCheckedWriters[4], kWriters[4].argumentCount},
    {kWriters[5].name, kCheckedWriters[5], kWriters[5].argumentCount},
    {kWriters[6].name, kCheckedWriters[6], kWriters[6].argumentCount},
    {kWriters[7].name, kCheckedWriters[7], kWriters[7].argumentCount},
    {kWriters[8].name, kCheckedWriters[8], kWriters[8].argumentCount},
    {kWriters[9].name, kCheckedWriters[9], kWriters[9].argumentCount},
    {kWriters[10].name, kCheckedWriters[10], kWriters[10].argumentCount},
    {kWriters[11].name, kCheckedWriters[11], kWriters[11].argumentCount},
};
// Stops the build when kWriters changes length, as a reminder that the rows above are written out
// one by one and do not follow by themselves.
static_assert(kWriterCount == 12, "every writer has its row");

} // namespace

std::span<const BuiltinRow> VertexBufferBuiltins() { return kVertexBufferBuiltins; }

void VertexBuffer_SetWriterMode(bool checked) {
    // Both arrays have the same type and order, so one reference can stand for either and the loop
    // can pair entry i with the name of writer i.
    const auto& writers = checked ? kCheckedWriters : kFastWriters;
    for (size_t i = 0; i < kWriterCount; ++i) Function_Replace(kWriters[i].name, writers[i]);
    // Submit and freeze are swapped in the same call as the writers, so checked and unchecked
    // forms are not mixed afterwards.
    Function_Replace("vertex_submit", checked ? F_VertexSubmit : F_VertexSubmitFast);
    Function_Replace("vertex_freeze", checked ? F_VertexFreeze : F_VertexFreezeFast);
}
