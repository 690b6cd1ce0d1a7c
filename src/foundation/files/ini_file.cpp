/*
 * Parses ini text into linked lists of sections and entries, answers lookups, takes edits and
 * writes the whole text back. Parse obtains the text from LoadFromString or from the named file,
 * walks it with one shared position that the Read and Skip helpers move forward, and frees it at
 * the end, so the lists own copies of all they hold. Edits change only the lists and mark them
 * dirty; Flush builds the text and stores it if the dirty flag is set and there is a name.
 */
#include "foundation/files/ini_file.h"

#include <cstdlib>
#include <cstring>

#include "foundation/containers/string_duplicate.h"
#include "foundation/files/file_areas.h"
#include "foundation/memory/memory_manager.h"

namespace {

bool IsBlank(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }
bool IsCommentStart(char c) { return c == '#' || c == ';'; }

char* CopyRange(const char* start, int32_t length) {
    auto* text = static_cast<char*>(MEMORY_ALLOC(static_cast<size_t>(length) + 1));
    std::memcpy(text, start, static_cast<size_t>(length));
    text[length] = '\0';
    return text;
}

void FreeEntry(IniEntry* entry) {
    MemoryManager_Free(entry->key);
    MemoryManager_Free(entry->value);
    delete entry;
}

void FreeSection(IniSection* section) {
    for (IniEntry* entry = section->entries; entry != nullptr;) {
        // Taken before FreeEntry deletes the node that holds the link.
        IniEntry* next = entry->next;
        FreeEntry(entry);
        entry = next;
    }
    MemoryManager_Free(section->name);
    delete section;
}

// How a value is written so that it reads back as it is: in double quotes unless it holds one,
// then in single quotes unless it holds one of those too, then bare when nothing in it would be
// read as a quote, a comment, a line end or trimmed white space.
char ValueQuote(const char* value) {
    if (std::strchr(value, '"') == nullptr) return '"';
    if (std::strchr(value, '\'') == nullptr) return '\'';
    size_t length = std::strlen(value);
    // Reached only with both quote kinds present, so length is at least 2. `say "it's"` can stand
    // bare; `a"b'c;d` cannot because of the `;`, and written in double quotes it reads back as
    // `a`.
    bool bare = !IsBlank(value[0]) && value[0] != '"' && value[0] != '\'' && std::strpbrk(value, "\r\n#;") == nullptr &&
                value[length - 1] != ' ' && value[length - 1] != '\t';
    return bare ? '\0' : '"'; // no form reads back the same: the double-quoted one, cut at its quote
}

} // namespace

IniFile::IniFile() = default;

// A missing file leaves an empty list but keeps the name, so later edits can still be stored under
// it.
IniFile::IniFile(const char* fileName, bool /*load*/) : m_fileName(String_Duplicate(fileName)) { Parse(); }

IniFile::~IniFile() {
    for (IniSection* section = m_sections; section != nullptr;) {
        IniSection* next = section->next;
        FreeSection(section);
        section = next;
    }
    MemoryManager_Free(m_text);
    MemoryManager_Free(m_fileName);
}

// Sections already loaded stay. The new ones go in front of them, so they win a lookup by the same
// name.
bool IniFile::LoadFromString(const char* text) {
    if (text == nullptr) return false;
    MemoryManager_Free(m_text);
    m_text = String_Duplicate(text);
    m_textLength = static_cast<int32_t>(std::strlen(text));
    return Parse();
}

bool IniFile::Parse() {
    // No text at hand means it must come from the file, and the block loaded here becomes m_text,
    // freed at the end of this method.
    if (m_text == nullptr) {
        if (m_fileName == nullptr) return false;
        int32_t size = 0;
        uint8_t* data = SaveFileExists(m_fileName) ? LoadSaveAreaFile(m_fileName, &size) : LoadBundleFile(m_fileName, &size);
        if (data == nullptr) return false;
        m_text = reinterpret_cast<char*>(data);
        m_textLength = size;
    }
    m_position = 0;
    m_lineCount = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(m_text);
    if (m_textLength > 2 && bytes[0] == 0xEF && bytes[1] == 0xBB) m_position = bytes[2] == 0xBF ? 3 : 0;

    // The first header is searched for straight away, so anything before the first `[` is passed
    // over. Without a complete header the position is at the end and the loop below does not run.
    IniSection* current = ReadSectionHeader();
    if (current != nullptr) {
        current->next = m_sections;
        m_sections = current;
    }
    while (m_position < m_textLength) {
        // A null entry does not mean the end: it also comes back at a `[` or for a key with an
        // empty line. In the latter case ReadEntry has already moved past the `=`, so the loop
        // still makes progress.
        if (IniEntry* entry = ReadEntry()) {
            if (current == nullptr) {
                FreeEntry(entry);
                continue;
            }
            entry->next = current->entries;
            current->entries = entry;
        } else if (m_position < m_textLength && m_text[m_position] == '[') {
            if (IniSection* section = ReadSectionHeader()) {
                section->next = m_sections;
                m_sections = section;
                current = section;
            }
        }
    }
    MemoryManager_Free(m_text);
    m_text = nullptr;
    return true;
}

// Passes white space and whole comments across line ends. It counts line feeds, and ReadEntry
// relies on that count to notice that it has left a key's line.
void IniFile::SkipBlanks() {
    while (m_position < m_textLength) {
        char c = m_text[m_position];
        if (IsBlank(c)) {
            if (c == '\n') ++m_lineCount;
            ++m_position;
        } else if (IsCommentStart(c)) {
            while (m_position < m_textLength && m_text[m_position] != '\r' && m_text[m_position] != '\n') ++m_position;
            if (m_position < m_textLength && m_text[m_position] == '\r') ++m_position;
            if (m_position < m_textLength && m_text[m_position] == '\n') {
                ++m_position;
                ++m_lineCount;
            }
        } else {
            break;
        }
    }
}

// Takes the text between the next `[` and the first `]` after it as the name, untrimmed. The
// searches are bounded by m_textLength, not by a terminator.
IniSection* IniFile::ReadSectionHeader() {
    SkipBlanks();
    const char* open = static_cast<const char*>(std::memchr(m_text + m_position, '[', static_cast<size_t>(m_textLength - m_position)));
    const char* close = nullptr;
    if (open != nullptr) {
        const char* nameStart = open + 1;
        close = static_cast<const char*>(std::memchr(nameStart, ']', static_cast<size_t>(m_text + m_textLength - nameStart)));
    }
    if (close == nullptr) {
        // No complete header: what was read so far stands, the rest is passed over.
        m_position = m_textLength;
        return nullptr;
    }
    auto* section = new IniSection{nullptr, nullptr, CopyRange(open + 1, static_cast<int32_t>(close - open - 1))};
    m_position = static_cast<int32_t>(close - m_text) + 1;
    return section;
}

IniEntry* IniFile::ReadEntry() {
    SkipBlanks();
    if (m_position >= m_textLength || m_text[m_position] == '[') return nullptr;
    const char* keyStart = m_text + m_position;
    const char* equals = static_cast<const char*>(std::memchr(keyStart, '=', static_cast<size_t>(m_textLength - m_position)));
    // No `=` in the rest of the text means no further entry can follow, so parsing ends here.
    if (equals == nullptr) {
        m_position = m_textLength;
        return nullptr;
    }
    // Trims the end of the key backwards: in `speed ;=4` the comment sign and the space go,
    // leaving `speed`.
    const char* keyEnd = equals;
    while (keyEnd > keyStart && (IsBlank(keyEnd[-1]) || IsCommentStart(keyEnd[-1]))) --keyEnd;

    m_position = static_cast<int32_t>(equals - m_text) + 1;
    // SkipBlanks may run on to the next line, and a changed count reveals it. So `k=` followed by
    // a line feed gives no entry, while `k=""` gives an empty value, as does `k=` at the very end
    // of the text.
    int32_t linesBefore = m_lineCount;
    SkipBlanks();
    if (m_lineCount != linesBefore) return nullptr; // nothing on the key's own line

    int32_t valueStart = m_position;
    int32_t valueEnd = m_position;
    char quote = m_position < m_textLength ? m_text[m_position] : '\0';
    if (quote == '"' || quote == '\'') {
        valueStart = valueEnd = m_position + 1;
        // Inside quotes `#` and `;` are ordinary characters: `k="a;b" note` gives `a;b`, and what
        // follows the closing quote is skipped. An unclosed quote ends with its line.
        while (valueEnd < m_textLength && m_text[valueEnd] != quote && m_text[valueEnd] != '\r' && m_text[valueEnd] != '\n')
            ++valueEnd;
        m_position = valueEnd;
        if (m_position < m_textLength && m_text[m_position] == quote) {
            ++m_position;
            while (m_position < m_textLength && m_text[m_position] != '\r' && m_text[m_position] != '\n') ++m_position;
        }
    } else {
        while (valueEnd < m_textLength && std::strchr("\r\n#;", m_text[valueEnd]) == nullptr) ++valueEnd;
        // The position is set before trimming, so reading goes on at the comment or line end. `k=
        // 5 px ; note` gives `5 px`.
        m_position = valueEnd;
        while (valueEnd > valueStart && (m_text[valueEnd - 1] == ' ' || m_text[valueEnd - 1] == '\t')) --valueEnd;
    }
    return new IniEntry{nullptr, CopyRange(keyStart, static_cast<int32_t>(keyEnd - keyStart)),
                        CopyRange(m_text + valueStart, valueEnd - valueStart)};
}

IniSection* IniFile::FindSection(const char* name) const {
    if (name == nullptr) return nullptr;
    for (IniSection* section = m_sections; section != nullptr; section = section->next) {
        if (std::strcmp(section->name, name) == 0) return section;
    }
    return nullptr;
}

IniEntry* IniFile::FindEntry(const IniSection* section, const char* key) const {
    // Accepts the null that FindSection answers for an unknown section, so the two calls can be
    // chained without a test between them.
    if (section == nullptr || key == nullptr) return nullptr;
    for (IniEntry* entry = section->entries; entry != nullptr; entry = entry->next) {
        if (std::strcmp(entry->key, key) == 0) return entry;
    }
    return nullptr;
}

// Returns the entry's own text, not a copy. It stays valid only until that entry is written,
// deleted or destroyed with the file; the default is handed back as given.
const char* IniFile::ReadString(const char* section, const char* key, const char* defaultValue) const {
    IniEntry* entry = FindEntry(FindSection(section), key);
    return entry != nullptr ? entry->value : defaultValue;
}

int32_t IniFile::ReadInt(const char* section, const char* key, int32_t defaultValue) const {
    IniEntry* entry = FindEntry(FindSection(section), key);
    // The default stands in only for a missing key: `12px` reads as 12, and `abc` as 0.
    return entry != nullptr ? std::atoi(entry->value) : defaultValue;
}

float IniFile::ReadReal(const char* section, const char* key, float defaultValue) const {
    IniEntry* entry = FindEntry(FindSection(section), key);
    return entry != nullptr ? static_cast<float>(std::strtod(entry->value, nullptr)) : defaultValue;
}

bool IniFile::WriteString(const char* section, const char* key, const char* value) {
    // Set before the command test so that the flush command makes Flush try to store a named file
    // even without other edits. The failure flag is cleared first as well, so what that Flush sets
    // remains.
    m_dirty = true;
    m_storeFailed = false;
    if (section != nullptr && std::strcmp(section, "SYSTEM_COMMAND") == 0) {
        if (key != nullptr && value != nullptr && std::strcmp(key, "INI_FILE_FLUSH") == 0 && std::strcmp(value, "NOW") == 0)
            MemoryManager_Free(Flush());
        return true;
    }
    if (section == nullptr || key == nullptr) return false;
    IniSection* found = FindSection(section);
    IniEntry* entry = FindEntry(found, key);
    if (entry == nullptr) {
        if (found == nullptr) {
            found = new IniSection{m_sections, nullptr, String_Duplicate(section)};
            m_sections = found;
        }
        // A new entry goes to the front with no value yet; the lines shared with existing entries
        // fill it in.
        entry = new IniEntry{found->entries, String_Duplicate(key), nullptr};
        found->entries = entry;
    }
    MemoryManager_Free(entry->value);
    entry->value = String_Duplicate(value != nullptr ? value : "");
    return true;
}

bool IniFile::DeleteKey(const char* section, const char* key) {
    IniSection* found = FindSection(section);
    if (found == nullptr || key == nullptr) return false;
    // Walking the address of each link lets the first entry be removed like any other. Only the
    // newest match goes: after `k=1` and `k=2` were parsed, deleting `k` makes 1 visible again.
    for (IniEntry** link = &found->entries; *link != nullptr; link = &(*link)->next) {
        if (std::strcmp((*link)->key, key) == 0) {
            IniEntry* entry = *link;
            *link = entry->next;
            FreeEntry(entry);
            m_dirty = true;
            return true;
        }
    }
    return false;
}

bool IniFile::DeleteSection(const char* section) {
    if (section == nullptr) return false;
    for (IniSection** link = &m_sections; *link != nullptr; link = &(*link)->next) {
        if (std::strcmp((*link)->name, section) == 0) {
            IniSection* found = *link;
            *link = found->next;
            // Frees the section's entries too, so pointers taken from it earlier become invalid.
            FreeSection(found);
            m_dirty = true;
            return true;
        }
    }
    return false;
}

char* IniFile::Flush() {
    // This pass must count at least what the second one writes. A section adds 4 for its brackets,
    // CR and LF; an entry adds 5 for `=`, two quotes, CR and LF. Section `a` with `k` set to `v`
    // needs 5 + 7 = 12 bytes, and a bare value leaves two unused.
    size_t length = 0;
    for (const IniSection* section = m_sections; section != nullptr; section = section->next) {
        length += std::strlen(section->name) + 4;
        for (const IniEntry* entry = section->entries; entry != nullptr; entry = entry->next)
            length += std::strlen(entry->key) + std::strlen(entry->value) + 5;
    }
    auto* text = static_cast<char*>(MEMORY_ALLOC(length + 1));
    char* out = text;
    auto put = [&out](const char* part) {
        size_t n = std::strlen(part);
        std::memcpy(out, part, n);
        out += n;
    };
    for (const IniSection* section = m_sections; section != nullptr; section = section->next) {
        put("[");
        put(section->name);
        put("]\r\n");
        for (const IniEntry* entry = section->entries; entry != nullptr; entry = entry->next) {
            char quote = ValueQuote(entry->value);
            put(entry->key);
            put("=");
            if (quote != '\0') *out++ = quote;
            put(entry->value);
            if (quote != '\0') *out++ = quote;
            put("\r\n");
        }
    }
    *out = '\0';
    // Edits that could not be stored stay unstored: a later flush tries again, and the caller can
    // tell (`StoreFailed`).
    const auto written = static_cast<int32_t>(out - text);
    // Without edits nothing is written. Without a name there is nowhere to store, so the edits
    // stop counting as unwritten and no failure is reported; the caller still gets the text.
    if (m_dirty) m_dirty = m_fileName != nullptr && !WriteSaveAreaFile(m_fileName, text, written);
    m_storeFailed = m_dirty;
    return text;
}
