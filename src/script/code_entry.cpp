/*
 * Builds code objects from their entries in the loaded package and keeps the live ones on a doubly
 * linked list with a count. The constructor strips the static bit from the index, takes bytecode,
 * counts and flags through ReadEntry, attaches source text and debug info where there are any, and
 * links itself in at the head. The destructor unlinks the object and deletes both buffers, so the
 * list and the count follow object lifetime.
 */
#include "script/code_entry.h"

#include "game/package/code_table.h"
#include "game/package/debug_symbols.h"
#include "game/package/package_bytes.h"
#include "game/package/package_data.h"
#include "game/package/package_image.h"
#include "script/vm/vm_buffer.h"

namespace {

CCode* g_head = nullptr;
int32_t g_count = 0;

void ReadEntry(CCode& code, uint32_t index, uint32_t codeIndexWithFlag) {
    uint8_t* bytecode;
    uint32_t length;
    if (!CODE_EntryBytecode(index, &bytecode, &length)) return;
    const uint8_t* entry = g_PackageImage.base + Package_ReadU32(g_Package.codeOffsets + 4 * index);
    code.m_name = reinterpret_cast<const char*>(PackageOffset_ToPointer(Package_ReadU32(entry)));
    code.m_bytecode = new VMBuffer(bytecode, static_cast<int32_t>(length));
    if (g_Package.codeNewLayout) {
        uint16_t argumentWord = Package_ReadU16(entry + 10);
        code.m_startOffset = static_cast<int32_t>(Package_ReadU32(entry + 16));
        code.m_locals = Package_ReadU16(entry + 8);
        // The word packs two values: the low 13 bits are the argument count and the top 3 are
        // flags, so 0x6002 gives 2 arguments and flags 3.
        code.m_arguments = argumentWord & 0x1FFF;
        code.m_flags = static_cast<uint32_t>(argumentWord >> 13);
    }
    // The assignment in the newer layout's branch overwrites the flags the constructor set, so the
    // static bit has to be put back here.
    code.m_flags |= codeIndexWithFlag & CODE_INDEX_STATIC_BIT;
}

} // namespace

CCode::CCode(int32_t codeIndex, uint8_t kind) {
    auto index = static_cast<uint32_t>(codeIndex) & ~CODE_INDEX_STATIC_BIT;
    m_codeIndex = static_cast<int32_t>(index);
    m_flags = static_cast<uint32_t>(codeIndex) & CODE_INDEX_STATIC_BIT;
    if (!g_Package.codeChecked || index >= g_Package.codeCount) {
        m_sourceText = "";
    } else {
        if (DebugSymbols_HasSources()) m_sourceText = DebugSymbols_SourceText(m_codeIndex);
        ReadEntry(*this, index, static_cast<uint32_t>(codeIndex));
        if (const uint8_t* record = DebugInfo_ForCode(m_codeIndex)) {
            uint32_t words = Package_ReadU32(record);
            m_debugInfo = new VMBuffer(const_cast<uint8_t*>(record) + 4, static_cast<int32_t>(4 * words));
        }
    }
    m_kind = kind + 1;
    m_next = g_head;
    if (g_head != nullptr) g_head->m_previous = this;
    g_head = this;
    ++g_count;
}

CCode::~CCode() {
    // Without a predecessor this object is the head, so the head itself moves on to the next one.
    if (m_previous != nullptr) {
        m_previous->m_next = m_next;
    } else {
        g_head = m_next;
    }
    if (m_next != nullptr) m_next->m_previous = m_previous;
    --g_count;
    delete m_bytecode;
    delete m_debugInfo;
}

CCode* CCode_ListHead() { return g_head; }
int32_t CCode_ListCount() { return g_count; }
