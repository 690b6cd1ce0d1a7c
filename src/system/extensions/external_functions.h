#pragma once

#include <cstdint>

#include "system/extensions/external_call_shapes.h"

class CVObjectBase;
struct DynLib;
struct RValue;

// External functions: exports of native libraries that ship with the game, defined by scripts
// (external_define) and by the extension packages, called with numbers and texts through the call
// shapes (external_call_shapes.h). The table lives in the extensions' record and is forgotten
// with the package; the libraries themselves stay loaded until `DLL_Free` names them.
//
// A library is looked for only in the game's folder, by full path (dynlib.h gives the name
// variants tried there): a name that is absolute, holds a ".." part, lies in the save folder or
// is not found in the game's folder fails as a missing library. Files a game writes land in its
// save folder, so no planted code is ever loaded, and no text of a package picks a system library.

// Whether a library name may name a file inside a folder: it is relative (no leading separator,
// no drive) and holds no ".." part, with either separator.
bool DLL_NameStaysInFolder(const char* name);

// How a definition resolved its export.
constexpr int32_t EXTERNAL_FORM_PLAIN = 0;     // the name as given
constexpr int32_t EXTERNAL_FORM_DECORATED = 1; // "_%s@%d", %d the bytes its arguments take
constexpr int32_t EXTERNAL_FORM_ENGINE = 2;    // void (RValue&, CInstance*, CInstance*, int, RValue*)

constexpr int32_t kExternalArgumentKinds = 17;

// One defined external function.
class DLL_RFunction {
public:
    DLL_RFunction() = default;
    virtual ~DLL_RFunction();
    DLL_RFunction(const DLL_RFunction&) = delete;
    DLL_RFunction& operator=(const DLL_RFunction&) = delete;

    char* m_fileName = nullptr; // the library's full path in the game's folder
    DynLib* m_module = nullptr; // null once the library was freed
    char* m_exportName = nullptr;
    void* m_entry = nullptr;
    int32_t m_form = EXTERNAL_FORM_PLAIN;
    int32_t m_argumentCount = 0;
    int32_t m_argumentKinds[kExternalArgumentKinds] = {}; // 0 a number, else a text
    int32_t m_resultKind = 0;                             // 0 a number, 1 a text
    ExternalShape m_shape = nullptr; // chosen with the kinds; null when no shape takes them
};

// Defines an export of a library: the index of its record, or -1. More than 16 arguments, or a
// text among more than 4, is refused with its "ERROR :: DLL_Define :: ..." line on the output
// console; a library that loads under none of its candidates prints "LoadLibraryW %s failed with
// error code %d\n" (2: no file, 8: refused by the loader) on the error console, and the loader's
// reason on the debug console. A loaded library is reused; the same library and export name answer the existing
// record, whose count, kinds and result kind the new definition replaces. `callType` is accepted
// and not used: the form follows from the name that resolves. An export whose name contains
// "RegisterCallbacks" is called at once, on every definition, with the four routines of
// `CVRegisterCallbacks` (system/extension_interface.h).
int32_t DLL_Define(const char* fileName, const char* exportName, int32_t callType, int32_t argumentCount,
                   const int32_t* argumentKinds, bool textResult);
// Calls definition `index`. The result is the number 0 for a bad index, a freed library, a wrong
// argument count of forms 0 and 1 and, while "-ext" is given, every call of forms 0 and 1. A
// number argument of a text parameter passes a null pointer, a text of a number parameter 0. A
// runtime error that a routine of the engine raised for the library while it ran is raised here,
// after the library returned (system/extensions/library_errors.h).
void DLL_Call(CVObjectBase* self, CVObjectBase* other, int32_t index, int32_t argumentCount, RValue* arguments,
              RValue* result);
// Unloads the library whose records carry exactly this path (no mapping is applied); those
// records stay and answer 0 from then on.
void DLL_Free(const char* fileName);
// The record at an index, or null.
DLL_RFunction* DLL_GetFunction(int32_t index);
int32_t DLL_Count();

// The decorated name of an export: "_%s@%d", %d the bytes of its arguments (8 per number, 4 per
// text).
void DLL_DecoratedName(const char* name, int32_t argumentCount, const int32_t* argumentKinds, char* out,
                       int32_t outBytes);
// The name g++ gives an export of the engine's own signature: "_Z" + length + name +
// "R6RValueP9CInstanceS2_iPS_".
void DLL_EngineSignatureName(const char* name, char* out, int32_t outBytes);
