#pragma once

#include <cstdint>

class CVObjectBase;

// The prototypes the script runtime keeps, in one record. Each is made when something first needs
// it and kept in the global root container; the error prototypes and the object model's are never
// made, so plain objects of the model and error objects have none. Their members are numbered by
// the package's variable ids and the root container goes with the package: `Prototypes_Forget`,
// from the lifecycle row after the collector's, forgets them all at once, so that the next pass
// makes its own instead of reaching freed ones.
struct PrototypeRecord {
    CVObjectBase* ObjectPrototype = nullptr;   // the object model's plain objects'
    CVObjectBase* FunctionPrototype = nullptr; // function objects'
    CVObjectBase* RangeErrorPrototype = nullptr;
    CVObjectBase* ReferenceErrorPrototype = nullptr;
    CVObjectBase* SyntaxErrorPrototype = nullptr;
    CVObjectBase* TypeErrorPrototype = nullptr;
    CVObjectBase* URIErrorPrototype = nullptr;
    CVObjectBase* methodValue = nullptr; // method values' (method_values.h)
    CVObjectBase* root = nullptr;        // plain structs', class "[[Object]]" (plain_object.h)
    // Where each native class keeps its prototype, so that those are forgotten with the rest.
    static constexpr int32_t kNativeClassSlots = 64;
    CVObjectBase** nativeClassSlots[kNativeClassSlots] = {};
    int32_t nativeClassSlotCount = 0;
};
extern PrototypeRecord g_Prototypes;

// Notes where a native class keeps its prototype (once; at most `kNativeClassSlots` classes).
void Prototypes_RememberNativeClassSlot(CVObjectBase** slot);
void Prototypes_Forget();
