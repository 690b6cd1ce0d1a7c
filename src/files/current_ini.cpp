/*
 * Owns the one current ini file, held in g_FilesState from opening to closing. Both openers go
 * through Ini_Close first, so the old file is flushed and deleted before its pointer is replaced.
 */
#include "files/current_ini.h"

#include "files/files_state.h"
#include "foundation/files/ini_file.h"
#include "foundation/memory/memory_manager.h"

IniFile* Ini_Current() { return g_FilesState.currentIni; }

std::string Ini_Close(std::string* lost) {
    if (lost != nullptr) lost->clear();
    IniFile* ini = g_FilesState.currentIni;
    if (ini == nullptr) return std::string();
    char* text = ini->Flush();
    std::string result = text != nullptr ? text : "";
    // The flushed text belongs to this function and is freed once copied.
    MemoryManager_Free(text);
    // The failure and the name must be read after the flush, which does the storing, and before
    // the delete.
    if (lost != nullptr && ini->StoreFailed()) *lost = ini->FileName();
    delete ini;
    g_FilesState.currentIni = nullptr;
    return result;
}

void Ini_Open(const char* name, std::string* lost) {
    if (lost != nullptr) lost->clear();
    if (name == nullptr || name[0] == '\0') return;
    Ini_Close(lost);
    g_FilesState.currentIni = new IniFile(name, true);
}

void Ini_OpenFromString(const char* text, std::string* lost) {
    Ini_Close(lost);
    auto* ini = new IniFile();
    ini->LoadFromString(text != nullptr ? text : "");
    g_FilesState.currentIni = ini;
}
