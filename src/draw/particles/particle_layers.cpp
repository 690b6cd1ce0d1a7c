/*
 * Ties particle systems to the layers of the current room. Creation runs in two steps, with
 * ParticleLayers_Place finding an element before the system exists and ParticleLayers_Bind joining
 * the two afterwards. Depth changes are queued and carried out together by
 * ParticleSystem_MoveQueued. At room end each system gives up its element and may leave its
 * layer's name behind, which the next room start uses to place it again. An element id of -1 means
 * that the system has no element.
 */
#include <string>

#include "draw/particles/particles.h"
#include "foundation/run/run_settings.h"
#include "rooms/layers/layers.h"
#include "rooms/room.h"

// Systems on the room's layers (the newer package format): each owns one particle-system element,
// on a named layer or on a dynamic layer at its depth, which follows depth and layer changes and is
// given again at every room start. In the older format a system's element id is 0 and names
// nothing of its own, so that no layer is touched there.

namespace {

bool OnLayers() { return RunSettings_NewPackageFormat(); }

// The result can be null and is passed on as it is; the helpers below check it before giving it
// back.
CLayerParticleSystemElement* TakeElement(int32_t system) {
    CLayerParticleSystemElement* element = Layer_NewParticleSystemElement();
    if (element != nullptr) element->m_systemId = system;
    return element;
}

// On a dynamic layer at that depth (made when the room has none); -1, the element back in its pool,
// when it cannot be placed (no room).
int32_t AddAtDepth(CRoom* room, int32_t depth, CLayerParticleSystemElement* element) {
    // A negative id means that the element was not placed. It has then gone back to its pool, so
    // callers must not keep their pointer to it.
    const int32_t id = Layer_AddElementAtDepth(room, depth, element, true, true);
    if (id < 0 && element != nullptr) Layer_FreeElementRecord(element);
    return id;
}

int32_t AddToLayer(CRoom* room, CLayer* layer, CLayerParticleSystemElement* element) {
    const int32_t id = Layer_AddElement(room, layer, element, true);
    if (id < 0 && element != nullptr) Layer_FreeElementRecord(element);
    return id;
}

// The system's element id is left as it was, so the caller has to overwrite it or mean to keep it.
void DropElement(const CParticleSystem* system) {
    if (system->layerElementId != -1) Layer_DestroyElement(Room_Current(), system->layerElementId, true, false);
}

// Layer depths are whole numbers. The cast cuts towards zero: 50.7 becomes 50 and -0.5 becomes 0.
int32_t Truncated(float depth) { return static_cast<int32_t>(depth); }

} // namespace

// False makes ParticleSystem_Create fail, and this happens only when a layer was asked for by id.
// Without one, a failed placement still returns true: the system lives without an element until a
// room start gives it one.
bool ParticleLayers_Place(int32_t layerId, ParticleLayerPlace* place) {
    *place = ParticleLayerPlace{};
    if (!OnLayers()) return true;
    if (layerId == -1) {
        // The system has no id yet, so the element carries -1 until ParticleLayers_Bind writes the
        // real one.
        CLayerParticleSystemElement* element = TakeElement(-1);
        place->elementId = AddAtDepth(Room_Current(), 0, element);
        // Kept only when placed, since AddAtDepth has otherwise already given the element back.
        if (place->elementId >= 0) place->element = element;
        return true;
    }
    CRoom* target = Layer_GetTargetRoom();
    CLayer* layer = target != nullptr ? Layer_FindById(target, layerId) : nullptr;
    if (layer == nullptr) return false;
    CLayerParticleSystemElement* element = TakeElement(-1);
    place->elementId = target == Room_Current() ? AddToLayer(target, layer, element) : AddAtDepth(target, 0, element);
    if (place->elementId < 0) return false;
    place->element = element;
    place->named = true;
    place->depth = static_cast<float>(layer->m_depth);
    return true;
}

// Must run after the system's fields have been reset, because the reset sets the depth to 0 and
// would wipe out the depth taken from a named layer.
void ParticleLayers_Bind(int32_t id, const ParticleLayerPlace& place, bool persistent) {
    CParticleSystem* system = ParticleSystem_Get(id);
    if (system == nullptr || !OnLayers()) return;
    if (place.element != nullptr) place.element->m_systemId = id;
    system->layerElementId = place.elementId;
    system->destroyAtRoomEnd = persistent ? 0 : 1;
    if (place.named) system->depth = place.depth;
}

// Follows a clear that has put the depth back to 0. A system already on a layer at depth 0 stays
// there, named or not; any other moves to a dynamic layer at that depth.
void ParticleLayers_Reattach(int32_t id) {
    CParticleSystem* system = ParticleSystem_Get(id);
    if (system == nullptr || !OnLayers()) return;
    CLayer* layer = nullptr;
    if (Layer_FindElement(Room_Current(), system->layerElementId, &layer) != nullptr && layer != nullptr &&
        layer->m_depth == 0)
        return;
    DropElement(system);
    system->layerElementId = AddAtDepth(Room_Current(), 0, TakeElement(id));
}

void ParticleLayers_Remove(int32_t id) {
    CParticleSystem* system = ParticleSystem_Get(id);
    if (system == nullptr || !OnLayers()) return;
    DropElement(system);
    // With -1 a further call finds no element to destroy, and ParticleSystem_RoomEnd passes the
    // system by.
    system->layerElementId = -1;
    system->destroyAtRoomEnd = 0;
}

// The depth is stored at once, but the move to another layer waits for ParticleSystem_MoveQueued.
// Each id is queued once and the depth is read at the move, so setting 10 and then 20 before it
// causes a single move to 20.
void ParticleSystem_SetDepth(int32_t id, float depth) {
    CParticleSystem* system = ParticleSystem_Get(id);
    if (system == nullptr) return;
    system->depth = depth;
    std::vector<int32_t>& queue = Particles_State().depthQueue;
    for (const int32_t queued : queue)
        if (queued == id) return;
    queue.push_back(id);
}

// The old element is destroyed and a new one taken, even when the depth has not changed. If the
// new one cannot be placed, the next room start tries again.
void ParticleSystem_MoveToDepthLayer(int32_t id) {
    CParticleSystem* system = ParticleSystem_Get(id);
    if (system == nullptr || !OnLayers()) return;
    DropElement(system);
    system->layerElementId = AddAtDepth(Room_Current(), Truncated(system->depth), TakeElement(id));
}

void ParticleSystem_MoveQueued() {
    std::vector<int32_t>& queue = Particles_State().depthQueue;
    if (queue.empty()) return;
    // The list is taken out first, so an id queued during the moves lands in the empty queue and
    // cannot disturb this loop. The clear is needed because a moved-from vector has no guaranteed
    // content. Ids of systems destroyed in the meantime are skipped by
    // ParticleSystem_MoveToDepthLayer.
    const std::vector<int32_t> moving = std::move(queue);
    queue.clear();
    for (const int32_t id : moving) ParticleSystem_MoveToDepthLayer(id);
}

void ParticleSystem_SetLayer(int32_t id, int32_t layerId) {
    CParticleSystem* system = ParticleSystem_Get(id);
    if (system == nullptr || !OnLayers()) return;
    CRoom* room = Room_Current();
    DropElement(system);
    CRoom* target = Layer_GetTargetRoom();
    CLayer* layer = target != nullptr ? Layer_FindById(target, layerId) : nullptr;
    // Elsewhere than in the current room the system keeps the id of the element it lost: it has
    // none in this room until the next room start gives it one.
    if (layer == nullptr || target != room) return;
    system->layerElementId = AddToLayer(room, layer, TakeElement(id));
    // The layer's depth is written directly, because ParticleSystem_SetDepth would queue a move
    // and take the system off this layer again. If the layer does not accept the element, a
    // dynamic layer at the system's own depth serves.
    if (system->layerElementId >= 0)
        system->depth = static_cast<float>(layer->m_depth);
    else
        system->layerElementId = AddAtDepth(room, Truncated(system->depth), TakeElement(id));
}

// Looked up through the element on each call, so the answer is the layer that holds it now; -1
// when there is none.
int32_t ParticleSystem_GetLayer(int32_t id) {
    const CParticleSystem* system = ParticleSystem_Get(id);
    if (system == nullptr || !OnLayers()) return -1;
    CLayer* layer = nullptr;
    if (Layer_FindElement(Room_Current(), system->layerElementId, &layer) == nullptr || layer == nullptr) return -1;
    return layer->m_id;
}

void ParticleSystem_RoomEnd() {
    if (!OnLayers()) return;
    ParticlesState& state = Particles_State();
    // Both lists run parallel to the system table, one entry per id, and start empty at each room
    // end.
    state.savedLayerNames.assign(state.systems.size(), std::string());
    state.hasSavedLayerName.assign(state.systems.size(), false);
    for (int32_t id = 0; id < static_cast<int32_t>(state.systems.size()); ++id) {
        CParticleSystem* system = state.systems[static_cast<size_t>(id)];
        if (system == nullptr || system->layerElementId == -1) continue;
        CLayer* layer = nullptr;
        Layer_FindElement(Room_Current(), system->layerElementId, &layer);
        // What the layer is, read before the element goes (an emptied dynamic layer goes with it).
        const bool keepName = layer != nullptr && layer->m_dynamic == 0 && layer->m_name != nullptr;
        // A copy, since the layer's own text may be gone once the element is dropped.
        const std::string name = keepName ? layer->m_name : "";
        DropElement(system);
        // Set before the destroy below, which would otherwise drop the same element a second time.
        system->layerElementId = -1;
        if (system->destroyAtRoomEnd != 0) {
            // This empties the slot but does not shorten the table, so the loop's index stays
            // valid.
            ParticleSystem_Destroy(id);
        } else if (keepName) {
            state.savedLayerNames[static_cast<size_t>(id)] = name;
            state.hasSavedLayerName[static_cast<size_t>(id)] = true;
        }
    }
}

void ParticleSystem_RoomStart() {
    if (!OnLayers()) return;
    ParticlesState& state = Particles_State();
    CRoom* room = Room_Current();
    for (int32_t id = 0; id < static_cast<int32_t>(state.systems.size()); ++id) {
        CParticleSystem* system = state.systems[static_cast<size_t>(id)];
        // A system that already has an element keeps it.
        if (system == nullptr || system->layerElementId != -1) continue;
        const size_t slot = static_cast<size_t>(id);
        // Systems made after the room end can have ids beyond the saved lists, hence the size
        // check.
        if (slot < state.hasSavedLayerName.size() && state.hasSavedLayerName[slot]) {
            const char* name = state.savedLayerNames[slot].c_str();
            CLayer* layer = Layer_FindByName(room, name);
            // A persistent system from a layer named "Sky" goes to the new room's "Sky"; when the
            // room has none, a layer of that name is created at the system's depth.
            if (layer == nullptr) layer = Layer_Create(room, Truncated(system->depth), name);
            if (layer != nullptr) system->layerElementId = AddToLayer(room, layer, TakeElement(id));
        }
        // Reached without a saved name and also when the named layer could not take the element.
        if (system->layerElementId == -1)
            system->layerElementId = AddAtDepth(room, Truncated(system->depth), TakeElement(id));
    }
    // The names serve for one room change only.
    state.savedLayerNames.clear();
    state.hasSavedLayerName.clear();
}
