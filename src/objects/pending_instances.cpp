#include "objects/pending_instances.h"

// Made on first use and kept for the process, so that neither start-up order nor shut-down
// order of static objects matters.
List<CInstance*>& Run_PendingActivations() {
    static List<CInstance*>* list = new List<CInstance*>();
    return *list;
}

List<CInstance*>& Run_PendingObjectChanges() {
    static List<CInstance*>* list = new List<CInstance*>();
    return *list;
}

void Run_ForgetInstance(CInstance* instance) {
    Run_PendingActivations().Remove(instance);
    Run_PendingObjectChanges().Remove(instance);
}
