#pragma once

#include <cstdint>
#include <vector>

#include "foundation/containers/arrays.h"
#include "system/extensions/external_functions.h"

struct RValue;
class CExtensionPackage;

// The game's extension packages, as its EXTN chunk describes them: named bundles of files (native
// libraries and files of script code) that declare functions scripts call like built-ins, and
// named option values the game reads at run time. Every text is a copy the record owns (null when
// the package left it out); children are owned by their parent's arrays. The table is the
// package's: it goes when the package goes.

// How a script sees an argument or a result of an extension function.
constexpr int32_t EXTENSION_TYPE_STRING = 1;
constexpr int32_t EXTENSION_TYPE_NUMBER = 2;
// Only the types of the first arguments are kept; the count itself is kept as declared.
constexpr int32_t kExtensionKeptArgumentTypes = 16;

// An option's type: how its value text is read.
constexpr int32_t EXTENSION_OPTION_BOOL = 0;
constexpr int32_t EXTENSION_OPTION_NUMBER = 1;
constexpr int32_t EXTENSION_OPTION_STRING = 2;

// Sets an owned text: the old copy is freed, the new one copied (null stays null).
void ExtensionText_Set(char** field, const char* text);

class CExtensionFunction {
public:
    CExtensionFunction();
    virtual ~CExtensionFunction();
    CExtensionFunction(const CExtensionFunction&) = delete;
    CExtensionFunction& operator=(const CExtensionFunction&) = delete;

    // The declared type of argument `index`; a number outside the kept ones.
    int32_t ArgumentType(int32_t index) const;

    char* m_name = nullptr;
    char* m_externalName = nullptr;
    int32_t m_kind = 0;
    int32_t m_id = 0;
    int32_t m_argumentCount = -1; // -1: any number
    int32_t m_argumentTypes[kExtensionKeptArgumentTypes];
    int32_t m_returnType = EXTENSION_TYPE_NUMBER;
    CExtensionPackage* m_package = nullptr; // set when the package's libraries are prepared
};

class CExtensionOption {
public:
    CExtensionOption() = default;
    virtual ~CExtensionOption();
    CExtensionOption(const CExtensionOption&) = delete;
    CExtensionOption& operator=(const CExtensionOption&) = delete;

    char* m_name = nullptr;
    char* m_value = nullptr;
    int32_t m_type = EXTENSION_OPTION_BOOL;
};

class CExtensionFile {
public:
    CExtensionFile() = default;
    virtual ~CExtensionFile();
    CExtensionFile(const CExtensionFile&) = delete;
    CExtensionFile& operator=(const CExtensionFile&) = delete;

    // Resizes the function array; new slots get default functions.
    void SetFunctionCount(int32_t count);

    char* m_fileName = nullptr;
    int32_t m_kind = 0;
    char* m_initFunction = nullptr;
    char* m_finalFunction = nullptr;
    cOwningArrayDelete<CExtensionFunction*> m_functions;
};

class CExtensionPackage {
public:
    // No name, no auxiliary text, and the internal name "temp" with a random number below 999.
    CExtensionPackage();
    virtual ~CExtensionPackage();
    CExtensionPackage(const CExtensionPackage&) = delete;
    CExtensionPackage& operator=(const CExtensionPackage&) = delete;

    // Resize the child arrays; new slots get default children.
    void SetFileCount(int32_t count);
    void SetOptionCount(int32_t count);

    // The first function of that script-visible name over the files in order, or null.
    const CExtensionFunction* FindFunction(const char* name) const;
    // The first function with that id over the files in order, or null.
    const CExtensionFunction* FindFunctionById(int32_t id) const;
    // The first option of that name, or null.
    const CExtensionOption* FindOption(const char* name) const;

    char* m_name = nullptr;
    char* m_internalName = nullptr;
    char* m_auxiliary = nullptr;
    cOwningArrayDelete<CExtensionFile*> m_files;
    cOwningArrayDelete<CExtensionOption*> m_options;
};

// The package table in chunk order (a slot whose record offset was 0 stays null and every lookup
// passes it over), the external functions defined from scripts and packages, and the tables the
// packages' functions are called through (extension_lifetime.h).
struct ExtensionState {
    cOwningArrayDelete<CExtensionPackage*> packages;
    // The external-function table: records 0 .. externalCount - 1 are defined; the array grows by
    // five slots when it is full.
    cOwningArrayDelete<DLL_RFunction*> externals;
    int32_t externalCount = 0;
    // Indexed by function id, 0 .. highestId: the external function of each id (or -1), and its
    // kind (-1 not callable, 0 a native library's). Empty until the packages are prepared.
    int32_t highestId = 0;
    std::vector<int32_t> libraryIndex;
    std::vector<int32_t> kinds;
};
ExtensionState& Extensions();
// Forgets the packages, the external functions and their tables (the package loading starts, the
// package goes). Loaded libraries stay loaded: the engine never unloads one a game may still
// have running code in.
void Extension_FreePackages();

int32_t Extension_PackageCount();
// The package in slot `index`, or null (an empty slot or an index outside the table).
const CExtensionPackage* Extension_GetPackage(int32_t index);

// The slot of the first package whose name equals `name` byte for byte; -1 when none.
int32_t Extension_FindPackage(const char* name);
// The id of the function of that name: each package's first match, in table order, until one has
// an id of 0 or more; -1 when none does.
int32_t Extension_LookupFunctionId(const char* name);
// The argument count of the function with that id: each package's first function with the id, in
// table order, until one has a count of 0 or more; else the last negative count met; -100 when no
// function has the id.
int32_t Extension_LookupArgumentCount(int32_t id);
// The first function with that id, in table order, or null.
const CExtensionFunction* Extension_FunctionById(int32_t id);

// The options of the package in slot `index`. The count is -1 for a slot outside the table. The
// others write `result`: undefined for a slot outside the table (or an unknown option); names as a
// new array of strings; a value by its type (a boolean that is true exactly for the text "True", a
// number read as a single-precision float, a string); all options as a new struct, each member the
// option's value (the first of two options of one name wins).
int32_t Extension_GetOptionCount(int32_t index);
void Extension_GetOptionNames(int32_t index, RValue* result);
void Extension_GetOptionValue(int32_t index, const char* name, RValue* result);
void Extension_GetOptions(int32_t index, RValue* result);
