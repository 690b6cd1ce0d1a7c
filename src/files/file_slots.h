#pragma once

#include <cstdint>
#include <string>

// Binary and text files open by id (files_state.h). Opening reads the whole file into a MemFile;
// a file opened for writing reaches the disk, in the save area, only when its slot is closed. The
// two tables are separate: a binary and a text file may share an id number. Misuse is reported as
// the runtime errors named below; failed opens print a line on the output console and answer -1.

// Binary files. A valid id is 1 to 31 with its slot open; an invalid one reports "File is not
// opened." (rewrite: "Trying to rewrite unopened file.", close: "Trying to close unopened file.").
// Open resolves the name into the save area when the file is there, else into the bundle area when
// it is there, else into the save area; mode 0 reads, 1 starts empty, any other reads and writes.
// No free slot: "Cannot open another file (maximum exceeded)." and -1.
int32_t FileBin_Open(const char* name, int32_t mode);
void FileBin_Rewrite(int32_t id);
void FileBin_Close(int32_t id);
// -1 after a report.
int32_t FileBin_Position(int32_t id);
int32_t FileBin_Size(int32_t id);
void FileBin_Seek(int32_t id, int32_t position);
// Modes 0 and 2 only; in another mode or at the end: "Error reading byte." and 0.
int32_t FileBin_ReadByte(int32_t id);
// Modes 1 and 2 only (the low 8 bits); in any other mode nothing happens.
void FileBin_WriteByte(int32_t id, int32_t value);

// Stores and closes every binary file still open (shut-down and the end of a package).
void CloseBinaryFileSlots();

// Text files. Reading needs an id of 1 to 31 open for reading ("File is not opened for reading."),
// writing one open for writing ("File not opened for writing.").
int32_t FileText_OpenRead(const char* name);
int32_t FileText_OpenWrite(const char* name);
int32_t FileText_OpenAppend(const char* name);
// A read-only file of the text's bytes; nothing is ever stored.
int32_t FileText_OpenFromString(const char* text);
// Id outside 1 to 31: "Trying to close text file that has not been opened."; a closed one is
// accepted silently.
void FileText_Close(int32_t id);
// Up to (not including) the next CR or LF; bytes 0xFF are left out.
std::string FileText_ReadString(int32_t id);
// Up to and including the next LF.
std::string FileText_ReadLine(int32_t id);
// Skips white space and reads the longest number there (0 when none).
double FileText_ReadReal(int32_t id);
// -1 after a report, else 0 or 1.
int32_t FileText_AtEnd(int32_t id);
int32_t FileText_AtLineEnd(int32_t id);
// Every LF without a CR before it is written as CR LF.
void FileText_WriteString(int32_t id, const char* text);
// "%g" and a blank.
void FileText_WriteReal(int32_t id, double value);
void FileText_WriteLine(int32_t id);
