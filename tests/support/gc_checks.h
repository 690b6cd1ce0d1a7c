#pragma once

#include "script/gc/object_container.h"
#include "script/values/value.h"

// The collector in tests.

// The roots of a loaded game, made once as the package loader makes them: the global object, in
// generation 4 and in that generation's remembered set, holding the global root container as its
// member "ObjectContainer". Returns the container.
GCObjectContainer* TestGameRoots();

// A collector step between two actions of a test, where a game would have ended a frame. It runs
// only in the torture mode (KESTLE_GC_TORTURE=1), where every step is a complete collection; the
// object `keep` holds survives it as the script variable that would hold it in a game.
void TortureStep(const RValue* keep = nullptr);

// Keeps the object or array of a value alive across collector steps, as the script variable that
// holds it in a game would. Holds are counted per object: it stays until every holder lets go.
void TestHoldValue(const RValue* value);
void TestReleaseValue(const RValue* value);

// After every test, the package goes (everything keyed by it is forgotten) and the holds are let
// go. In the torture or verification mode the game roots are made before each test and, in the
// torture mode, a step runs after every test.
void InstallGcChecks();

class CWeakRef;

// Tells whether an object has been freed, through a weak reference to it that the global root
// container keeps alive (the weak reference does not keep its target alive).
class ObjectWatch {
public:
    explicit ObjectWatch(CVObjectBase* target);
    ~ObjectWatch();
    ObjectWatch(const ObjectWatch&) = delete;
    ObjectWatch& operator=(const ObjectWatch&) = delete;
    bool Alive() const;

private:
    CWeakRef* m_ref;
};
