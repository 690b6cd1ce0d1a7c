/*
 * Puts a table of counting functions in front of the installed instance table. The entries are
 * plain functions with no object to reach, so the count and the table underneath are globals,
 * which is why only one counter can live at a time.
 */
#include "counting_instance_seam.h"

namespace {

const InstanceSeam* g_inner = nullptr;
int32_t g_calls = 0;

// Each entry counts, then asks the table underneath.
template <auto Member, typename Result, typename... Arguments> Result Counted(Arguments... arguments) {
    ++g_calls;
    return (g_inner->*Member)(arguments...);
}

// The entries are matched by position, so they must follow the member order of InstanceSeam.
constexpr InstanceSeam kCounting = {
    Counted<&InstanceSeam::begin, void, InstanceCursor*, int32_t, CVObjectBase*, CVObjectBase*, bool>,
    Counted<&InstanceSeam::current, CVObjectBase*, InstanceCursor*>,
    Counted<&InstanceSeam::next, void, InstanceCursor*>,
    Counted<&InstanceSeam::firstLive, CVObjectBase*, int32_t>,
    Counted<&InstanceSeam::forEachWith, void, int32_t, InstanceVisitor, void*>,
    Counted<&InstanceSeam::findById, CVObjectBase*, int32_t>,
    Counted<&InstanceSeam::stateOf, uint32_t, const CVObjectBase*>,
    Counted<&InstanceSeam::idOf, int32_t, const CVObjectBase*>,
    Counted<&InstanceSeam::objectIndexOf, int32_t, const CVObjectBase*>,
    Counted<&InstanceSeam::isOfObject, bool, const CVObjectBase*, int32_t>,
    Counted<&InstanceSeam::typeNameOf, const char*, const CVObjectBase*>,
    Counted<&InstanceSeam::objectName, const char*, int32_t>,
    Counted<&InstanceSeam::objectRecordName, const char*, int32_t>,
    Counted<&InstanceSeam::roomInstanceCount, int32_t>,
    Counted<&InstanceSeam::currentAction, int32_t>,
    Counted<&InstanceSeam::formatErrorHead, void, char*, size_t, const char*, int32_t>,
};

} // namespace

CountingInstanceSeam::CountingInstanceSeam() {
    // The current table must be read before the counting one is installed, or Counted would
    // forward to itself without end.
    g_inner = &Instances();
    g_calls = 0;
    InstanceSeam_Install(&kCounting);
}

CountingInstanceSeam::~CountingInstanceSeam() {
    // The old table goes back before the pointer is cleared, since Counted reads through it.
    InstanceSeam_Install(g_inner);
    g_inner = nullptr;
}

int32_t CountingInstanceSeam::Calls() const { return g_calls; }
void CountingInstanceSeam::Clear() { g_calls = 0; }
