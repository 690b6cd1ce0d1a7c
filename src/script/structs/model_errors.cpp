/*
 * Throws script errors of three kinds through one helper: each public function picks the class
 * name and the prototype, and the helper builds the error object, roots it and throws its value.
 * The prototype is read from the record at the time of the throw.
 */
#include "script/structs/model_errors.h"

#include "script/errors/error_objects.h"
#include "script/errors/script_exceptions.h"
#include "script/gc/root_stack.h"
#include "script/structs/object_model.h"
#include "script/structs/prototypes.h"
#include "script/values/ref_string.h"

namespace {

// The error object and its message stay the thrower's until the throw has copied the object into
// the pending exception, whichever way the throw leaves.
class ThrownError {
public:
    ThrownError(const char* name, CVObjectBase* prototype, const char* message) {
        // A null message becomes an empty text, so the error object is built from a string
        // argument in either case.
        RValue_InitString(&m_message, message != nullptr ? message : "");
        RValue_InitUndefined(&m_error);
        MakeErrorObject(name, prototype, &m_error, 1, &m_message);
    }
    ~ThrownError() {
        RValue_SetUndefined(&m_error);
        RValue_SetUndefined(&m_message);
    }
    // A copy would release the same two values a second time.
    ThrownError(const ThrownError&) = delete;
    ThrownError& operator=(const ThrownError&) = delete;
    const RValue& Value() const { return m_error; }
    CVObjectBase* Object() const { return m_error.obj; }

private:
    RValue m_message;
    RValue m_error;
};

void Throw(const char* name, CVObjectBase* prototype, const char* message) {
    const ThrownError error(name, prototype, message);
    // Declared after the error, the root is destroyed first, so the object is unrooted before its
    // value is released.
    GCRootScope root(error.Object());
    ThrowValue(error.Value());
}

} // namespace

void ThrowReferenceError(const char* message) { Throw("ReferenceError", g_Prototypes.ReferenceErrorPrototype, message); }

void ThrowRangeError(const char* message) { Throw("RangeError", g_Prototypes.RangeErrorPrototype, message); }

void ThrowSyntaxError(const char* message) { Throw("SyntaxError", g_Prototypes.SyntaxErrorPrototype, message); }

void ThrowUnimplemented() { ThrowReferenceError("unimplemented function"); }
