/*
 * Decides which physics fixtures may collide, using one category bit and one mask of accepted bits
 * per slot in m_categories. GetCollisionCategory finds or claims a slot for an object and widens
 * the masks of that slot and its partners' slots through GrowMask, which records each widened slot
 * in m_grownMasks. RefreshFilters then writes the new words to fixtures that already exist, and
 * ContactFilter::ShouldCollide reads them back for each pair. Until RefreshFilters runs, existing
 * fixtures keep their old masks.
 */
#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_world.h>

#include <cstdint>
#include <vector>

#include "objects/events/object_event_lists.h"
#include "objects/object_type.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"
#include "script/errors/runtime_error.h"

namespace {

// The partners an object's slot is linked with; -1 (no object) is none.
std::vector<int32_t> PartnersOf(int32_t objectIndex) {
    // The -1 entries must go, because GetCollisionCategory treats an empty list as no collisions
    // and compares list sizes between child and parent.
    std::vector<int32_t> partners = Object_CollisionPartners(objectIndex);
    std::erase(partners, -1);
    return partners;
}

} // namespace

void PhysicsFixture_SetFilterWords(b2Fixture* fixture, uint32_t category, uint32_t mask) {
    // The category takes the low 32 bits and the mask the high 32, so category 0x4 with mask 0x3
    // is stored as 0x0000000300000004. ShouldCollide unpacks the same layout, and it needs a
    // 64-bit uintptr_t.
    fixture->GetUserData().pointer = static_cast<uintptr_t>(category) | (static_cast<uintptr_t>(mask) << 32);
    // Box2D keeps contacts it has already made, so without this call a changed mask would not
    // affect pairs that are already near each other.
    fixture->Refilter();
}

bool CPhysicsWorld::ContactFilter::ShouldCollide(b2Fixture* a, b2Fixture* b) {
    const int16_t groupA = a->GetFilterData().groupIndex;
    // A shared nonzero group overrides the masks: positive forces the collision, negative forbids
    // it.
    if (groupA != 0 && groupA == b->GetFilterData().groupIndex) return groupA > 0;
    const uint64_t wordsA = a->GetUserData().pointer;
    const uint64_t wordsB = b->GetUserData().pointer;
    const auto categoryA = static_cast<uint32_t>(wordsA);
    const auto categoryB = static_cast<uint32_t>(wordsB);
    // Both sides must accept each other, which is why GetCollisionCategory grows the two masks
    // together.
    return (static_cast<uint32_t>(wordsA >> 32) & categoryB) != 0 && (static_cast<uint32_t>(wordsB >> 32) & categoryA) != 0;
}

int32_t CPhysicsWorld::GetCollisionCategory(int32_t objectIndex) {
    const std::vector<int32_t> partners = PartnersOf(objectIndex);
    if (partners.empty()) return -1;

    // Children that only inherit their parent's collision events share the parent's slot.
    int32_t owner = objectIndex;
    for (;;) {
        const CObject* object = Object_Find(owner);
        const int32_t parent = object != nullptr ? object->m_parentIndex : -1;
        // The climb ends at the topmost existing ancestor, or at the first parent whose partner
        // count differs. A child with 3 partners under a parent with 3 moves up; under a parent
        // with 2 it keeps its own index.
        if (parent < 0 || Object_Find(parent) == nullptr) break;
        if (PartnersOf(parent).size() != partners.size()) break;
        owner = parent;
    }

    int32_t slot = -1;
    // A slot already held by the owner is looked for first, so repeated calls return the same slot
    // and no owner takes two.
    for (int32_t i = 0; i < kCategorySlots && slot < 0; ++i)
        if (m_categories[i].objectIndex == owner) slot = i;
    for (int32_t i = 0; i < kCategorySlots && slot < 0; ++i) {
        if (m_categories[i].objectIndex != -1) continue;
        // The category is the slot's own bit, so slot 5 gets 0x20. The mask starts empty and
        // accepts nothing until a partner is found below.
        m_categories[i] = CategorySlot{owner, 1u << i, 0};
        slot = i;
    }
    if (slot < 0) {
        const char* name = Object_GetName(owner);
        ReportRuntimeError("Unable to assign a collision category for object %s.\nConsider using parenting to reduce "
                           "collision overheads where possible.",
                           name != nullptr ? name : "<undefined>");
        return -1;
    }

    // A partner whose slot was taken under an ancestor's index is not matched here.
    for (const int32_t partner : partners) {
        for (int32_t other = 0; other < kCategorySlots; ++other) {
            // A partner without a slot yet is passed over; the link is made when that partner
            // claims one, provided its own list names this owner.
            if (m_categories[other].objectIndex != partner) continue;
            GrowMask(slot, m_categories[other].categoryBits);
            GrowMask(other, m_categories[slot].categoryBits);
        }
    }
    return slot;
}

void CPhysicsWorld::GrowMask(int32_t slot, uint32_t bits) {
    CategorySlot& grown = m_categories[slot];
    // Bits already present leave m_grownMasks alone, which spares RefreshFilters a walk over the
    // bodies when nothing changed.
    if ((grown.maskBits & bits) == bits) return;
    grown.maskBits |= bits;
    m_grownMasks |= 1u << slot;
}

void CPhysicsWorld::RefreshFilters() {
    const uint32_t grown = m_grownMasks;
    if (grown == 0) return;
    // The local copy drives the pass, so the shared set can be emptied before the walk starts.
    m_grownMasks = 0;
    for (b2Body* body = m_world->GetBodyList(); body != nullptr; body = body->GetNext()) {
        const CInstance* instance = PhysicsBody_Instance(body);
        const CPhysicsObject* object = instance != nullptr ? PhysicsObject_Of(instance) : nullptr;
        // A body counts only if it is the one its instance's physics object currently holds, and a
        // negative slot means the object has no category, which must not reach the shift below.
        if (object == nullptr || object->m_body != body || object->m_categorySlot < 0) continue;
        if ((grown & (1u << object->m_categorySlot)) == 0) continue;
        const CategorySlot& slot = m_categories[object->m_categorySlot];
        for (b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
            PhysicsFixture_SetFilterWords(fixture, slot.categoryBits, slot.maskBits);
    }
}
