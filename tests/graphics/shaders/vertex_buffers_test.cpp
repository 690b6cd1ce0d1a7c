/*
 * Drives the vertex buffer built-ins by their script names and compares what each call answers or
 * reports with what is left in the vertex buffer, the two consoles and the vertex batch. The
 * tables behind the calls and the routines they dispatch to are global, so the fixture empties
 * them and puts the checked writers back around each test. Ids flow from one call to the next: a
 * format is made first, a buffer is begun over it or created from binary bytes, and only an ended
 * buffer may be submitted. Rules are held in tables of cases whose steps name the ids by
 * placeholder, because the ids exist only once the case is running. The later tests switch to the
 * unchecked writers and compare raw bytes, since those writers report nothing.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/buffer/buffer.h"
#include "data/buffer/buffer_table.h"
#include "data/buffer/builtins_buffer.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/graphics_registrars.h"
#include "graphics/shaders/builtins_vertex_buffer.h"
#include "graphics/shaders/vertex_buffers.h"
#include "graphics/shaders/vertex_format.h"
#include "script/builtins/builtin_functions.h"
#include "script/errors/runtime_error.h"
#include "support/call_builtin.h"
#include "support/console_capture.h"
#include "system/system_registrars.h"

namespace {
namespace vertex_buffers {

// Values a step names instead of a number: the case's vertex buffer, its format and its binary
// buffer, made as the case goes.
constexpr double kBuffer = -1e9;
// The placeholders are matched with ==, so they must be whole numbers a double holds exactly,
// differ from one another and stay clear of real arguments such as the -1 that steps pass as a
// texture.
constexpr double kFormat = -2e9;
constexpr double kSource = -3e9;

// Copies the floats in the machine's own byte order, the order a writer leaves them in memory: {1,
// 2, 3} gives 12 bytes.
std::vector<uint8_t> Floats(std::initializer_list<float> values) {
    std::vector<uint8_t> bytes(values.size() * 4);
    std::memcpy(bytes.data(), std::data(values), bytes.size());
    return bytes;
}

// Keeps the machine's byte order, so on a little-endian one 0x80402010 becomes the bytes 10 20 40
// 80.
std::vector<uint8_t> Word(uint32_t word) {
    std::vector<uint8_t> bytes(4);
    std::memcpy(bytes.data(), &word, 4);
    return bytes;
}

// Builds a new vector from copies of the parts, so the result can be assigned to one of the parts,
// as the growth test does with its expected bytes.
std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// An element of a format: a built-in add's name, or {type, usage} of a custom element.
struct Add {
    // Null selects the custom element, and only then are type and usage read; a named add is
    // called without arguments.
    const char* name;
    int32_t type = 0;
    int32_t usage = 0;
};

// The built-in families in the table, and no buffer, format or batch left from before.
class VertexBuffers : public testing::Test {
protected:
    // The function table outlives a single test and may already be filled by another suite in the
    // same program, so each family is registered only when one of its names is not found. That one
    // name stands for the whole family; the index itself is not used.
    void SetUp() override {
        int32_t index;
        if (!Function_Find("vertex_format_begin", &index)) RegisterVertexFormatFunctions();
        if (!Function_Find("vertex_begin", &index)) RegisterVertexFunctions();
        if (!Function_Find("buffer_create", &index)) RegisterBufferFunctions();
        if (!Function_Find("vtl_release_mode", &index)) RegisterCorvelFunctions();
        // Another suite may have left buffers, formats or waiting vertices behind, and the tests
        // count from empty tables.
        Clean();
    }
    // A test can finish, or stop at a failed ASSERT, with the unchecked routines still in the
    // function table; without this the next user of the table would get them.
    void TearDown() override { Clean(); }
    static void Clean() {
        // True means the checked writers. It comes with the emptying because the mode lives in the
        // global function table and not in a buffer, so freeing the buffers would not bring it
        // back.
        VertexBuffer_SetWriterMode(true);
        VertexBuffer_FreeAll();
        VertexFormat_FreeAll();
        VertexBatch_Reset();
    }

    // A format of the adds.
    static uint32_t MakeFormat(const std::vector<Add>& adds) {
        // The adds take no format id: they go to the one format opened here, and its id is known
        // only when the end call returns it. Begin, adds and end must therefore run without
        // another format being started in between.
        EXPECT_EQ(CallBuiltinError("vertex_format_begin", {}), "");
        for (const Add& add : adds) {
            if (add.name != nullptr) {
                EXPECT_EQ(CallBuiltinError(add.name, {}), "") << add.name;
            } else {
                EXPECT_EQ(CallBuiltinError("vertex_format_add_custom", {RValue_Number(add.type), RValue_Number(add.usage)}), "");
            }
        }
        // Built-ins answer with a double, so the id is narrowed back here; with no adds this still
        // yields an id, for a format that has no elements.
        return static_cast<uint32_t>(CallBuiltinReal("vertex_format_end", {}));
    }
    // A binary buffer holding the bytes.
    static int32_t Binary(const std::vector<uint8_t>& bytes, int32_t kind = BUFFER_FIXED) {
        const int32_t index = Buffer_Create(static_cast<int32_t>(bytes.size()), kind, 1);
        IBuffer* buffer = Buffer_Get(index);
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!bytes.empty()) std::memcpy(buffer->data, bytes.data(), bytes.size());
        // The bytes were put straight into the memory, past the buffer's own write calls, so the
        // used size has to be raised by hand. BinaryBytes reads exactly up to it.
        buffer->RaiseUsedSize(static_cast<int64_t>(bytes.size()));
        return index;
    }
    // Returns the used bytes and not the whole allocation, so a comparison also checks how much a
    // copy wrote. A missing buffer gives an empty vector, which no non-empty expectation equals.
    static std::vector<uint8_t> BinaryBytes(int32_t index) {
        IBuffer* buffer = Buffer_Get(index);
        if (buffer == nullptr) return {};
        return std::vector<uint8_t>(buffer->data, buffer->data + buffer->usedSize);
    }
    // The first `count` bytes of a vertex buffer.
    static std::vector<uint8_t> Held(int32_t index, size_t count) {
        const VertexBuffer* buffer = VertexBuffer_Get(index);
        // The limit is the capacity and not the bytes written, so a test can also look at memory
        // after the last whole vertex: the 100-byte case reads 100 bytes where 4 vertices take
        // only 96. Asking for more than the capacity gives an empty vector instead of a read past
        // the end.
        if (buffer == nullptr || buffer->capacity < count) return {};
        return std::vector<uint8_t>(buffer->data, buffer->data + count);
    }
    // 24-byte vertices: position 3-d, colour, a float2 texture coordinate.
    static uint32_t Format24() {
        // The order of the adds is the layout: the position takes bytes 0 to 11, the colour 12 to
        // 15 and the texture coordinate 16 to 23.
        return MakeFormat({{"vertex_format_add_position_3d"}, {"vertex_format_add_colour"}, {"vertex_format_add_texcoord"}});
    }
    // Byte i is i * 7 + 3 modulo 256, so 3, 10, 17 and so on. As 7 is odd the values repeat only
    // after 256 bytes, and a copy that starts at a slightly wrong offset does not match.
    static std::vector<uint8_t> Pattern(size_t count) {
        std::vector<uint8_t> bytes(count);
        for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
        return bytes;
    }
};

// One call of a case: a built-in, its arguments (with the placeholders) and the error it raises.
struct Step {
    const char* name;
    std::vector<double> arguments;
    // Left empty for a call that must succeed. Creation steps have to leave it empty, because they
    // are called for their index and their error text is not collected.
    std::string error = "";
};

struct Case {
    const char* what;
    std::vector<Add> format;
    size_t sourceBytes; // a binary buffer of that many pattern bytes (0: none)
    // Played in order. A creation has to come before any step that uses kBuffer, which stands for
    // -1 until then.
    std::vector<Step> steps;
    double vertices;                 // vertex_get_number at the end
    double capacity;                 // vertex_get_buffer_size at the end (-1: not asked)
    std::string warnings;            // the error console
    std::string output;              // the output console
    int32_t reservations;            // batch reservations the case made (-1: not asked)
    int32_t pending;                 // vertices waiting in the batch (-1: not asked)
    std::vector<uint8_t> bytes;      // the buffer's first bytes (empty: not asked)
};

// The full console text for a single warning, line end included. The whole console is compared
// with it, so a second warning in the same case would fail the test.
std::string OutOfOrder(const char* writer) {
    return std::string("warning - ") + writer +
           " - vertex buffer is being filled out of order, should be filled in same order as format declaration\n";
}

// The builder's and the submit's rules, each case from an empty table: what the calls report, what
// the buffer holds and what reaches the batch.
TEST_F(VertexBuffers, BuildingAndSubmittingFollowTheRules) {
    // 16 bytes a vertex: the position at 0 and the colour at 12. The offset explains the first
    // case, where a colour written first must still land after the 12 position bytes.
    const std::vector<Add> position3dColour = {{"vertex_format_add_position_3d"}, {"vertex_format_add_colour"}};
    const std::vector<Add> format24 = {
        {"vertex_format_add_position_3d"}, {"vertex_format_add_colour"}, {"vertex_format_add_texcoord"}};
    // Both elements have the same type and usage, so only the order of the calls tells them apart:
    // the first vertex_float2 fills the first element, the second fills the other and completes
    // the vertex.
    const std::vector<Add> twoFloat2 = {{nullptr, kVertexTypeFloat2, 4}, {nullptr, kVertexTypeFloat2, 4}};
    const char* kTaken = "VERTEX BUILDER: element already written, must write the whole vertex first\n\n";
    // A requested size of 10 becomes 256 bytes, which hold 10 vertices of 24 bytes (240). The
    // eleventh needs 264, so it is the first to force a growth, to 256 + 128 + 24 = 408.
    std::vector<Step> eleven = {{"vertex_create_buffer_ext", {10}}, {"vertex_begin", {kBuffer, kFormat}}};
    for (int32_t i = 0; i < 11; ++i) {
        eleven.push_back({"vertex_position_3d", {kBuffer, 1, 2, 3}});
        eleven.push_back({"vertex_colour", {kBuffer, 255, 1}});
        eleven.push_back({"vertex_texcoord", {kBuffer, 0.5, 0.25}});
    }
    eleven.push_back({"vertex_end", {kBuffer}});
    // Run lengths follow from the primitive. For a list of threes 16,384 is cut to 16,383, which
    // is 5,461 x 3, so 20,000 vertices go as 16,383 + 3,617 in two reservations and 32,767 as
    // 16,383 + 16,383 + 1 in three. Points need no cut, so 32,768 is exactly two runs of 16,384. A
    // strip cannot be divided this way, since its neighbouring primitives share vertices, and
    // 20,000 of them are refused on the output console without raising an error.
    const Case cases[] = {
        {"a colour before its position is written where the format puts it, with one warning",
         position3dColour, 0,
         {{"vertex_create_buffer", {}},
          {"vertex_begin", {kBuffer, kFormat}},
          {"vertex_colour", {kBuffer, 255, 1}},
          {"vertex_position_3d", {kBuffer, 1, 2, 3}},
          {"vertex_end", {kBuffer}}},
         1, 32768, OutOfOrder("vertex_colour"), "", -1, -1,
         Join({Floats({1, 2, 3}), Word(0xFF0000FFu)})},
        {"an element written twice is reported", position3dColour, 0,
         {{"vertex_create_buffer", {}},
          {"vertex_begin", {kBuffer, kFormat}},
          {"vertex_position_3d", {kBuffer, 1, 2, 3}},
          {"vertex_position_3d", {kBuffer, 4, 5, 6}, kTaken}},
         0, -1, "", "", -1, -1, {}},
        {"two float2 elements take two calls", twoFloat2, 0,
         {{"vertex_create_buffer", {}},
          {"vertex_begin", {kBuffer, kFormat}},
          {"vertex_float2", {kBuffer, 1, 2}},
          {"vertex_float2", {kBuffer, 3, 4}},
          {"vertex_float2", {kBuffer, 5, 6}},
          {"vertex_float3", {kBuffer, 5, 6, 7}, "VERTEX BUILDER: Vertex format does not contain selected type.\n\n"}},
         1, -1, "", "", -1, -1, Join({Floats({1, 2, 3, 4, 5, 6})})},
        {"an end after half a vertex is reported and building goes on", position3dColour, 0,
         {{"vertex_create_buffer", {}},
          {"vertex_begin", {kBuffer, kFormat}},
          {"vertex_position_3d", {kBuffer, 1, 2, 3}},
          {"vertex_end", {kBuffer}, "Must finish writing vertex before end."},
          {"vertex_argb", {kBuffer, 0x80402010}},
          {"vertex_end", {kBuffer}}},
         1, -1, "", "", -1, -1, Join({Floats({1, 2, 3}), Word(0x80402010u)})},
        {"writes need a begin, and a submit an end", position3dColour, 0,
         {{"vertex_create_buffer", {}},
          {"vertex_position_3d", {kBuffer, 1, 2, 3}, "VERTEX BUILDER: Must use vertex_begin() before writing to buffer"},
          {"vertex_submit", {kBuffer, 4, -1}, "vertex_submit: Must finish with vertex_end() before submitting."},
          {"vertex_begin", {kBuffer, kFormat}},
          {"vertex_submit", {kBuffer, 4, -1}, "vertex_submit: Must finish with vertex_end() before submitting."}},
         0, -1, "", "", 0, -1, {}},
        {"an ended empty buffer reserves no vertices", position3dColour, 0,
         {{"vertex_create_buffer", {}},
          {"vertex_begin", {kBuffer, kFormat}},
          {"vertex_end", {kBuffer}},
          {"vertex_submit", {kBuffer, 4, -1}}},
         0, -1, "", "", 1, 0, {}},
        {"20,000 list vertices of 24 bytes go in runs of 16,383", format24, 20000 * 24,
         {{"vertex_create_buffer_from_buffer", {kSource, kFormat}}, {"vertex_submit", {kBuffer, 4, -1}}},
         20000, 20000 * 24, "", "", 2, 20000, {}},
        {"a run of a list is a whole number of its primitives", format24, 32767 * 24,
         {{"vertex_create_buffer_from_buffer", {kSource, kFormat}}, {"vertex_submit", {kBuffer, 4, -1}}},
         32767, -1, "", "", 3, -1, {}},
        {"a point list runs 16,384 vertices at a time", format24, 32768 * 24,
         {{"vertex_create_buffer_from_buffer", {kSource, kFormat}}, {"vertex_submit", {kBuffer, 1, -1}}},
         32768, -1, "", "", 2, -1, {}},
        {"a strip of 20,000 vertices is refused", format24, 20000 * 24,
         {{"vertex_create_buffer_from_buffer", {kSource, kFormat}}, {"vertex_submit", {kBuffer, 5, -1}}},
         20000, -1, "", "vertex_submit()::size exceeds maximum allowable size\n", 0, -1, {}},
        {"a small buffer is one reservation", format24, 100 * 24,
         {{"vertex_create_buffer_from_buffer", {kSource, kFormat}}, {"vertex_submit", {kBuffer, 3, -1}}},
         100, -1, "", "", 1, 100, {}},
        {"a size below 256 is 256, which grows by half plus one vertex", format24, 0, eleven, 11, 256 + 128 + 24, "",
         "", -1, -1, {}},
        {"100 bytes of a 24-byte format are 4 vertices", format24, 100,
         {{"vertex_create_buffer_from_buffer", {kSource, kFormat}}}, 4, 256, "", "", -1, -1, Pattern(100)},
        {"a format deleted after the end is reported at the submit", position3dColour, 0,
         {{"vertex_create_buffer", {}},
          {"vertex_begin", {kBuffer, kFormat}},
          {"vertex_position_3d", {kBuffer, 1, 2, 3}},
          {"vertex_colour", {kBuffer, 255, 1}},
          {"vertex_end", {kBuffer}},
          {"vertex_format_delete", {kFormat}},
          {"vertex_submit", {kBuffer, 4, -1}, "vertex_submit: vertex format invalid"}},
         1, -1, "", "", 0, -1, {}},
        {"without a shader the format needs a position and a colour", twoFloat2, 0,
         {{"vertex_create_buffer", {}},
          {"vertex_begin", {kBuffer, kFormat}},
          {"vertex_end", {kBuffer}},
          {"vertex_submit", {kBuffer, 4, -1},
           "vertex_submit: vertex format not supported by fixed function emulation (at a minimum you need position "
           "and colour)"}},
         0, -1, "", "", 0, -1, {}},
        {"primitives run from 1 to 6 and textures are ids, -1 or frames", position3dColour, 0,
         {{"vertex_create_buffer", {}},
          {"vertex_begin", {kBuffer, kFormat}},
          {"vertex_end", {kBuffer}},
          {"vertex_submit", {kBuffer, 0, -1}, "vertex_submit: Primitive type error."},
          {"vertex_submit", {kBuffer, 7, -1}, "vertex_submit: Primitive type error."},
          {"vertex_submit", {kBuffer, 6, 123456789}, "vertex_submit: Illegal texture specified."}},
         0, -1, "", "", 0, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Frees the buffer and format of the case before, which may still be building, and empties
        // the batch, since the pending count below is compared as an absolute number.
        Clean();
        const uint32_t format = MakeFormat(c.format);
        const std::vector<uint8_t> sourceBytes = Pattern(c.sourceBytes);
        // The -1 is read again after the steps: it tells the batch check that there are no source
        // bytes to compare with.
        const int32_t source = c.sourceBytes > 0 ? Binary(sourceBytes) : -1;
        double buffer = -1;
        // Opened after the format is made and before the first step, so the texts compared below
        // belong to the steps and the queries after them.
        ConsoleCapture consoles;
        // The count is compared as a difference, so the cases do not depend on the counter
        // starting from zero.
        const int32_t reservationsBefore = VertexBatch_Figures().reservations;
        for (const Step& step : c.steps) {
            std::vector<RValue> arguments;
            // Placeholders are replaced at each step and not once for the case, because the buffer
            // gets its index from the creation step in the middle of the list. Other numbers pass
            // through unchanged.
            for (double a : step.arguments)
                arguments.push_back(RValue_Number(a == kBuffer ? buffer : a == kFormat ? format : a == kSource ? source : a));
            std::string error;
            // The 13 characters of "vertex_create" match all the creation calls. They are called
            // for their result, which later steps need as the index; other steps are called for
            // their error text.
            if (std::strncmp(step.name, "vertex_create", 13) == 0) {
                buffer = CallBuiltinReal(step.name, arguments);
            } else {
                error = CallBuiltinError(step.name, arguments);
            }
            // A wrong error does not stop the case, so the remaining steps and the state checks
            // still run and show what else differs.
            EXPECT_EQ(error, step.error) << step.name;
        }
        // Only whole vertices count. Three vertex_float2 calls on two float2 elements make one and
        // a half vertices and give 1, although the bytes of the half are already in the buffer.
        EXPECT_EQ(CallBuiltinReal("vertex_get_number", {RValue_Number(buffer)}), c.vertices);
        if (c.capacity >= 0) {
            // A creation from a binary buffer keeps the source's size when it is large, 480,000
            // bytes for 20,000 vertices, but 100 bytes are raised to 256.
            EXPECT_EQ(CallBuiltinReal("vertex_get_buffer_size", {RValue_Number(buffer)}), c.capacity);
        }
        EXPECT_EQ(consoles.Error(), c.warnings);
        EXPECT_EQ(consoles.Output(), c.output);
        if (c.reservations >= 0) {
            // Tells a refused submit from an empty one: an error or a strip that is too long makes
            // no reservation, while an ended buffer without vertices still makes one, of zero
            // vertices.
            EXPECT_EQ(VertexBatch_Figures().reservations - reservationsBefore, c.reservations);
        }
        if (c.pending >= 0) {
            const PendingVertices pending = VertexBatch_Pending();
            // Stops the test on a wrong count, because the comparison below reads that many
            // vertices from the batch's memory.
            ASSERT_EQ(pending.count, c.pending);
            if (c.pending > 0) {
                EXPECT_EQ(pending.format, format);
                if (source >= 0) {
                    // Only the cases with 24-byte vertices get here, which is why 24 stands as a
                    // constant. With 20,000 vertices in two reservations, a match over all 480,000
                    // bytes also shows that the runs lie one after the other without a gap.
                    EXPECT_EQ(std::memcmp(pending.vertices, sourceBytes.data(), static_cast<size_t>(c.pending) * 24), 0);
                }
            }
        }
        if (!c.bytes.empty()) {
            EXPECT_EQ(Held(static_cast<int32_t>(buffer), c.bytes.size()), c.bytes);
        }
    }
}

// The misuse every built-in of the family reports, with its result.
TEST_F(VertexBuffers, MisuseIsReportedWithTheResultOfEach) {
    const uint32_t format = Format24();
    const double live = CallBuiltinReal("vertex_create_buffer", {});
    // SetUp emptied the table and this test has made one vertex buffer, so five further on is an
    // index not handed out. The + 9 on binary and format serves the same end.
    const double missing = live + 5;
    const int32_t binary = Binary(Pattern(48));
    // The texts are compared letter for letter. Prefix, spelling and final stop differ from call
    // to call, so a row cannot be derived from its neighbour, and tidying a message in the
    // built-ins breaks its row here.
    const struct {
        const char* name;
        std::vector<RValue> arguments;
        const char* error;
    } cases[] = {
        {"vertex_create_buffer", {RValue_Number(1)}, "vertex_create_buffer: Illegal argument count"},
        {"vertex_create_buffer_from_buffer", {RValue_Number(binary)}, "vertex_create_buffer_from_buffer: Illegal argument count"},
        {"vertex_create_buffer_from_buffer", {RValue_Number(binary + 9), RValue_Number(format)},
         "vertex_create_buffer_from_buffer: specified buffer doesn't exists"},
        {"vertex_create_buffer_from_buffer", {RValue_Number(binary), RValue_Number(format + 9)},
         "vertex_create_buffer_from_buffer: specified vertex format doesn't exist"},
        {"vertex_create_buffer_from_buffer_ext", {RValue_Number(binary), RValue_Number(format), RValue_Number(0)},
         "vertex_create_buffer_from_buffer_ext: Illegal argument count"},
        {"vertex_create_buffer_from_buffer_ext",
         {RValue_Number(binary + 9), RValue_Number(format), RValue_Number(0), RValue_Number(1)},
         "vertex_create_buffer_from_buffer_ext: specified buffer doesn't exists"},
        {"vertex_delete_buffer", {}, "vertex_delete_buffer: Illegal argument count"},
        {"vertex_delete_buffer", {RValue_Number(missing)}, "vertex_delete_buffer: Invalid vertex buffer specified"},
        {"vertex_begin", {RValue_Number(missing), RValue_Number(format)}, "Illegal vertex buffer specified"},
        {"vertex_begin", {RValue_Number(live), RValue_Number(format + 9)}, "Illegal vertex format specified"},
        {"vertex_end", {RValue_Number(missing)}, "Illegal vertex buffer specified."},
        {"vertex_submit", {RValue_Number(live), RValue_Number(4)}, "vertex_submit: Illegal argument count"},
        {"vertex_submit", {RValue_Number(missing), RValue_Number(4), RValue_Number(-1)},
         "vertex_submit: Illegal vertex buffer specified."},
        {"vertex_freeze", {}, "vertex_freeze: Illegal argument count"},
        {"vertex_freeze", {RValue_Number(missing)}, "vertex_freeze: Illegal vertex buffer specified."},
        {"vertex_get_number", {}, "vertex_get_number: Illegal argument count"},
        {"vertex_get_number", {RValue_Number(missing)}, "vertex_get_number: specified vertex buffer doesn't exists"},
        {"vertex_get_buffer_size", {RValue_Number(missing)}, "Vertex Buffer index is out of range"},
        {"vertex_position", {RValue_Number(live), RValue_Number(1)}, "VERTEX BUILDER: Illegal argument count"},
        {"vertex_position", {RValue_Number(missing), RValue_Number(1), RValue_Number(2)},
         "VERTEX BUILDER: Illegal vertex buffer specified."},
    };
    // Every row fails before it changes anything, so the live buffer is still there, and still not
    // begun, for the checks that follow.
    for (const auto& c : cases) EXPECT_EQ(CallBuiltinError(c.name, c.arguments), c.error) << c.name;
    {
        // Results on error, which stand when errors are captured: -1 for the creations, delete and
        // size, 0 for the count and the writers.
        ErrorCaptureScope capture;
        // The format is the wrong argument here while the binary buffer is real, so the -1 comes
        // from a creation that got past its first lookup.
        EXPECT_EQ(CallBuiltinReal("vertex_create_buffer_from_buffer", {RValue_Number(binary), RValue_Number(format + 9)}), -1);
        EXPECT_EQ(CallBuiltinReal("vertex_get_number", {RValue_Number(missing)}), 0);
        EXPECT_EQ(CallBuiltinReal("vertex_get_buffer_size", {RValue_Number(missing)}), -1);
        // This index is a real buffer, unlike those in the lines before it, so a delete answers -1
        // even when there is something to delete.
        EXPECT_EQ(CallBuiltinReal("vertex_delete_buffer", {RValue_Number(live)}), -1);
        // The number of arguments is right, so the 0 comes from the buffer, whose index was
        // deleted in the line above.
        EXPECT_EQ(CallBuiltinReal("vertex_position", {RValue_Number(live), RValue_Number(1), RValue_Number(2)}), 0);
        EXPECT_TRUE(capture.Failed());
    }
    // A building buffer cannot be frozen; the null device makes no copy of an ended one.
    const double building = CallBuiltinReal("vertex_create_buffer", {});
    CallBuiltin("vertex_begin", {RValue_Number(building), RValue_Number(format)});
    // The buffer was begun but holds no vertex, so it is the open builder alone, and not a
    // half-written vertex, that stops the freeze.
    EXPECT_EQ(CallBuiltinError("vertex_freeze", {RValue_Number(building)}), "vertex_freeze: must end the vertex builder first");
}

// A format without elements lays nothing out: no buffer can be made over it.
TEST_F(VertexBuffers, AFormatWithoutElementsMakesNoBufferFromBytes) {
    // The format does get an id: the calls below fail with "could not create" and not with the
    // message for an unknown format. Its vertices would be 0 bytes long, which leaves no way to
    // divide 48 bytes into vertices.
    const uint32_t empty = MakeFormat({});
    const int32_t binary = Binary(Pattern(48));
    for (const char* name : {"vertex_create_buffer_from_buffer", "vertex_create_buffer_from_buffer_ext"}) {
        std::vector<RValue> arguments = {RValue_Number(binary), RValue_Number(empty)};
        // The ranged form takes two more arguments, the byte offset and the vertex count. Without
        // them the call would stop at the argument count and not reach the layout.
        if (std::strcmp(name, "vertex_create_buffer_from_buffer_ext") == 0) {
            arguments.push_back(RValue_Number(0));
            arguments.push_back(RValue_Number(2));
        }
        EXPECT_EQ(CallBuiltinError(name, arguments), std::string(name) + ": could not create vertex buffer");
        ErrorCaptureScope capture;
        // The same call is made a second time because the error text and the result are read in
        // different ways: the text from the uncaptured call, the result while errors are captured.
        // The scope ends with each round, so the next name starts uncaptured.
        EXPECT_EQ(CallBuiltinReal(name, arguments), -1);
    }
    // Four attempts were made, and none may leave a half-made buffer in the table.
    EXPECT_EQ(VertexBuffer_Count(), 0);
}

// The ranged creation copies count x stride bytes from the offset: a wrap buffer is read round its
// end, any other is cut at its size (the rest stays zero).
TEST_F(VertexBuffers, ARangedCreationReadsAsItsSourceKindSays) {
    const uint32_t format = MakeFormat({{"vertex_format_add_position"}}); // 8 bytes
    // Twenty bytes are two and a half vertices, so a request for three (24 bytes) has to run past
    // the end whatever the offset.
    const std::vector<uint8_t> bytes = Pattern(20);
    const struct {
        int32_t kind;
        int32_t offset;
        std::vector<uint8_t> expected;
    } cases[] = {
        {BUFFER_FIXED, 4, [&] {
             // From offset 4 there are 16 bytes left, two vertices; the resize adds the 8 zero
             // bytes of the third.
             std::vector<uint8_t> e(bytes.begin() + 4, bytes.end());
             e.resize(24, 0);
             return e;
         }()},
        {BUFFER_WRAP, 12, [&] {
             std::vector<uint8_t> e;
             // From offset 12 the first 8 bytes are source bytes 12 to 19, then reading starts
             // again at 0 and takes bytes 0 to 15.
             for (int32_t i = 0; i < 24; ++i) e.push_back(bytes[static_cast<size_t>((12 + i) % 20)]);
             return e;
         }()},
    };
    for (const auto& c : cases) {
        const int32_t binary = Binary(bytes, c.kind);
        const double index = CallBuiltinReal("vertex_create_buffer_from_buffer_ext",
                                             {RValue_Number(binary), RValue_Number(format), RValue_Number(c.offset), RValue_Number(3)});
        // Stops the test on a failed creation, as the index is used for the lookups below.
        ASSERT_GE(index, 0) << c.kind;
        // The count is the one asked for, even when the fixed source filled only two of the three
        // vertices.
        EXPECT_EQ(CallBuiltinReal("vertex_get_number", {RValue_Number(index)}), 3);
        // Exactly 3 x 8 bytes: the ranged creation does not raise a small size to 256 as the plain
        // one does in the cases above.
        EXPECT_EQ(CallBuiltinReal("vertex_get_buffer_size", {RValue_Number(index)}), 24);
        EXPECT_EQ(Held(static_cast<int32_t>(index), 24), c.expected) << c.kind;
    }
}

// Release mode points every writer, the submit and the freeze at their unchecked forms and back;
// the unchecked writers put their bytes in argument order where the position stands.
TEST_F(VertexBuffers, ReleaseModeSwapsTheWritersBothWays) {
    // Both spellings of colour are listed because each name has its own record in the function
    // table and has to be swapped by itself. The position in this list pairs up the routines
    // compared below.
    const char* names[] = {"vertex_position", "vertex_position_3d", "vertex_colour", "vertex_color",
                           "vertex_argb",     "vertex_texcoord",    "vertex_normal", "vertex_float1",
                           "vertex_float2",   "vertex_float3",      "vertex_float4", "vertex_ubyte4",
                           "vertex_submit",   "vertex_freeze"};
    // Reads the routines through the table at the moment of the call, so running it before and
    // after a mode change shows what a script would reach each time.
    auto routines = [&] {
        std::vector<BuiltinFn> all;
        for (const char* name : names) {
            int32_t index = -1;
            EXPECT_TRUE(Function_Find(name, &index)) << name;
            all.push_back(Function_GetRecord(index)->routine);
        }
        return all;
    };
    // Must be taken before release mode is switched on, as it is the reference for both
    // comparisons.
    const std::vector<BuiltinFn> checked = routines();
    const uint32_t format = MakeFormat({{"vertex_format_add_position"}, {"vertex_format_add_colour"}});
    const double buffer = CallBuiltinReal("vertex_create_buffer", {});
    // Begun because the unchecked writers leave a buffer alone unless it is being built; the bytes
    // checked below would otherwise not appear.
    CallBuiltin("vertex_begin", {RValue_Number(buffer), RValue_Number(format)});

    CallBuiltin("vtl_release_mode", {RValue_Number(1)});
    const std::vector<BuiltinFn> fast = routines();
    for (size_t i = 0; i < fast.size(); ++i) EXPECT_NE(fast[i], checked[i]) << names[i];
    // The format has no float4 and no ubyte4: unchecked, they are written anyway, in call order.
    EXPECT_EQ(CallBuiltinError("vertex_ubyte4", {RValue_Number(buffer), RValue_Number(1), RValue_Number(2),
                                                 RValue_Number(0x103), RValue_Number(4)}),
              "");
    EXPECT_EQ(CallBuiltinError("vertex_float1", {RValue_Number(buffer), RValue_Number(0.5)}), "");
    // Two calls make one vertex because the format has two elements. The unchecked writers count
    // calls and not bytes: 8 bytes were written where this format's vertex takes 12.
    EXPECT_EQ(CallBuiltinReal("vertex_get_number", {RValue_Number(buffer)}), 1);
    // Of 0x103 only the low byte 3 is stored. The float follows directly at offset 4, inside what
    // the format lays out as the 8-byte position.
    EXPECT_EQ(Held(static_cast<int32_t>(buffer), 8), Join({{1, 2, 3, 4}, Floats({0.5f})}));

    CallBuiltin("vtl_release_mode", {RValue_Number(0)});
    // The very same routines must return, not just some checked ones.
    EXPECT_EQ(routines(), checked);
    // The same kind of call that wrote its bytes a moment ago is now refused, so the restored
    // routine really looks at the format before it writes.
    EXPECT_EQ(CallBuiltinError("vertex_ubyte4", {RValue_Number(buffer), RValue_Number(1), RValue_Number(2),
                                                 RValue_Number(3), RValue_Number(4)}),
              "VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
}

// Unchecked, a bad index, a slot emptied, a buffer not begun, ended or frozen make every writer,
// the submit and the freeze do nothing: no byte of any buffer changes (and under the sanitizer,
// nothing is read or written outside one).
TEST_F(VertexBuffers, UncheckedFormsGivenNoBufferBeingBuiltDoNothing) {
    const uint32_t format = MakeFormat({{"vertex_format_add_position"}, {"vertex_format_add_colour"}});
    // The size of 16 is raised to 256, which is what lets the test take and compare 256 bytes of
    // these buffers.
    const double ended = CallBuiltinReal("vertex_create_buffer_ext", {RValue_Number(16)});
    CallBuiltin("vertex_begin", {RValue_Number(ended), RValue_Number(format)});
    CallBuiltin("vertex_position", {RValue_Number(ended), RValue_Number(1), RValue_Number(2)});
    CallBuiltin("vertex_colour", {RValue_Number(ended), RValue_Number(255), RValue_Number(1)});
    CallBuiltin("vertex_end", {RValue_Number(ended)});
    // Never begun, so it has memory but no format to write by.
    const double fresh = CallBuiltinReal("vertex_create_buffer_ext", {RValue_Number(16)});
    const double deleted = CallBuiltinReal("vertex_create_buffer_ext", {RValue_Number(16)});
    // Deleted after the other two exist, so neither of them can have taken over its slot.
    CallBuiltin("vertex_delete_buffer", {RValue_Number(deleted)});
    // Covers the whole capacity and not just the one 12-byte vertex, so a stray write after the
    // vertex would be seen as well.
    const std::vector<uint8_t> endedBytes = Held(static_cast<int32_t>(ended), 256);
    const std::vector<uint8_t> freshBytes = Held(static_cast<int32_t>(fresh), 256);

    CallBuiltin("vtl_release_mode", {RValue_Number(1)});
    const struct {
        const char* name;
        // Arguments after the buffer index. The submit counts only its primitive here; its texture
        // is added in the loop.
        int32_t values;
    } calls[] = {{"vertex_position", 2}, {"vertex_position_3d", 3}, {"vertex_colour", 2}, {"vertex_color", 2},
                 {"vertex_argb", 1},     {"vertex_texcoord", 2},    {"vertex_normal", 3}, {"vertex_float1", 1},
                 {"vertex_float2", 2},   {"vertex_float3", 3},      {"vertex_float4", 4}, {"vertex_ubyte4", 4},
                 {"vertex_submit", 1},   {"vertex_freeze", 0}};
    ConsoleCapture consoles;
    const int32_t reservations = VertexBatch_Figures().reservations;
    // The plain numbers are an index below zero, one far past the table and the largest 32-bit
    // integer, where adding one to the index would overflow. The other three are real indices in
    // states that must not be written.
    for (double index : {-1.0, 1e6, 2147483647.0, deleted, fresh, ended}) {
        for (const auto& call : calls) {
            // A submit of the ended buffer draws it: its unchecked form is the work itself.
            if (index == ended && std::strcmp(call.name, "vertex_submit") == 0) continue;
            std::vector<RValue> arguments = {RValue_Number(index)};
            // "vertex_" is 7 characters long, so the letter at 7 is an s for the submit alone. It
            // gets primitive 4, the list type, and the rest get 1 for each value.
            for (int32_t i = 0; i < call.values; ++i) arguments.push_back(RValue_Number(call.name[7] == 's' ? 4 : 1));
            if (std::strcmp(call.name, "vertex_submit") == 0) arguments.push_back(RValue_Number(-1));
            EXPECT_EQ(CallBuiltinError(call.name, arguments), "") << call.name << " " << index;
        }
    }
    // An ended buffer without vertices would still have made a reservation, so an unchanged count
    // shows that the submits were dropped before they reached the batch.
    EXPECT_EQ(VertexBatch_Figures().reservations, reservations);
    EXPECT_EQ(Held(static_cast<int32_t>(ended), 256), endedBytes);
    EXPECT_EQ(Held(static_cast<int32_t>(fresh), 256), freshBytes);
    // The one vertex written before release mode; had an unchecked writer reached the ended
    // buffer, its calls could have raised this.
    EXPECT_EQ(CallBuiltinReal("vertex_get_number", {RValue_Number(ended)}), 1);
    EXPECT_EQ(CallBuiltinReal("vertex_get_number", {RValue_Number(fresh)}), 0);
    EXPECT_EQ(consoles.Error() + consoles.Output(), "");
}

// Unchecked writers grow a full buffer as the checked ones do, by half plus one vertex, and count
// a vertex for each element-count of calls.
TEST_F(VertexBuffers, UncheckedWritersGrowAFullBuffer) {
    const uint32_t format = Format24();
    // A size of 0 is also raised to 256, so the growth starts from the same size as in the checked
    // case.
    const double buffer = CallBuiltinReal("vertex_create_buffer_ext", {RValue_Number(0)});
    CallBuiltin("vertex_begin", {RValue_Number(buffer), RValue_Number(format)});
    CallBuiltin("vtl_release_mode", {RValue_Number(1)});
    std::vector<uint8_t> expected;
    // 40 vertices of 24 bytes are 960 bytes, more than the 636 of the second growth and less than
    // the 978 of the third, so the buffer grows exactly three times.
    for (int32_t i = 0; i < 40; ++i) {
        // The loop number goes into the first and the last float of the vertex, so each vertex is
        // different and one lost or moved when the memory grows would show.
        CallBuiltin("vertex_position_3d", {RValue_Number(buffer), RValue_Number(i), RValue_Number(2), RValue_Number(3)});
        CallBuiltin("vertex_argb", {RValue_Number(buffer), RValue_Number(0x11223344)});
        CallBuiltin("vertex_texcoord", {RValue_Number(buffer), RValue_Number(0.5), RValue_Number(i)});
        expected = Join({expected, Floats({static_cast<float>(i), 2, 3}), Word(0x11223344u),
                         Floats({0.5f, static_cast<float>(i)})});
    }
    CallBuiltin("vtl_release_mode", {RValue_Number(0)});
    // The 120 unchecked calls make up 40 whole vertices, so the end finds none half written.
    CallBuiltin("vertex_end", {RValue_Number(buffer)});
    EXPECT_EQ(CallBuiltinReal("vertex_get_number", {RValue_Number(buffer)}), 40);
    // 256, then 256 + 128 + 24 = 408, 408 + 204 + 24 = 636, 636 + 318 + 24 = 978.
    EXPECT_EQ(CallBuiltinReal("vertex_get_buffer_size", {RValue_Number(buffer)}), 978);
    EXPECT_EQ(Held(static_cast<int32_t>(buffer), expected.size()), expected);
}

// The binary buffers copy vertex bytes as they are: all of them from the first, a range cut to the
// vertices held, or into another buffer at an offset (a grow buffer grows).
TEST_F(VertexBuffers, BinaryBuffersCopyTheVertexBytes) {
    const uint32_t format = MakeFormat({{"vertex_format_add_position"}, {"vertex_format_add_colour"}}); // 12 bytes
    const std::vector<uint8_t> bytes = Pattern(5 * 12);
    const int32_t source = Binary(bytes);
    const double vertices = CallBuiltinReal("vertex_create_buffer_from_buffer", {RValue_Number(source), RValue_Number(format)});
    // Takes vertices and turns them into bytes at 12 each: range(3, 2) is bytes 36 to 59.
    auto range = [&](size_t first, size_t count) {
        return std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(first * 12),
                                    bytes.begin() + static_cast<std::ptrdiff_t>((first + count) * 12));
    };

    const double whole = CallBuiltinReal("buffer_create_from_vertex_buffer",
                                         {RValue_Number(vertices), RValue_Number(BUFFER_FIXED), RValue_Number(1)});
    // The used size of the new buffer is compared too: it must be the 60 bytes of the five
    // vertices.
    EXPECT_EQ(BinaryBytes(static_cast<int32_t>(whole)), bytes);
    const double part = CallBuiltinReal("buffer_create_from_vertex_buffer_ext",
                                        {RValue_Number(vertices), RValue_Number(BUFFER_GROW), RValue_Number(4),
                                         RValue_Number(3), RValue_Number(10)});
    // Ten vertices were asked for from vertex 3, but only 3 and 4 exist, so the used size must be
    // 24 bytes and not 120.
    EXPECT_EQ(BinaryBytes(static_cast<int32_t>(part)), range(3, 2));

    const int32_t grow = Binary(std::vector<uint8_t>(4, 0xEE), BUFFER_GROW);
    // The arguments are the vertex buffer, the first vertex, the count, the destination and the
    // byte offset in it. The 24 bytes from offset 2 end at 26, in a destination that was made with
    // 4.
    EXPECT_EQ(CallBuiltinError("buffer_copy_from_vertex_buffer", {RValue_Number(vertices), RValue_Number(1),
                                                                  RValue_Number(2), RValue_Number(grow), RValue_Number(2)}),
              "");
    // Only the two bytes before the offset survive; the other two 0xEE are overwritten by the
    // first vertex.
    std::vector<uint8_t> expected = {0xEE, 0xEE};
    const std::vector<uint8_t> copied = range(1, 2);
    expected.insert(expected.end(), copied.begin(), copied.end());
    EXPECT_EQ(BinaryBytes(grow), expected);
}

// The checks of the three copies, in their order, each with its own words.
TEST_F(VertexBuffers, BinaryBufferCopiesReportTheFirstFailedCheck) {
    const uint32_t format = MakeFormat({{"vertex_format_add_position"}, {"vertex_format_add_colour"}});
    // 36 bytes are three vertices of 12 bytes, so the start vertices 0 to 2 exist and 3 is the
    // first one out of range.
    const int32_t source = Binary(Pattern(36));
    const double held = CallBuiltinReal("vertex_create_buffer_from_buffer", {RValue_Number(source), RValue_Number(format)});
    // It exists but was never begun, which separates the message about an empty buffer from the
    // one about a missing buffer.
    const double empty = CallBuiltinReal("vertex_create_buffer", {});
    const double gone = CallBuiltinReal("vertex_create_buffer_from_buffer", {RValue_Number(source), RValue_Number(format)});
    const uint32_t doomed = MakeFormat({{"vertex_format_add_colour"}});
    // Made while its format still exists, because the creation checks the format. The delete in
    // the next line then leaves a buffer that has vertices but whose format id no longer leads
    // anywhere.
    const double orphan = CallBuiltinReal("vertex_create_buffer_from_buffer", {RValue_Number(source), RValue_Number(doomed)});
    CallBuiltin("vertex_format_delete", {RValue_Number(doomed)});
    // Deleted after the last creation, so the index stays unused and does not come to mean the
    // orphan.
    CallBuiltin("vertex_delete_buffer", {RValue_Number(gone)});
    const std::string create = "buffer_create_from_vertex_buffer";
    const std::string ext = "buffer_create_from_vertex_buffer_ext";
    const std::string copy = "buffer_copy_from_vertex_buffer";
    // The argument order differs between the calls: the ranged creation takes buffer, kind,
    // alignment, start and count, while the copy takes buffer, start, count, destination and
    // offset. The text alone shows which check stopped the call, so the rows depend on the order
    // in which the built-ins make their checks.
    const struct {
        std::string name;
        std::vector<double> arguments;
        std::string error;
    } cases[] = {
        {create, {gone, 1, 1}, create + ": Specified vertex buffer doesn't exist."},
        {ext, {gone, 1, 1, 0, 1}, ext + ": Specified vertex buffer doesn't exist."},
        {copy, {gone, 0, 1, static_cast<double>(source), 0}, copy + ": Illegal Vertex Buffer Index"},
        {create, {empty, 1, 1}, create + ": Can't create buffer from empty vertex buffer."},
        {copy, {empty, 0, 1, static_cast<double>(source), 0}, copy + ": Can't copy from empty vertex buffer."},
        {create, {held, 1, 0}, create + ": Illegal alignment size"},
        {ext, {held, 1, 1025, 0, 1}, ext + ": Illegal alignment size"},
        {ext, {held, 1, 1, 0, 0}, ext + ": Specified number of verts invalid."},
        {copy, {held, 0, -1, static_cast<double>(source), 0}, copy + ": Specified number of verts invalid."},
        {ext, {held, 1, 1, 3, 1}, ext + ": Specified start vertex out of range."},
        {copy, {held, -1, 1, static_cast<double>(source), 0}, copy + ": Specified start vertex out of range."},
        {create, {orphan, 1, 1}, create + ": vertex format is invalid."},
        {copy, {held, 0, 1, static_cast<double>(source) + 40, 0}, copy + ": Illegal Destination Buffer Index"},
    };
    for (const auto& c : cases) {
        std::vector<RValue> arguments;
        for (double a : c.arguments) arguments.push_back(RValue_Number(a));
        // The first argument is printed too, since the same name occurs in several rows and the
        // index tells which of the prepared buffers was used.
        EXPECT_EQ(CallBuiltinError(c.name.c_str(), arguments), c.error) << c.name << " " << c.arguments[0];
    }
}

} // namespace vertex_buffers
} // namespace
