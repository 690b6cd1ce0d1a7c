// Any text parses, and what the parser keeps survives being written and read again unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/files/ini_file.h"
#include "foundation/memory/memory_manager.h"

namespace {

std::string Written(IniFile& ini) {
    char* text = ini.Flush();
    std::string result = text;
    MemoryManager_Free(text);
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    IniFile first;
    first.LoadFromString(text.c_str());
    std::string once = Written(first);

    // Each load and write reverses the order once, so two rounds give the first text back.
    IniFile second;
    second.LoadFromString(once.c_str());
    IniFile third;
    std::string twice = Written(second);
    third.LoadFromString(twice.c_str());
    if (Written(third) != once) std::abort();

    // Every section and key of the parse is found by its name.
    for (IniSection* section = first.FirstSection(); section != nullptr; section = section->next) {
        if (first.FindSection(section->name) == nullptr) std::abort();
        for (IniEntry* entry = section->entries; entry != nullptr; entry = entry->next)
            if (first.FindEntry(section, entry->key) == nullptr) std::abort();
    }
    return 0;
}
