/*
 * Declares the script-facing routines so that the table which registers them can name each one
 * while the bodies stay in four source files. They all share the function type BuiltinRoutine, so
 * a body must keep that signature, which the BUILTIN macro supplies. Routines of one group work
 * together through state held elsewhere: slot ids, the running file search or the one open ini
 * file.
 */
#pragma once

#include "script/builtins/builtin_functions.h"

// The routines of the file built-in family, which `RegisterFileFunctions` registers in one table:
// file slots (builtins_file_slots.cpp), the file system and file names (builtins_file_system.cpp),
// ini files (builtins_ini.cpp) and JSON (builtins_json.cpp).

BuiltinRoutine F_FileBinOpen;
// This and the other binary routines take the id that F_FileBinOpen answered.
BuiltinRoutine F_FileBinRewrite;
BuiltinRoutine F_FileBinClose;
BuiltinRoutine F_FileBinPosition;
BuiltinRoutine F_FileBinSize;
BuiltinRoutine F_FileBinSeek;
BuiltinRoutine F_FileBinReadByte;
BuiltinRoutine F_FileBinWriteByte;
// The four text openers each answer an id, which the text routines below take as their first
// argument.
BuiltinRoutine F_FileTextOpenFromString;
BuiltinRoutine F_FileTextOpenRead;
BuiltinRoutine F_FileTextOpenWrite;
BuiltinRoutine F_FileTextOpenAppend;
BuiltinRoutine F_FileTextClose;
BuiltinRoutine F_FileTextReadString;
BuiltinRoutine F_FileTextReadReal;
BuiltinRoutine F_FileTextReadln;
BuiltinRoutine F_FileTextEof;
BuiltinRoutine F_FileTextEoln;
BuiltinRoutine F_FileTextWriteString;
BuiltinRoutine F_FileTextWriteReal;
BuiltinRoutine F_FileTextWriteln;

BuiltinRoutine F_FileExists;
BuiltinRoutine F_FileDelete;
BuiltinRoutine F_FileRename;
BuiltinRoutine F_FileCopy;
BuiltinRoutine F_DirectoryExists;
BuiltinRoutine F_DirectoryCreate;
BuiltinRoutine F_DirectoryDestroy;
BuiltinRoutine F_FileFindFirst;
BuiltinRoutine F_FileFindNext;
BuiltinRoutine F_FileFindClose;
BuiltinRoutine F_FileAttributes;
BuiltinRoutine F_FilenameName;
BuiltinRoutine F_FilenamePath;
BuiltinRoutine F_FilenameDir;
BuiltinRoutine F_FilenameDrive;
BuiltinRoutine F_FilenameExt;
BuiltinRoutine F_FilenameChangeExt;
BuiltinRoutine F_ParameterCount;
BuiltinRoutine F_ParameterString;
BuiltinRoutine F_EnvironmentGetVariable;
BuiltinRoutine F_ZipUnzip;
BuiltinRoutine F_LoadCsv;

// The two openers set the current ini file that the routines after them use; without one, those
// that read, write or delete raise a runtime error.
BuiltinRoutine F_IniOpenFromString;
BuiltinRoutine F_IniOpen;
BuiltinRoutine F_IniClose;
BuiltinRoutine F_IniReadString;
BuiltinRoutine F_IniReadReal;
BuiltinRoutine F_IniWriteString;
BuiltinRoutine F_IniWriteReal;
BuiltinRoutine F_IniKeyExists;
BuiltinRoutine F_IniSectionExists;
BuiltinRoutine F_IniKeyDelete;
BuiltinRoutine F_IniSectionDelete;

// Encode and decode work with ds_map ids, stringify and parse with script values.
BuiltinRoutine F_JSON_Encode;
BuiltinRoutine F_JSON_Decode;
BuiltinRoutine F_JSON_Stringify;
BuiltinRoutine F_JSON_Parse;
