/*
 * Creates function objects that start with no code, scope or bound self, for the caller to fill
 * in.
 */
#include "script/structs/script_ref.h"

#include "script/gc/collector.h"
#include "script/package/package_data.h"
#include "script/package/variable_chunk.h"

CScriptRef::CScriptRef(uint32_t inlineCount, uint32_t defaultSlotKind)
    : CVObjectBase(inlineCount, defaultSlotKind), m_script(nullptr), m_builtin(nullptr), m_compiled(nullptr),
      m_staticObject(nullptr), m_hasInstance(nullptr), m_construct(nullptr), m_name(nullptr),
      m_builtinName(nullptr) {
    RValue_InitUnset(&m_scope);
    RValue_InitUnset(&m_boundSelf);
    // The object is entered with the collector only after its own fields hold null or unset, so no
    // uninitialised value can be reached.
    GC_EnterNewObject(this, OBJECT_KIND_METHOD);
}

CScriptRef* RValue_NewScriptRef(RValue* value) {
    auto* function = new CScriptRef(static_cast<uint32_t>(g_Package.instanceVariableCount), KIND_UNSET);
    value->obj = function;
    value->kind = KIND_OBJECT;
    return function;
}
