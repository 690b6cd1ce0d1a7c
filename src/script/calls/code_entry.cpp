/*
 * Builds code objects from their package entries and keeps the live ones on a doubly linked list.
 * The constructor separates the index from its top bit, reads the entry and any debug record, then
 * links the object at the head. The destructor unlinks it and deletes the two buffer objects.
 */
#include "script/calls/code_entry.h"

#include "script/package/code_table.h"
#include "script/package/debug_symbols.h"
#include "script/package/package_bytes.h"
#include "script/package/package_data.h"
#include "script/vm/vm_buffer.h"

namespace {

CCode* g_head = nullptr;
int32_t g_entryCount = 0;

void ReadEntry(CCode& code, uint32_t index, uint32_t codeIndexWithFlag) {
    CodeEntryView entry;
    // A failed read leaves the member defaults, plus the static bit the constructor has already
    // put in the flags.
    if (!CODE_ReadEntry(index, &entry)) return;
    code.m_name = entry.name;
    code.m_bytecode = new VMBuffer(entry.bytecode, static_cast<int32_t>(entry.length));
    code.m_startOffset = static_cast<int32_t>(entry.start);
    code.m_locals = entry.locals;
    // One word holds both values: 0x6002 gives 2 arguments and flag bits 3.
    code.m_arguments = entry.argumentWord & 0x1FFF;
    code.m_flags = static_cast<uint32_t>(entry.argumentWord >> 13) | (codeIndexWithFlag & CODE_INDEX_STATIC_BIT);
}

} // namespace

CCode::CCode(int32_t codeIndex, uint8_t kind) {
    // The static bit must go before the range check: 0x80000005 has to be compared as 5.
    auto index = static_cast<uint32_t>(codeIndex) & ~CODE_INDEX_STATIC_BIT;
    m_codeIndex = static_cast<int32_t>(index);
    m_flags = static_cast<uint32_t>(codeIndex) & CODE_INDEX_STATIC_BIT;
    if (!g_Package.codeChecked || index >= g_Package.codeCount) {
        m_sourceText = "";
    } else {
        if (DebugSymbols_HasSources()) m_sourceText = DebugSymbols_SourceText(m_codeIndex);
        ReadEntry(*this, index, static_cast<uint32_t>(codeIndex));
        if (const uint8_t* record = DebugInfo_ForCode(m_codeIndex)) {
            // The record opens with its count of 32-bit words, so 3 words give a 12-byte buffer
            // starting 4 bytes in.
            uint32_t words = Package_ReadU32(record);
            m_debugInfo = new VMBuffer(const_cast<uint8_t*>(record) + 4, static_cast<int32_t>(4 * words));
        }
    }
    m_kind = kind + 1;
    m_next = g_head;
    if (g_head != nullptr) g_head->m_previous = this;
    g_head = this;
    ++g_entryCount;
}

CCode::~CCode() {
    if (m_previous != nullptr) {
        m_previous->m_next = m_next;
    } else {
        g_head = m_next;
    }
    if (m_next != nullptr) m_next->m_previous = m_previous;
    --g_entryCount;
    delete m_bytecode;
    delete m_debugInfo;
}

CCode* CCode_ListHead() { return g_head; }
int32_t CCode_ListCount() { return g_entryCount; }
