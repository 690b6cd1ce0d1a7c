/*
 * Builds a small world for running script code: objects and instances in a current room, a
 * replacement table of built-in variables, and a package of named scripts. The table is replaced
 * while the package source is being handed over, so the test names are in place before the package
 * is built, and the instances come after it. A run executes one script and takes its outcome from
 * the shared g_records, or from the exception the script raised.
 */
#include "instance_fixture.h"

#include <cstdio>
#include <utility>

#include "objects/instances/instance.h"
#include "objects/instances/instance_fields.h"
#include "objects/instances/pending_instances.h"
#include "objects/object_type.h"
#include "rooms/room.h"
#include "script/builtins/builtin_variables.h"
#include "script/calls/code_execute.h"
#include "script/calls/variable_names.h"
#include "script/errors/runtime_error.h"
#include "script/gc/collector.h"
#include "script/gc/global_object.h"
#include "script/values/ref_array.h"
#include "script/vm/calls/vm_frame.h"

double g_testGlobal = 0.0;

InstanceFixture::InstanceFixture() : m_room(new CRoom()) {
    Object_InitTable();
    Room_SetCurrent(m_room);
}

InstanceFixture::~InstanceFixture() {
    // Both lists are emptied before the instances are freed, so that no entry in them can outlast
    // the instance it refers to.
    Run_PendingActivations().Clear();
    Run_PendingObjectChanges().Clear();
    for (auto [instance, inRoom] : m_instances) {
        // Taken out before it is freed, or the room's list would link to freed memory. An instance
        // made outside the room skips this step.
        if (inRoom) m_room->RemoveInstance(instance, true);
        GC_FreeObject(instance, false);
    }
    delete m_room;
    Room_SetCurrent(nullptr);
    // The objects go after their instances, since each instance is linked into its object's lists.
    Object_FreeAll();
}

int32_t InstanceFixture::AddObject(const char* name, int32_t parent) {
    const int32_t index = Object_Add();
    CObject* object = Object_Find(index);
    object->SetName(name);
    object->m_parentIndex = parent;
    // The pointer is looked up now, so a parent has to be added before its children.
    object->m_parent = Object_Find(parent);
    return index;
}

CInstance* InstanceFixture::AddInstance(int32_t objectIndex, int32_t id, float depth, bool inRoom) {
    auto* instance = new CInstance(0.0f, 0.0f, id, objectIndex, true);
    // Set before the room takes the instance, so the room sees the final depth when it links it
    // in.
    instance->i_depth = depth;
    if (inRoom) m_room->AddInstance(instance);
    m_instances.emplace_back(instance, inRoom);
    return instance;
}

namespace {

// Overwrites the value without releasing what it held. The fixed true lets a getter return this
// call directly.
bool SetNumber(RValue* out, double number) {
    out->real = number;
    out->flags = 0;
    out->kind = KIND_NUMBER;
    return true;
}

bool GetX(CVObjectBase* instance, int32_t, RValue* out) { return SetNumber(out, static_cast<CInstance*>(instance)->i_x); }

bool SetX(CVObjectBase* instance, int32_t, RValue* value) {
    // The instance keeps x as a float, so a script's number is narrowed: 0.1 reads back as about
    // 0.1000000015.
    static_cast<CInstance*>(instance)->i_x = static_cast<float>(value->real);
    return true;
}

// What SetX does with a number, for the interpreter's writes of the field.
void StoreX(CVObjectBase* instance, double number) { static_cast<CInstance*>(instance)->i_x = static_cast<float>(number); }

bool GetId(CVObjectBase* instance, int32_t, RValue* out) { return SetNumber(out, static_cast<CInstance*>(instance)->i_id); }

bool GetArgumentRelative(CVObjectBase*, int32_t, RValue* out) { return SetNumber(out, 0.0); }

bool GetArgument(int32_t number, RValue* out) {
    // With two arguments passed, numbers 0 and 1 are read from the call, while 2 or -1 gives 0 and
    // no error.
    if (number < 0 || number >= VM_CurrentArgumentCount()) return SetNumber(out, 0.0);
    RValue_Assign(out, &VM_CurrentArguments()[number]);
    return true;
}

bool GetArgumentByIndex(CVObjectBase*, int32_t arrayIndex, RValue* out) { return GetArgument(arrayIndex, out); }

// A getter is not told which name was read, so each numbered argument gets a function of its own
// with the number built in.
template <int N>
bool GetArgumentN(CVObjectBase*, int32_t, RValue* out) {
    return GetArgument(N, out);
}

bool GetTestGlobal(CVObjectBase*, int32_t, RValue* out) { return SetNumber(out, g_testGlobal); }

bool SetTestGlobal(CVObjectBase*, int32_t, RValue* value) {
    if (RValue_Kind(value) != KIND_NUMBER) return false;
    g_testGlobal = value->real;
    return true;
}

template <int... N>
void AddArguments(std::integer_sequence<int, N...>) {
    // The longest name, argument15, takes 11 bytes with its end mark and so fits.
    char name[16];
    ((std::snprintf(name, sizeof name, "argument%d", N), BuiltinVariable_Add(name, GetArgumentN<N>, nullptr)), ...);
}

} // namespace

const std::string& WithTestVariables(const std::string& source) {
    Run_SetGlobalObject(nullptr);
    BuiltinVariable_FreeTable();
    Variable_ResetGlobalFlags();
    BuiltinVariable_Add("x", GetX, SetX, BuiltinVariableField{kFieldX.floatOffset, StoreX});
    BuiltinVariable_Add("id", GetId, nullptr);
    // The count at this point divides the table: the names added above are instance variables and
    // those below are global, so a new name must go on its proper side.
    BuiltinVariable_FirstGlobalId = BuiltinVariable_GetCount();
    BuiltinVariable_Add("argument_relative", GetArgumentRelative, nullptr);
    BuiltinVariable_Add("argument", GetArgumentByIndex, nullptr);
    AddArguments(std::make_integer_sequence<int, 16>());
    BuiltinVariable_Add("test_global", GetTestGlobal, SetTestGlobal);
    g_testGlobal = 0.0;
    return source;
}

namespace {

// A script "f" becomes a code block vtl_Script_f and the line " f vtl_Script_f" in the scripts
// block. Nothing is put between the body and its closing brace, so a body that needs a last line
// end must bring it.
std::string SceneSource(Scene::Scripts scripts, const std::string& extra) {
    std::string code;
    std::string list = "scripts {\n";
    for (const auto& [name, body] : scripts) {
        code += std::string("code vtl_Script_") + name + " {\n" + body + "}\n";
        list += std::string(" ") + name + " vtl_Script_" + name + "\n";
    }
    return code + list + "}\n" + extra;
}

} // namespace

// The package is declared before the world, so it is built first, and at the end the world is
// taken down while the package still exists.
Scene::Scene(Scripts scripts, const std::string& extra) : m_package(WithTestVariables(SceneSource(scripts, extra))) {
    const int32_t a = m_world.AddObject("obj_a");
    const int32_t b = m_world.AddObject("obj_b");
    const int32_t c = m_world.AddObject("obj_c", a);
    m_a = m_world.AddInstance(a, 100001);
    m_b = m_world.AddInstance(b, 100002);
    m_c = m_world.AddInstance(c, 100003);
}

std::vector<std::string> Scene::Run(const char* script, CVObjectBase* self, CVObjectBase* other) {
    // Cleared so that a script that records nothing answers an empty list and not the arguments of
    // an earlier run.
    g_records.clear();
    RValue result{};
    RValue_InitUndefined(&result);
    try {
        Code_Execute(self, other, m_package.ScriptCode(script), &result, false);
    } catch (const CVVTLException& error) {
        // An error wins over calls recorded before it: the message is the one element returned.
        return {error.Message()};
    }
    RValue_SetUndefined(&result);
    return g_records.empty() ? std::vector<std::string>{} : g_records.back().arguments;
}

std::string Scene::Id(const char* name) { return std::to_string(Variable_FindId(name)); }
