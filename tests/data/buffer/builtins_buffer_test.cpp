/*
 * Drives the buffer built-ins by their script names and checks the returned value, the raised
 * error text and the bytes left in the buffer. The helpers build on one another: Real, Error and
 * Create go through Call, which looks the routine up in the function table and runs it with a
 * vector of script values. Tests then read or set the buffer behind an index directly through
 * Buffer_Get where a script call would not show or reach the state. The buffer table, the
 * installed data hooks and the decompression limit are shared state, so a test that changes the
 * hooks or the limit has to put them back. Several expectations also count on a test's first
 * buffer getting index 0.
 */
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <zlib.h>

#include "buffer_test_support.h"
#include "data/buffer/buffer_compression.h"
#include "data/buffer/builtins_buffer.h"
#include "data/data_hooks.h"
#include "script/builtins/builtin_functions.h"
#include "script/script_fixture.h"
#include "script/values/ref_array.h"
#include "script/values/scratch_arena.h"
#include "support/console_capture.h"
#include "support/file_area_tree.h"
#include "support/saved_floor_hooks.h"

namespace {

// Fixture for every test here. The helpers are static and keep nothing between calls, so what a
// test carries from one call to the next sits in the buffer table or in its own HeldValue.
class BufferBuiltins : public BufferTableTest {
protected:
    void SetUp() override {
        BufferTableTest::SetUp();
        int32_t index;
        // SetUp runs before each test, but the function table may already be filled by then, so
        // registration happens only if buffer_create is not found. The index is needed only as an
        // out parameter.
        if (!Function_Find("buffer_create", &index)) RegisterBufferFunctions();
    }

    // Runs a built-in by name as the interpreter does: with its name current, the scratch texts
    // reset and the arguments released afterwards, whether or not it raised an error.
    static void Call(HeldValue* result, const char* name, std::vector<RValue> arguments) {
        // ASSERT_TRUE returns from the enclosing function, which must therefore be void; that is
        // why the result comes back through a pointer. An unknown name ends only this call, and
        // the test itself goes on with the failure recorded.
        int32_t index = -1;
        ASSERT_TRUE(Function_Find(name, &index)) << name;
        // The destructor does the cleanup so that it also runs when the routine leaves by raising
        // an error. It holds a reference to the by-value parameter, so it releases exactly the
        // values the routine was given.
        struct Release {
            std::vector<RValue>& values;
            ~Release() {
                for (RValue& v : values) RValue_SetUndefined(&v);
                Scratch_Reset();
            }
        } release{arguments};
        // Clearing first lets a test reuse one HeldValue for many calls: the previous result is
        // let go, and a routine that sets nothing leaves undefined rather than a stale value.
        RValue_SetUndefined(result->Get());
        // Declared after the release guard and so destroyed before it: the name stops being
        // current first, then the arguments are released.
        CurrentBuiltinScope scope(name);
        // The count is the vector's own size and is not compared with the registered count, which
        // lets a test pass too few values on purpose.
        Function_GetRecord(index)->routine(result->Get(), nullptr, nullptr, static_cast<int32_t>(arguments.size()),
                                           arguments.data());
    }
    // For built-ins that answer with a plain number. Results of another kind, such as the bool of
    // buffer_exists or the int32 and int64 of buffer_read, have to go through Call, or the kind
    // check here fails.
    static double Real(const char* name, std::vector<RValue> arguments) {
        HeldValue result;
        Call(&result, name, std::move(arguments));
        EXPECT_EQ(result.Kind(), KIND_NUMBER) << name;
        return result.value.real;
    }
    // Gives the message of the error the call raises. The result is local to the lambda and
    // dropped, since only the text matters.
    static std::string Error(const char* name, std::vector<RValue> arguments) {
        return RaisedMessage([&] {
            HeldValue result;
            Call(&result, name, std::move(arguments));
        });
    }
    // Makes the buffer through the script built-in and turns the number it returns into an index
    // for Buffer_Get.
    static int32_t Create(int32_t size, int32_t kind, int32_t alignment = 1) {
        return static_cast<int32_t>(Real("buffer_create", {Number(size), Number(kind), Number(alignment)}));
    }
};

// The vertex buffer forms reach the vertex buffers through the graphics layer's hook: without it
// they say so and never pretend to succeed.
TEST_F(BufferBuiltins, VertexBufferFormsNeedTheGraphicsLayer) {
    // Declared before the reset so that it holds the hooks as they were and can bring them back
    // when the test ends.
    SavedFloorHooks saved;
    DataHooks_Reset();
    for (const char* name : {"buffer_create_from_vertex_buffer", "buffer_create_from_vertex_buffer_ext",
                             "buffer_copy_from_vertex_buffer"}) {
        // The same five zeros serve all three names, because the missing hook has to be reported
        // whatever the arguments hold.
        EXPECT_EQ(Error(name, {Number(0), Number(0), Number(0), Number(0), Number(0)}),
                  std::string(name) + " is not available yet");
    }
}

// The asynchronous forms are carried out by the file built-ins on the request list: without them
// installed they say so.
TEST_F(BufferBuiltins, AsynchronousFormsNeedTheFileBuiltins) {
    SavedFloorHooks saved;
    DataHooks_Reset();
    for (const char* name : {"buffer_save_async", "buffer_load_async", "buffer_async_group_begin",
                             "buffer_async_group_end", "buffer_async_group_option"}) {
        EXPECT_EQ(Error(name, {Number(0), String("f"), Number(0), Number(0)}), std::string(name) + " is not available yet");
    }
}

// Surface pixels come through the graphics layer: without it the surface forms say they are not
// available; with it, a surface that does not exist is named.
TEST_F(BufferBuiltins, SurfaceFormsNeedTheGraphicsLayer) {
    // Kept as a double since it is only passed back as a script number. The buffer is real, so the
    // surface is the one thing left to complain about.
    const double b = Create(16, BUFFER_GROW);
    for (const char* name : {"buffer_get_surface", "buffer_set_surface"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Error(name, {Number(b), Number(77), Number(0)}), "surface does not exist 77");
        // The guard lives for one pass of the loop. The hooks are thus back for the second name,
        // whose first check needs the graphics layer's answer again.
        SavedFloorHooks saved;
        DataHooks_Reset();
        EXPECT_EQ(Error(name, {Number(b), Number(77), Number(0)}), std::string(name) + " is not available yet");
    }
}

// The registered counts are not checked at calls: a call that passes fewer values than a routine
// reads (a damaged package) reads the missing ones as undefined, which the argument readers report
// with the built-in's name, and never reads past the values it was given (they sit in a block of
// exactly their size, so the sanitizer build sees any read beyond it).
TEST_F(BufferBuiltins, MissingArgumentsReadAsUndefined) {
    const double b = Create(16, BUFFER_GROW);
    // In each row the values given are acceptable and the error names the first one missing, so
    // its position is the number given plus one: three values for buffer_poke give argument 4. The
    // end of the text shows which kind of reader met the gap.
    const struct {
        const char* name;
        std::vector<double> given;
        const char* error;
    } cases[] = {
        {"buffer_create", {}, "buffer_create argument 1 incorrect type (undefined) expecting a Number (CVQI32)"},
        {"buffer_write", {b}, "buffer_write argument 2 incorrect type (undefined) expecting a Number (CVQI32)"},
        {"buffer_poke", {b, 0, BUFFER_U8},
         "buffer_poke argument 4 incorrect type (undefined) expecting a Number (CVQI32)"},
        {"buffer_fill", {b, 0, BUFFER_U8, 1},
         "buffer_fill argument 5 incorrect type (undefined) expecting a Number (CVQI32)"},
        {"buffer_save", {b}, "buffer_save argument 2 incorrect type (undefined) expecting a String (CVQS)"},
        {"buffer_md5", {b, 0}, "buffer_md5 argument 3 incorrect type (undefined) expecting a Number (CVQI32)"},
        {"buffer_sizeof", {}, "buffer_sizeof argument 1 incorrect type (undefined) expecting a Number (CVQI32)"},
    };
    for (const auto& c : cases) {
        std::vector<RValue> arguments;
        for (double n : c.given) arguments.push_back(Number(n));
        // The vector grown by push_back may have spare room. Error takes its parameter by value,
        // and common standard libraries size such a copy to its elements, which is what gives the
        // exact block described above.
        EXPECT_EQ(Error(c.name, arguments), c.error) << c.name;
    }
    // The queries that never report answer for a missing index as for any other that names nothing.
    HeldValue exists;
    Call(&exists, "buffer_exists", {});
    EXPECT_EQ(exists.Kind(), KIND_BOOL);
    // The bool's value is held in the real field, so that is the field compared.
    EXPECT_EQ(exists.value.real, 0);
    EXPECT_EQ(Real("buffer_get_type", {}), -1);
}

// Refusals are checked between two successful creations, so that a slot lost to a failed call
// would show in the live count and in the second index.
TEST_F(BufferBuiltins, CreateChecksItsArguments) {
    EXPECT_EQ(Create(16, BUFFER_GROW, 8), 0);
    EXPECT_EQ(Error("buffer_create", {Number(-1), Number(0), Number(1)}), "buffer_create: Illegal size -1");
    // 0 and 1025 lie just outside the two ends of the accepted alignments, 1 to 1024.
    EXPECT_EQ(Error("buffer_create", {Number(8), Number(0), Number(0)}), "buffer_create: Illegal alignment size 0");
    EXPECT_EQ(Error("buffer_create", {Number(8), Number(0), Number(1025)}), "buffer_create: Illegal alignment size 1025");
    EXPECT_EQ(Error("buffer_create", {Number(16), Number(7), Number(1)}),
              "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, buffer_vbuffer");
    // A size whose block would not fit a 32-bit count is refused like a negative one, with no slot taken.
    EXPECT_EQ(Error("buffer_create", {Number(2147483647), Number(0), Number(4)}), "buffer_create: Illegal size 2147483647");
    // Five calls have been refused by now and only the first buffer is live. The next creation
    // must therefore get index 1.
    EXPECT_EQ(Buffer_CountLive(nullptr), 1);
    EXPECT_EQ(Create(1024, BUFFER_WRAP, 1024), 1); // 1024 counts as 1
    EXPECT_EQ(Real("buffer_get_alignment", {Number(1)}), 1);
    EXPECT_EQ(Real("buffer_get_type", {Number(1)}), BUFFER_WRAP);
    EXPECT_EQ(Real("buffer_get_size", {Number(1)}), 1024);
}

// Writes one value of each of several types, checks the position, then reads them back in the same
// order. The values are chosen so that each needs a conversion from the script value.
TEST_F(BufferBuiltins, WritesAndReadsScriptValues) {
    int32_t b = Create(64, BUFFER_GROW, 1);
    // 0.7 has to be stored as true: it reads back as 1 below, where cutting it to an integer would
    // give 0.
    EXPECT_EQ(Real("buffer_write", {Number(b), Number(BUFFER_BOOL), Number(0.7)}), 0);
    EXPECT_EQ(Real("buffer_write", {Number(b), Number(BUFFER_U32), Number(-1)}), 0);
    EXPECT_EQ(Real("buffer_write", {Number(b), Number(BUFFER_U16), String("70000")}), 0);
    // The number is turned into the text 2.50, which takes four characters and a closing zero,
    // five bytes in all.
    EXPECT_EQ(Real("buffer_write", {Number(b), Number(BUFFER_STRING), Number(2.5)}), 0);
    EXPECT_EQ(Real("buffer_write", {Number(b), Number(BUFFER_U64), String("-9")}), 0);
    EXPECT_EQ(Real("buffer_write", {Number(b), Number(BUFFER_F32), String("-3")}), 0);
    // An unknown type is answered with -1 instead of an error, and the position must not move.
    EXPECT_EQ(Real("buffer_write", {Number(b), Number(99), Number(1)}), -1);
    // With alignment 1 there is no padding, so the position is the plain sum of the sizes: 24. The
    // refused write adds nothing.
    EXPECT_EQ(Real("buffer_tell", {Number(b)}), 1 + 4 + 2 + 5 + 8 + 4);
    // Reading starts at the current position, which the writes left at their end.
    EXPECT_EQ(Real("buffer_seek", {Number(b), Number(BUFFER_SEEK_START), Number(0)}), 0);

    HeldValue v;
    Call(&v, "buffer_read", {Number(b), Number(BUFFER_BOOL)});
    EXPECT_EQ(v.Kind(), KIND_INT32);
    EXPECT_EQ(v.value.i32, 1);
    Call(&v, "buffer_read", {Number(b), Number(BUFFER_U32)});
    // The kind follows the stored type: the bool came back as int32, but an unsigned 32-bit value
    // needs int64, as the -1 written reads back as 4294967295.
    EXPECT_EQ(v.Kind(), KIND_INT64);
    EXPECT_EQ(v.value.i64, 4294967295);
    Call(&v, "buffer_read", {Number(b), Number(BUFFER_U16)});
    // Only the low 16 bits are kept: 70000 - 65536 = 4464.
    EXPECT_EQ(v.value.i32, 70000 & 0xFFFF);
    Call(&v, "buffer_read", {Number(b), Number(BUFFER_STRING)});
    EXPECT_EQ(v.Text(), "2.50");
    Call(&v, "buffer_read", {Number(b), Number(BUFFER_U64)});
    EXPECT_EQ(v.value.i64, -9);
    Call(&v, "buffer_read", {Number(b), Number(BUFFER_F32)});
    EXPECT_EQ(v.value.real, -3);

    // The value is argument 3 of buffer_write, and its reader says so.
    EXPECT_EQ(Error("buffer_write", {Number(b), Number(BUFFER_U8), RawValue(KIND_UNDEFINED, 0)}),
              "buffer_write argument 3 incorrect type (undefined) expecting a Number (CVQI32)");
    // The type argument decides how the value is read, so an F64 names the CVQR reader where the
    // U8 above named CVQI32. The text x is refused because it is no number, while the text 70000
    // was accepted earlier.
    EXPECT_EQ(Error("buffer_poke", {Number(b), Number(0), Number(BUFFER_F64), String("x")}),
              "buffer_poke argument 4 incorrect type (string) expecting a Number (CVQR)");

    // Offset 1 is where the U32 begins, right after the one-byte bool.
    Call(&v, "buffer_peek", {Number(b), Number(1), Number(BUFFER_U32)});
    EXPECT_EQ(v.value.i64, 4294967295);
    // The buffer has 64 bytes, so offset 64 is the first one outside it.
    Call(&v, "buffer_peek", {Number(b), Number(64), Number(BUFFER_U32)});
    EXPECT_EQ(v.Kind(), KIND_UNDEFINED); // nothing there
    Call(&v, "buffer_poke", {Number(b), Number(0), Number(BUFFER_U8), Number(300)});
    Call(&v, "buffer_peek", {Number(b), Number(0), Number(BUFFER_U8)});
    // A byte keeps the low 8 bits: 300 - 256 = 44.
    EXPECT_EQ(v.value.i32, 44);
}

// The same steps at the end of a fixed and a fast buffer, which differ in how they answer: a fixed
// one raises an error on reading, a fast one quietly gives 0. Failed writes return a status in
// both cases.
TEST_F(BufferBuiltins, ReadsPastTheEnd) {
    int32_t fixed = Create(4, BUFFER_FIXED);
    int32_t fast = Create(4, BUFFER_FAST);
    Real("buffer_seek", {Number(fixed), Number(BUFFER_SEEK_END), Number(0)});
    Real("buffer_seek", {Number(fast), Number(BUFFER_SEEK_END), Number(0)});
    EXPECT_EQ(Error("buffer_read", {Number(fixed), Number(BUFFER_U8)}), "Attempting to read from outside the buffer, returning 0");
    EXPECT_EQ(Real("buffer_read", {Number(fast), Number(BUFFER_U8)}), 0); // no report
    EXPECT_EQ(Real("buffer_read", {Number(fast), Number(BUFFER_U16)}), 0);
    EXPECT_EQ(Real("buffer_write", {Number(fixed), Number(BUFFER_U8), Number(1)}), BUFFER_FULL);
    // The fast buffer is at its end here too, yet the answer is about the type and not
    // BUFFER_FULL, so the type is judged before the room.
    EXPECT_EQ(Real("buffer_write", {Number(fast), Number(BUFFER_U16), Number(1)}), BUFFER_FAST_TYPE);
}

TEST_F(BufferBuiltins, IllegalIndexes) {
    // No buffer exists yet when these calls run, so 3 names nothing. The index is the first
    // argument in each of them.
    const std::vector<std::pair<const char*, std::vector<RValue>>> calls = {
        {"buffer_write", {Number(3), Number(1), Number(1)}}, {"buffer_read", {Number(3), Number(1)}},
        {"buffer_poke", {Number(3), Number(0), Number(1), Number(1)}}, {"buffer_peek", {Number(3), Number(0), Number(1)}},
        {"buffer_seek", {Number(3), Number(0), Number(0)}}, {"buffer_tell", {Number(3)}}, {"buffer_get_size", {Number(3)}},
        {"buffer_fill", {Number(3), Number(0), Number(1), Number(1), Number(1)}}, {"buffer_resize", {Number(3), Number(8)}},
        {"buffer_md5", {Number(3), Number(0), Number(-1)}}, {"buffer_sha1", {Number(3), Number(0), Number(-1)}},
        {"buffer_crc32", {Number(3), Number(0), Number(-1)}}, {"buffer_base64_encode", {Number(3), Number(0), Number(-1)}},
        {"buffer_base64_decode_ext", {Number(3), String("AA"), Number(0)}}, {"buffer_get_address", {Number(3)}},
        {"buffer_set_used_size", {Number(3), Number(1)}}, {"buffer_save", {Number(3), String("x")}},
        {"buffer_save_ext", {Number(3), String("x"), Number(0), Number(1)}}, {"buffer_load_ext", {Number(3), String("x"), Number(0)}},
        {"buffer_load_partial", {Number(3), String("x"), Number(0), Number(1), Number(0)}},
    };
    for (const auto& [name, arguments] : calls) EXPECT_EQ(Error(name, arguments), "Illegal Buffer Index 3") << name;
    // These two have a wording of their own, without the index, and so stay out of the table.
    EXPECT_EQ(Error("buffer_compress", {Number(3), Number(0), Number(-1)}), "Error in buffer_compress(): Illegal Buffer Index");
    EXPECT_EQ(Error("buffer_decompress", {Number(3)}), "Error in buffer_decompress(): Illegal Buffer Index");
    // One real buffer, at index 0, lets the source and the destination be wrong one at a time.
    // With both valid but equal, the third message is due.
    int32_t b = Create(4, BUFFER_FIXED);
    EXPECT_EQ(Error("buffer_copy", {Number(3), Number(0), Number(1), Number(b), Number(0)}), "Illegal Source Buffer Index 3");
    EXPECT_EQ(Error("buffer_copy", {Number(b), Number(0), Number(1), Number(3), Number(0)}), "Illegal Destination Buffer Index 3");
    EXPECT_EQ(Error("buffer_copy", {Number(b), Number(0), Number(1), Number(b), Number(0)}),
              "Source and Destination buffers can't be the same");
}

TEST_F(BufferBuiltins, QueriesThatNeverReport) {
    // The first buffer has index 0, and that matters below: 0 is also the payload of several
    // values that must not count as an index.
    int32_t b = Create(4, BUFFER_VERTEX, 8);
    TestGlobalRoots();
    // Each check gets a fresh value: the call releases its arguments.
    const std::function<RValue()> absent[] = {
        [] { return Number(5); },
        [] { return String("x"); },
        [] { return RawValue(KIND_UNDEFINED, 0); },
        [] { return RawValue(KIND_PTR, 0); },
        [] { return RawValue(KIND_NULL, 0); },
        [] {
            RValue array{};
            RValue_InitUndefined(&array);
            CreateArrayOfReals(&array, 2, 0.0, 0.0);
            return array;
        },
    };
    HeldValue result;
    // The undefined, pointer and null values all carry 0, and the array holds only zeros. Judged
    // by payload alone they would name the live buffer 0, so these checks prove that the kind is
    // looked at first.
    for (const auto& make : absent) {
        Call(&result, "buffer_exists", {make()});
        EXPECT_EQ(result.Kind(), KIND_BOOL);
        EXPECT_EQ(result.value.real, 0);
        EXPECT_EQ(Real("buffer_get_type", {make()}), -1);
        EXPECT_EQ(Real("buffer_get_alignment", {make()}), -1);
    }
    // Kinds that do convert to an index: numbers, numeric text, both integer kinds, a bool and a
    // reference. All of them stand for 0, the buffer made above.
    const std::function<RValue()> present[] = {
        [&] { return Number(b); },
        [] { return String("0"); },
        [&] { return RawValue(KIND_INT32, b); },
        [&] { return RawValue(KIND_INT64, b); },
        [] { return BoolValue(0); },
        [&] { return RawValue(KIND_REF, b); },
    };
    for (const auto& make : present) {
        Call(&result, "buffer_exists", {make()});
        EXPECT_EQ(result.value.real, 1);
    }
    EXPECT_EQ(Real("buffer_get_type", {String("0")}), BUFFER_VERTEX);
    EXPECT_EQ(Real("buffer_get_alignment", {Number(b)}), 8);
    EXPECT_EQ(Real("buffer_sizeof", {Number(BUFFER_F64)}), 8);
    // A string has no fixed size, so 0 is the answer.
    EXPECT_EQ(Real("buffer_sizeof", {Number(BUFFER_STRING)}), 0);
    Call(&result, "buffer_get_address", {Number(b)});
    EXPECT_EQ(result.Kind(), KIND_PTR);
    // The pointer is the buffer's own block and not a copy.
    EXPECT_EQ(result.value.ptr, Buffer_Get(b)->data);
}

TEST_F(BufferBuiltins, DeleteUsedSizeAndResize) {
    int32_t b = Create(16, BUFFER_FIXED);
    // The count is set by hand, so no load has to be started to reach the in-use state.
    Buffer_Get(b)->refCount = 2; // two asynchronous loads pending
    EXPECT_EQ(Error("buffer_delete", {Number(b)}), "Cannot delete buffer, it's in use by 2 others");
    EXPECT_NE(Buffer_Get(b), nullptr);
    // A holder reads or writes the block a resize would free.
    EXPECT_EQ(Error("buffer_resize", {Number(b), Number(64)}), "Cannot resize buffer, it's in use by 2 others");
    EXPECT_EQ(Buffer_Get(b)->size, 16);
    // The count must be back at 0 before the deletion below can go through.
    Buffer_Get(b)->refCount = 0;
    HeldValue nothing;
    Call(&nothing, "buffer_delete", {Number(b)});
    EXPECT_EQ(Buffer_Get(b), nullptr);
    Call(&nothing, "buffer_delete", {Number(b)}); // no buffer there: ignored
    Call(&nothing, "buffer_delete", {Number(-7)});

    b = Create(16, BUFFER_FIXED);
    // Set directly to a value between 0 and the size, so that both a smaller and a larger request
    // can be told apart from it.
    Buffer_Get(b)->usedSize = 10;
    Call(&nothing, "buffer_set_used_size", {Number(b), Number(2)});
    EXPECT_EQ(Buffer_Get(b)->usedSize, 10); // never shrinks
    Call(&nothing, "buffer_set_used_size", {Number(b), Number(99)});
    // A request beyond the block is cut to its size: 99 becomes 16.
    EXPECT_EQ(Buffer_Get(b)->usedSize, 16);
    EXPECT_EQ(Error("buffer_set_used_size", {Number(b), Number(-1)}), "Illegal size passed to buffer_set_used_size -1");

    Call(&nothing, "buffer_resize", {Number(b), Number(4)});
    EXPECT_EQ(Buffer_Get(b)->size, 4);
    // A size the buffer cannot hold is refused and the buffer kept as it was.
    EXPECT_EQ(Error("buffer_resize", {Number(b), Number(-3)}), "buffer_resize: Illegal size -3");
    // The largest int32 is refused even though this buffer's alignment is 1.
    EXPECT_EQ(Error("buffer_resize", {Number(b), Number(2147483647)}), "buffer_resize: Illegal size 2147483647");
    EXPECT_EQ(Buffer_Get(b)->size, 4);
}

TEST_F(BufferBuiltins, FillCopyAndRanges) {
    int32_t b = Create(10, BUFFER_GROW, 4);
    HeldValue v;
    // Each element starts at a multiple of the alignment, 4, so the two-byte value goes to offsets
    // 0, 4 and 8 with two zero bytes after each of the first two. The last one ends at exactly 10.
    // Bytes are stored low first, AA before BB, and a size of -1 fills to the end of the block.
    Call(&v, "buffer_fill", {Number(b), Number(0), Number(BUFFER_U16), Number(0xBBAA), Number(-1)});
    // The expected text contains zero bytes, so its length is given; otherwise it would end at the
    // first of them.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(Buffer_Get(b)->data), 10), std::string("\xAA\xBB\0\0\xAA\xBB\0\0\xAA\xBB", 10));
    Call(&v, "buffer_fill", {Number(b), Number(0), Number(BUFFER_U32), Number(-1), Number(4)});
    EXPECT_EQ(std::string(reinterpret_cast<char*>(Buffer_Get(b)->data), 4), "\xFF\xFF\xFF\xFF");

    int32_t wrap = Create(8, BUFFER_WRAP);
    Buffer_Get(wrap)->Fill(0, -1, BUFFER_TEXT, BufferValue_FromText(BUFFER_TEXT, "01234567"), 0, true);
    int32_t fixed = Create(8, BUFFER_FIXED);
    // The source range runs past the end of the wrap buffer and continues at its start: offsets 6,
    // 7, 0 and 1 give 6701.
    EXPECT_EQ(Real("buffer_copy", {Number(wrap), Number(6), Number(4), Number(fixed), Number(0)}), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(Buffer_Get(fixed)->data), 4), "6701");

    Call(&v, "buffer_md5", {Number(fixed), Number(0), Number(4)});
    EXPECT_EQ(v.Text(), "e987eff4a7c7b7e580d659feb6f60c1a");
    Call(&v, "buffer_sha1", {Number(fixed), Number(0), Number(4)});
    EXPECT_EQ(v.Text(), "30335eb136f2c5f7fa3429dce9f15bea836f81d3");
    // The same wrapped range as in the copy, so its checksum must equal that of the four copied
    // bytes.
    Call(&v, "buffer_crc32", {Number(wrap), Number(6), Number(4)});
    HeldValue same;
    Call(&same, "buffer_crc32", {Number(fixed), Number(0), Number(4)});
    EXPECT_EQ(v.value.real, same.value.real);
    // Here -1 reaches only to the end of the used bytes: four were copied into this buffer of
    // eight, and four are encoded. In a fill, -1 covers the whole block instead.
    Call(&v, "buffer_base64_encode", {Number(fixed), Number(0), Number(-1)});
    EXPECT_EQ(v.Text(), "NjcwMQ==");

    int32_t decoded = static_cast<int32_t>(Real("buffer_base64_decode", {String("aGVsbG8=")}));
    // Stops the test on -1, since the lines below use the buffer without checking for null.
    ASSERT_GE(decoded, 0);
    EXPECT_EQ(Buffer_Get(decoded)->kind, BUFFER_GROW);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(Buffer_Get(decoded)->data), 5), "hello");
    EXPECT_EQ(Buffer_Get(decoded)->usedSize, 5);
    int32_t live = Buffer_CountLive(nullptr);
    EXPECT_EQ(Real("buffer_base64_decode", {String("=")}), -1);
    EXPECT_EQ(Buffer_CountLive(nullptr), live); // no slot taken
    // Decodes into an existing buffer at offset 3, so only the last two bytes of hello are
    // replaced.
    Call(&v, "buffer_base64_decode_ext", {Number(decoded), String("SEk="), Number(3)});
    EXPECT_EQ(std::string(reinterpret_cast<char*>(Buffer_Get(decoded)->data), 5), "helHI");
}

TEST_F(BufferBuiltins, SaveAndLoadFiles) {
    FileAreaTree tree;
    ConsoleCapture console;
    int32_t b = Create(8, BUFFER_GROW);
    // Text is written without a closing zero, so six of the eight bytes are used. The saved file
    // has those six and not the whole block.
    Real("buffer_write", {Number(b), Number(BUFFER_TEXT), String("kestle")});
    HeldValue v;
    Call(&v, "buffer_save", {Number(b), String("all.bin")});
    // Offset 2 and size 3 select the bytes s, t and l.
    Call(&v, "buffer_save_ext", {Number(b), String("part.bin"), Number(2), Number(3)});
    EXPECT_EQ(tree.Read("data/Game/all.bin"), "kestle");
    EXPECT_EQ(tree.Read("data/Game/part.bin"), "stl");

    int32_t loaded = static_cast<int32_t>(Real("buffer_load", {String("all.bin")}));
    ASSERT_GE(loaded, 0);
    // The IBuffer pointer is kept for the rest of the test, but its data is fetched anew for each
    // check, as a load that grows the buffer may move the block.
    IBuffer* l = Buffer_Get(loaded);
    EXPECT_EQ(l->kind, BUFFER_GROW);
    EXPECT_EQ(l->alignment, 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(l->data), l->size), "kestle");
    // Loading three bytes at offset 4 keeps the first four and grows the buffer from 6 to 7.
    Call(&v, "buffer_load_ext", {Number(loaded), String("part.bin"), Number(4)});
    EXPECT_EQ(std::string(reinterpret_cast<char*>(l->data), l->size), "keststl");
    // Takes two bytes from offset 1 of the file, e and s, and puts them at offset 0 of the buffer.
    // The other five bytes stay.
    Call(&v, "buffer_load_partial", {Number(loaded), String("all.bin"), Number(1), Number(2), Number(0)});
    EXPECT_EQ(std::string(reinterpret_cast<char*>(l->data), l->size), "esststl");

    int32_t live = Buffer_CountLive(nullptr);
    // Empties the capture, so that the next Take holds only the line of the failed load. A missing
    // file is reported there and with -1, not as a raised error.
    console.Take();
    EXPECT_EQ(Real("buffer_load", {String("missing.bin")}), -1);
    EXPECT_EQ(console.Take(), "ERROR!!! :: Failed to open file: missing.bin for buffer_load()\n");
    EXPECT_EQ(Buffer_CountLive(nullptr), live);
}

// Packs and unpacks a repeating pattern for three buffer kinds, then checks the two ways to fail:
// nothing to compress and bytes that are not a zlib stream.
TEST_F(BufferBuiltins, CompressAndDecompressMakeBuffersOfTheSourceKind) {
    ConsoleCapture console;
    for (int32_t kind : {BUFFER_FIXED, BUFFER_FAST, BUFFER_WRAP}) {
        SCOPED_TRACE(kind);
        int32_t b = Create(1000, kind, 8);
        Buffer_Get(b)->Fill(0, -1, BUFFER_TEXT, BufferValue_FromText(BUFFER_TEXT, "ab"), 1, false);
        int32_t packed = static_cast<int32_t>(Real("buffer_compress", {Number(b), Number(0), Number(-1)}));
        ASSERT_GE(packed, 0);
        IBuffer* p = Buffer_Get(packed);
        EXPECT_EQ(p->kind, kind);
        EXPECT_EQ(p->alignment, 8);
        EXPECT_LT(p->usedSize, 100);
        // The new buffer is made exactly as large as the packed data, which lets it be handed to
        // buffer_decompress as it is.
        EXPECT_EQ(p->usedSize, p->size);
        int32_t unpacked = static_cast<int32_t>(Real("buffer_decompress", {Number(packed)}));
        ASSERT_GE(unpacked, 0);
        IBuffer* u = Buffer_Get(unpacked);
        EXPECT_EQ(u->size, 1000);
        EXPECT_EQ(std::memcmp(u->data, Buffer_Get(b)->data, 1000), 0);
    }
    int32_t empty = Create(10, BUFFER_FIXED);
    // Nothing has been written, so the used part is empty and -1 selects no bytes, although the
    // block has ten.
    EXPECT_EQ(Real("buffer_compress", {Number(empty), Number(0), Number(-1)}), -1);
    // A zlib header is valid only if its first two bytes, read as one big-endian number, are a
    // multiple of 31. Two x bytes give 0x7878 = 30840, which leaves 26, hence the header message.
    Buffer_Get(empty)->Fill(0, -1, BUFFER_U8, BufferValue_FromInteger(BUFFER_U8, 'x'), 0, true);
    console.Take();
    EXPECT_EQ(Real("buffer_decompress", {Number(empty)}), -1);
    EXPECT_EQ(console.Take(), "inflate failed with error:-3 incorrect header check\n");
}

// A few bytes that inflate past the limit fail as a damaged stream does (-1 and the console's
// inflate line), and a large stream within it is inflated whole.
TEST_F(BufferBuiltins, DecompressingPastTheLimitFailsLikeADamagedStream) {
    ConsoleCapture console;
    // The limit is shared by all tests, so it is remembered here and set back below. The ASSERT
    // that could end the test early comes before the limit is changed.
    const int32_t saved = Buffer_GetDecompressLimit();
    const int32_t zeros = Create(64 << 20, BUFFER_FIXED);
    // Nothing was written through the buffer, so the used size is set by hand; with it at 0 the
    // compression would find no bytes and return -1.
    Buffer_Get(zeros)->usedSize = Buffer_Get(zeros)->size;
    const int32_t packed = static_cast<int32_t>(Real("buffer_compress", {Number(zeros), Number(0), Number(-1)}));
    ASSERT_GE(packed, 0);
    // Deflate shrinks data by at most about 1032 to 1, so 64 MiB can come down to roughly 65,000
    // bytes, far below the lowered limit of 1 MiB.
    EXPECT_LT(Buffer_Get(packed)->size, 100000);
    const int32_t live = Buffer_CountLive(nullptr);
    Buffer_SetDecompressLimit(1 << 20);
    console.Take();
    EXPECT_EQ(Real("buffer_decompress", {Number(packed)}), -1);
    EXPECT_EQ(console.Take(), "inflate failed with error:-4 output larger than the limit\n");
    EXPECT_EQ(Buffer_CountLive(nullptr), live);
    // Must come before the second decompression, which shows that the same stream succeeds once
    // the limit allows its 64 MiB.
    Buffer_SetDecompressLimit(saved);
    const int32_t unpacked = static_cast<int32_t>(Real("buffer_decompress", {Number(packed)}));
    ASSERT_GE(unpacked, 0);
    EXPECT_EQ(Buffer_Get(unpacked)->size, 64 << 20);
    console.Take();
}

// Without a limit set, a stream of a few hundred kilobytes that inflates past 128 MiB is refused.
TEST_F(BufferBuiltins, TheDefaultLimitRefusesAStreamPast128MiB) {
    ConsoleCapture console;
    // Needs the limit untouched, so it depends on other tests having restored it.
    ASSERT_EQ(Buffer_GetDecompressLimit(), kBufferDefaultDecompressLimit);
    // 128 MiB and one byte of zeros, packed a megabyte at a time so that they are never held.
    const std::vector<uint8_t> zeros(1 << 20, 0);
    std::string packed;
    std::vector<uint8_t> out(1 << 16);
    z_stream stream{};
    ASSERT_EQ(deflateInit(&stream, 1), Z_OK);
    // Pieces 0 to 127 feed one MiB each, piece 128 a single byte, and piece 129 no input but
    // Z_FINISH, which makes zlib write out the rest and the trailer. The total is 134217729 bytes,
    // one more than 128 MiB.
    for (int32_t piece = 0; piece <= 129; ++piece) {
        // By default zlib declares next_in without const, although deflate only reads from it.
        stream.next_in = const_cast<Bytef*>(zeros.data());
        stream.avail_in = piece < 128 ? static_cast<uInt>(zeros.size()) : piece == 128 ? 1u : 0u;
        // A full output block means deflate may have more to give, so it is called again until
        // some room is left. Moving on earlier would lose input not yet taken.
        do {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            deflate(&stream, piece == 129 ? Z_FINISH : Z_NO_FLUSH);
            packed.append(reinterpret_cast<const char*>(out.data()), out.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    EXPECT_LT(packed.size(), 1000000u);
    const int32_t buffer = Create(static_cast<int32_t>(packed.size()), BUFFER_FIXED);
    // The bytes are copied straight into the block, past the buffer's own writing, so the used
    // size has to be set by hand afterwards.
    std::memcpy(Buffer_Get(buffer)->data, packed.data(), packed.size());
    Buffer_Get(buffer)->usedSize = static_cast<int32_t>(packed.size());
    console.Take();
    EXPECT_EQ(Real("buffer_decompress", {Number(buffer)}), -1);
    EXPECT_EQ(console.Take(), "inflate failed with error:-4 output larger than the limit\n");
}

} // namespace
