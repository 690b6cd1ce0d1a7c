#include "files/current_ini.h"

#include "files/files_state.h"
#include "foundation/files/ini_file.h"
#include "foundation/memory/memory_manager.h"

IniFile* Ini_Current() { return g_FilesState.currentIni; }

std::string Ini_Close() {
    IniFile* ini = g_FilesState.currentIni;
    if (ini == nullptr) return std::string();
    char* text = ini->Flush();
    std::string result = text != nullptr ? text : "";
    MemoryManager_Free(text);
    delete ini;
    g_FilesState.currentIni = nullptr;
    return result;
}

void Ini_Open(const char* name) {
    if (name == nullptr || name[0] == '\0') return;
    Ini_Close();
    g_FilesState.currentIni = new IniFile(name, true);
}

void Ini_OpenFromString(const char* text) {
    Ini_Close();
    auto* ini = new IniFile();
    ini->LoadFromString(text != nullptr ? text : "");
    g_FilesState.currentIni = ini;
}
