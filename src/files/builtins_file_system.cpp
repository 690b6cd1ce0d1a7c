// The file-system and file-name built-ins, the command-line and environment queries, load_csv and
// zip_unzip.
#include "files/builtins_files.h"

#include "data/ds/text/csv_loading.h"
#include "files/archive_unpack.h"
#include "files/file_name_parts.h"
#include "files/file_operations.h"
#include "foundation/files/file_areas.h"
#include "foundation/files/file_names.h"
#include "foundation/files/file_system.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/run/game_settings.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/errors/runtime_error.h"
#include "script/values/number_truncation.h"
#include "script/values/ref_string.h"

namespace {

// A text result made by a foundation helper, which the result takes a copy of.
void SetOwnedText(RValue* result, char* text) {
    // The copy must come before the free, since the result would otherwise be filled from released
    // memory. A null text becomes "", and the helper's block has to come from the memory manager,
    // which takes it back here.
    RValue_SetString(result, text != nullptr ? text : "");
    MemoryManager_Free(text);
}

} // namespace

BUILTIN(F_FileExists, 1) { RValue_SetReal(result, Files_Exists(ArgGetString(args, 0)) ? 1 : 0); }
BUILTIN(F_FileDelete, 1) { RValue_SetReal(result, Files_Delete(ArgGetString(args, 0)) ? 1 : 0); }

BUILTIN(F_FileRename, 2) {
    const char* from = ArgGetString(args, 0);
    int32_t renamed = Files_Rename(from, ArgGetString(args, 1));
    // A negative return leaves the result unwritten; 0 and above are passed on as they are.
    if (renamed >= 0) RValue_SetReal(result, renamed);
}

BUILTIN(F_FileCopy, 2) {
    // Both names are read in separate steps so that the source name is always read before the
    // destination.
    const char* from = ArgGetString(args, 0);
    RValue_SetReal(result, Files_Copy(from, ArgGetString(args, 1)));
}

BUILTIN(F_DirectoryExists, 1) { RValue_SetReal(result, Files_DirectoryExists(ArgGetString(args, 0)) ? 1 : 0); }
BUILTIN(F_DirectoryCreate, 1) { RValue_SetReal(result, Files_DirectoryCreate(ArgGetString(args, 0)) ? 1 : 0); }
BUILTIN(F_DirectoryDestroy, 1) { Files_DirectoryDestroy(ArgGetString(args, 0)); }

BUILTIN(F_FileFindFirst, 2) {
    const char* mask = ArgGetString(args, 0);
    // The attribute bits go through 64 bits before they are narrowed to 32, so a number too large
    // for an int32_t keeps its low bits: 4294967312 becomes 16. Casting such a double straight to
    // int32_t would be undefined.
    auto bits = static_cast<int32_t>(TruncateToInt64(ArgGetReal(args, 1)));
    RValue_SetString(result, Files_FindFirst(mask, bits).c_str());
}

// No handle is passed, so the search begun by F_FileFindFirst lives behind the Files_ functions,
// and the next and close calls act on that shared state.
BUILTIN(F_FileFindNext, 0) { RValue_SetString(result, Files_FindNext().c_str()); }
BUILTIN(F_FileFindClose, 0) { Files_FindClose(); }

BUILTIN(F_FileAttributes, 2) {
    const char* name = ArgGetString(args, 0);
    RValue_SetReal(result, Files_Attributes(name, ArgGetInt32(args, 1)));
}

BUILTIN(F_FilenameName, 1) { SetOwnedText(result, FilenameName(ArgGetString(args, 0))); }

BUILTIN(F_FilenamePath, 1) {
    RValue_SetString(result, "");
    // Only a string value with a null text is refused, and the result is already "" by then.
    // Values of other kinds go on to ArgGetString.
    if (RValue_Kind(&args[0]) == KIND_STRING && RValue_GetText(&args[0]) == nullptr)
        return ReportRuntimeError("null string passed to filename_path");
    RValue_SetString(result, FileName_Path(ArgGetString(args, 0)).c_str());
}

BUILTIN(F_FilenameDir, 1) {
    RValue_SetString(result, "");
    // The same null check as in F_FilenamePath, with "" already in place as the answer when the
    // error is raised.
    if (RValue_Kind(&args[0]) == KIND_STRING && RValue_GetText(&args[0]) == nullptr)
        return ReportRuntimeError("null string passed to filename_dir");
    RValue_SetString(result, FileName_Dir(ArgGetString(args, 0)).c_str());
}

BUILTIN(F_FilenameDrive, 1) { SetOwnedText(result, FilenameDrive(ArgGetString(args, 0))); }
BUILTIN(F_FilenameExt, 1) { SetOwnedText(result, FilenameExt(ArgGetString(args, 0))); }

BUILTIN(F_FilenameChangeExt, 2) {
    // The name is read before the new extension, which C++ would not promise inside one call.
    const char* name = ArgGetString(args, 0);
    RValue_SetString(result, FileName_ChangeExt(name, ArgGetString(args, 1)).c_str());
}

BUILTIN(F_ParameterCount, 0) { RValue_SetReal(result, GameSettings_Get().parameterCount); }

BUILTIN(F_ParameterString, 1) {
    const GameSettings& settings = GameSettings_Get();
    const int32_t n = ArgGetInt32(args, 0);
    // Valid indexes run from 0 to parameterCount - 1. With a count of 3, index 2 gives the last
    // parameter, while 3 and -1 give "" without touching the array.
    RValue_SetString(result, n >= 0 && n < settings.parameterCount ? settings.parameters[n] : "");
}

// A null from the lookup comes out as "", through SetOwnedText.
BUILTIN(F_EnvironmentGetVariable, 1) { SetOwnedText(result, GetEnvironmentVariableUtf8(ArgGetString(args, 0))); }

BUILTIN(F_ZipUnzip, 2) {
    const char* archive = ArgGetString(args, 0);
    const char* folder = ArgGetString(args, 1);
    char archivePath[kResolvedPathBytes];
    // The save area is asked first, so a saved archive hides one of the same name in the bundle.
    // When neither has it, the save path is still resolved, so the unpacker always gets a
    // filled-in path.
    if (SaveFileExists(archive)) ResolveSavePath(archivePath, sizeof archivePath, archive);
    else if (BundleFileExists(archive)) ResolveBundlePath(archivePath, sizeof archivePath, archive);
    else ResolveSavePath(archivePath, sizeof archivePath, archive);
    char folderPath[kResolvedPathBytes];
    // The target folder is resolved in the save area even when the archive came from the bundle.
    ResolveSavePath(folderPath, sizeof folderPath, folder);
    RValue_SetReal(result, Command_ArchiveUnpack(archivePath, folderPath, 0, 0, nullptr));
}

BUILTIN(F_LoadCsv, 1) {
    // The -1 is in place before the kind check, so it stands when a value that is not a string
    // raises the error.
    RValue_SetReal(result, -1);
    if (RValue_Kind(&args[0]) != KIND_STRING) return ReportRuntimeError("load_csv - parameter should be a filename");
    RValue_SetReal(result, LoadCSV(ArgGetString(args, 0)));
}
