#pragma once

// The errors the object model and the interpreter throw for script-level misuse: reference errors
// (a name or value that does not exist), range errors and syntax errors. Each builds an error
// object of its kind (script/errors/error_objects.h) with the message and throws it as a script
// exception: a script catch receives the object; without one it becomes the runtime error "Unable
// to find a handler for exception ...". Like every report it may return (while errors are being
// captured and no script handler takes it), and callers go on as their own steps say.
void ThrowReferenceError(const char* message);
void ThrowRangeError(const char* message);
void ThrowSyntaxError(const char* message);
// A reference error "unimplemented function".
void ThrowUnimplemented();
