#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "vm_fixture.h"

class CInstance;
class CRoom;
class CVObjectBase;

// A current room with object types and instances for tests that run code on instances. Build the
// package first (instances take its instance-variable count and join its global roots); the
// fixture lets every instance, object and the room go when it ends, and empties the pending
// lists. The object table is the process's one table: one fixture at a time.
class InstanceFixture {
public:
    InstanceFixture();
    ~InstanceFixture();
    InstanceFixture(const InstanceFixture&) = delete;
    InstanceFixture& operator=(const InstanceFixture&) = delete;

    // A new object type with that name and parent (-1: none); answers its index.
    int32_t AddObject(const char* name, int32_t parent = -1);
    // A new instance of the object with that id, linked to its object's lists; placed in the
    // room's active list unless `inRoom` is false.
    CInstance* AddInstance(int32_t objectIndex, int32_t id, float depth = 0.0f, bool inRoom = true);
    CRoom& Room() { return *m_room; }

private:
    CRoom* m_room;
    std::vector<std::pair<CInstance*, bool>> m_instances; // with whether it is in the room
};

// Built-in variables for tests, in place of the engine's own table: instance variables "x"
// (stored in the instance's x, a field the interpreter reads and writes at its place) and "id"
// (read only); global variables "argument_relative",
// "argument", "argument0" to "argument15" (each reading the running call's arguments) and
// "test_global" (a number kept by the test support; writing a string to it fails). The
// previous package's global object is forgotten too, so that the next package loaded starts
// with a fresh one. Answers the source, for a package built right after.
const std::string& WithTestVariables(const std::string& source);
extern double g_testGlobal;

// A package of scripts run on instances: objects "obj_a" (0), "obj_b" (1) and "obj_c" (2, a child
// of obj_a), with the instances a (100001), b (100002) and c (100003), one of each, in that room
// order. The test built-in variables are in place.
class Scene {
public:
    using Scripts = std::initializer_list<std::pair<const char*, std::string>>;
    // Each script's code is "vtl_Script_" and its name; `extra` is added to the package source.
    explicit Scene(Scripts scripts, const std::string& extra = "");

    bool Loaded() const { return m_package.Loaded(); }
    const std::string& Errors() { return m_package.Errors(); }
    // Runs a script with a self and an other: the arguments of the last test_record call, or the
    // error the script raised.
    std::vector<std::string> Run(const char* script, CVObjectBase* self, CVObjectBase* other = nullptr);
    CCode* Code(const char* script) { return m_package.ScriptCode(script); }
    // The variable id of a name, as text, for expected messages.
    static std::string Id(const char* name);

    LoadedPackage m_package;
    InstanceFixture m_world;
    CInstance* m_a;
    CInstance* m_b;
    CInstance* m_c;
};
