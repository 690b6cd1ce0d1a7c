// The binary and text file built-ins over the slot tables (file_slots.h).
#include "files/builtins_files.h"

#include "files/file_slots.h"
#include "foundation/text/console.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/values/ref_string.h"

BUILTIN(F_FileBinOpen, 2) {
    // The answer is -1 before any argument is read, so a failure while reading one leaves -1
    // behind.
    RValue_SetReal(result, -1);
    // The name is read in its own statement because C++ does not fix the order in which call
    // arguments are evaluated; this way argument 0 is always read before argument 1.
    const char* name = ArgGetString(args, 0);
    RValue_SetReal(result, FileBin_Open(name, ArgGetInt32(args, 1)));
}

BUILTIN(F_FileBinRewrite, 1) { FileBin_Rewrite(ArgGetInt32(args, 0)); }
BUILTIN(F_FileBinClose, 1) { FileBin_Close(ArgGetInt32(args, 0)); }

BUILTIN(F_FileBinPosition, 1) {
    int32_t position = FileBin_Position(ArgGetInt32(args, 0));
    // A negative position writes nothing, so the result keeps what it held on entry; position 0 is
    // a real answer and is written.
    if (position >= 0) RValue_SetReal(result, position);
}

BUILTIN(F_FileBinSize, 1) {
    int32_t size = FileBin_Size(ArgGetInt32(args, 0));
    // As with the position, an empty file answers 0, while a negative size leaves the result as it
    // was.
    if (size >= 0) RValue_SetReal(result, size);
}

BUILTIN(F_FileBinSeek, 2) {
    // The id is read before the offset, to keep the arguments in script order.
    int32_t id = ArgGetInt32(args, 0);
    FileBin_Seek(id, ArgGetInt32(args, 1));
}

BUILTIN(F_FileBinReadByte, 1) {
    RValue_SetReal(result, 0);
    RValue_SetReal(result, FileBin_ReadByte(ArgGetInt32(args, 0)));
}

BUILTIN(F_FileBinWriteByte, 2) {
    int32_t id = ArgGetInt32(args, 0);
    FileBin_WriteByte(id, ArgGetInt32(args, 1));
}

BUILTIN(F_FileTextOpenFromString, 1) {
    RValue_SetReal(result, -1);
    // The text is taken only from a string value and may still be null, which line by line ends up
    // as an empty file text rather than an error. A value of another kind gets a console line and
    // the answer -1, with no runtime error and no conversion to text.
    const char* text = RValue_Kind(&args[0]) == KIND_STRING ? RValue_GetText(&args[0]) : nullptr;
    if (RValue_Kind(&args[0]) != KIND_STRING) {
        OutputConsole->Output("ERROR!!! :: wrong type for filename\n");
        return;
    }
    RValue_SetReal(result, FileText_OpenFromString(text != nullptr ? text : ""));
}

BUILTIN(F_FileTextOpenRead, 1) {
    RValue_SetReal(result, -1);
    RValue_SetReal(result, FileText_OpenRead(ArgGetString(args, 0)));
}

BUILTIN(F_FileTextOpenWrite, 1) {
    RValue_SetReal(result, -1);
    RValue_SetReal(result, FileText_OpenWrite(ArgGetString(args, 0)));
}

BUILTIN(F_FileTextOpenAppend, 1) {
    RValue_SetReal(result, -1);
    RValue_SetReal(result, FileText_OpenAppend(ArgGetString(args, 0)));
}

BUILTIN(F_FileTextClose, 1) { FileText_Close(ArgGetInt32(args, 0)); }

// The text is handed over within the one statement, as a returned temporary and its c_str()
// pointer last only until the statement ends.
BUILTIN(F_FileTextReadString, 1) { RValue_SetString(result, FileText_ReadString(ArgGetInt32(args, 0)).c_str()); }
BUILTIN(F_FileTextReadln, 1) { RValue_SetString(result, FileText_ReadLine(ArgGetInt32(args, 0)).c_str()); }

BUILTIN(F_FileTextReadReal, 1) {
    RValue_SetReal(result, 0);
    RValue_SetReal(result, FileText_ReadReal(ArgGetInt32(args, 0)));
}

BUILTIN(F_FileTextEof, 1) {
    int32_t atEnd = FileText_AtEnd(ArgGetInt32(args, 0));
    // Zero and above are answers (0 for not at the end), and a negative value leaves the result
    // untouched.
    if (atEnd >= 0) RValue_SetReal(result, atEnd);
}

BUILTIN(F_FileTextEoln, 1) {
    int32_t atEnd = FileText_AtLineEnd(ArgGetInt32(args, 0));
    if (atEnd >= 0) RValue_SetReal(result, atEnd);
}

BUILTIN(F_FileTextWriteString, 2) {
    // The id is read first, so a bad id argument shows up before the text argument is looked at.
    int32_t id = ArgGetInt32(args, 0);
    FileText_WriteString(id, ArgGetString(args, 1));
}

BUILTIN(F_FileTextWriteReal, 2) {
    int32_t id = ArgGetInt32(args, 0);
    FileText_WriteReal(id, ArgGetReal(args, 1));
}

BUILTIN(F_FileTextWriteln, 1) { FileText_WriteLine(ArgGetInt32(args, 0)); }
