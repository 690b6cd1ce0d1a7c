#pragma once

// The errors the object model throws for script-level misuse: reference errors (a name or value
// that does not exist), range errors and syntax errors. Until script exceptions carry error
// objects of their own kinds, each is raised as a runtime error with its message; like every
// report it may return (while errors are being captured), and callers go on as their own steps say.
void ThrowReferenceError(const char* message);
void ThrowRangeError(const char* message);
void ThrowSyntaxError(const char* message);
// A reference error "unimplemented function".
void ThrowUnimplemented();
