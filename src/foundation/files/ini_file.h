#pragma once

#include <cstdint>

// An ini file: sections of key/value entries, parsed from a text or a file, edited, and written
// back whole. Files are read from the save area when the file is there, else from the bundle area,
// and always written into the save area.
//
// Sections, and each section's entries, are kept newest first, so a lookup finds the one that
// stands last in the text among equal names; comparisons are exact and case-sensitive. Parsing
// never fails: text it cannot read as entries is passed over.
//
// Written form, for every section: "[" name "]" CR LF, then for each entry key "=" the value in
// double quotes, CR LF. A value holding a double quote is quoted with single quotes instead, and
// one holding both kinds is written bare when it reads back the same that way, so such values
// survive a write and a read.

struct IniEntry {
    IniEntry* next;
    char* key;
    char* value;
};

struct IniSection {
    IniSection* next;
    IniEntry* entries;
    char* name;
};

class IniFile {
public:
    // An empty file with no name, for ini files made from a text (`LoadFromString`).
    IniFile();
    // Reads and parses the named file (the load flag is accepted and not needed).
    IniFile(const char* fileName, bool load);
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    bool LoadFromString(const char* text);

    IniSection* FindSection(const char* name) const;
    IniEntry* FindEntry(const IniSection* section, const char* key) const;
    const char* ReadString(const char* section, const char* key, const char* defaultValue) const;
    // Read like C atoi.
    int32_t ReadInt(const char* section, const char* key, int32_t defaultValue) const;
    // Read like the C library reads a decimal number, in single precision.
    float ReadReal(const char* section, const char* key, float defaultValue) const;

    // Section "SYSTEM_COMMAND" is a command channel, never stored: the key "INI_FILE_FLUSH" with
    // the value "NOW" writes the file at once. False for a null section or key.
    bool WriteString(const char* section, const char* key, const char* value);
    bool DeleteKey(const char* section, const char* key);
    bool DeleteSection(const char* section);

    // The whole text in the written form, new and NUL-terminated (free it with
    // MemoryManager_Free). When there are unwritten edits and the file has a name, it is also
    // written into the save area, with any missing folders made.
    char* Flush();
    // Whether the latest flush had edits to store under the name and could not (the name refused,
    // or the file not written whole); the edits then still count as unwritten. A write clears it,
    // unless it is the flush command and that store fails.
    bool StoreFailed() const { return m_storeFailed; }

    const char* FileName() const { return m_fileName; }
    IniSection* FirstSection() const { return m_sections; }
    bool IsDirty() const { return m_dirty; }

private:
    bool Parse();
    void SkipBlanks();
    IniSection* ReadSectionHeader();
    IniEntry* ReadEntry();

    char* m_fileName = nullptr;
    int32_t m_textLength = 0;
    IniSection* m_sections = nullptr;
    int32_t m_position = 0;
    char* m_text = nullptr;
    int32_t m_lineCount = 0;
    bool m_dirty = false;
    bool m_storeFailed = false;
};
