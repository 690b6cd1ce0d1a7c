/*
 * Gives an instance its own animated skeleton over data that other states may share. Bind makes
 * the skeleton, the animation state and the bounds; the setters choose animations, skins,
 * attachments and bone values; Pose turns a frame number and a placement into animation time,
 * applies it to the bones and makes the world transform. Events run game code in the middle of
 * Pose, which may let go of the state or its data, so Pose checks for that after each. One list
 * chains the live states, so that data about to go can be taken from those using it.
 */
#include "objects/skeleton/skeleton_instance.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "assets/assets_hooks.h"
#include "assets/skeleton/animation.h"
#include "assets/skeleton/animation_state.h"
#include "assets/skeleton/atlas.h"
#include "assets/skeleton/attachment_loader.h"
#include "assets/skeleton/attachments.h"
#include "assets/skeleton/bounds.h"
#include "assets/skeleton/skeleton.h"
#include "assets/skeleton/skeleton_data.h"
#include "assets/skeleton/skeleton_sprite.h"
#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "assets/textures/texture_table.h"
#include "assets/textures/tpage_entry.h"
#include "data/ds/containers/ds_list.h"
#include "data/ds/containers/ds_map.h"
#include "data/ds/ds_pools.h"
#include "data/ds/ds_state.h"
#include "data/ds/text/async_maps.h"
#include "foundation/run/frame_timer.h"
#include "foundation/run/run_settings.h"
#include "foundation/text/console.h"
#include "objects/events/event_dispatch.h"
#include "objects/events/event_types.h"
#include "objects/instances/draw_instance.h"
#include "objects/instances/instance.h"
#include "rooms/room.h"
#include "rooms/rooms_state.h"
#include "script/values/ref_string.h"
#include "script/values/value.h"
#include "script/values/value_converters.h"

namespace {

// Brings a value into the range from 0 up to, but not including, the modulus, also from below: -3
// in a loop of 10 gives fmod -3, then 7 after the addition, and 7 again from the outer fmod. A
// modulus of 0 or less has no loop, and the value comes back as it is.
float SkeletonWrap(float value, float modulus) {
    if (modulus <= 0.0f) return value;
    // Within the loop, the inner fmod gives the value back and the outer one takes one modulus
    // off a sum in [m, 2m], which is exact: the same bits without the two library calls.
    if (value >= 0.0f && value < modulus && modulus < 1e30f) {
        // For a value just under the modulus the addition can round up to twice the modulus; the
        // answer is then 0, as the outer fmod would give. The limit of 1e30 keeps the doubled
        // modulus well inside a float's range.
        const float sum = value + modulus;
        return sum < 2.0f * modulus ? sum - modulus : 0.0f;
    }
    return std::fmod(std::fmod(value, modulus) + modulus, modulus);
}

// Frames a second as the frame counting sees them: the game-speed timer's in the newer package
// format, the room speed (30 without a room) in the older.
float SkeletonFps() {
    if (RunSettings_NewPackageFormat()) return static_cast<float>(FrameTimer_GetFPS(&GameSpeedTimer));
    const CRoom* room = Room_Current();
    return room != nullptr ? static_cast<float>(room->m_speed) : 30.0f;
}

// The fraction is cut off, so a rate below 1 becomes 0. GetFrame and SetFrame give up on 0, as
// SetFrame divides by the rate.
int32_t SkeletonWholeFps() { return static_cast<int32_t>(SkeletonFps()); }

// Zero counts as positive, so a scale of 0 becomes sign 1 and size 0 in Pose, and the sign is
// never 0.
float SignOf(float value) { return value < 0.0f ? -1.0f : 1.0f; }

const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

SkAnimation* FindAnimation(const SkSkeletonData* data, const char* name) {
    return data != nullptr && name != nullptr ? SkSkeletonData_FindAnimation(data, name) : nullptr;
}

void WarnNoAnimation(const char* name) { OutputConsole->Output("WARNING: Could not find animation \"%s\"\n", OrEmpty(name)); }

// The runtime's event notifications reach the instance being drawn or having its box posed, with
// its event_data map.
void DeliverAnimationEvent(SkAnimationState* state, SkEventType type, SkTrackEntry* entry, SkEvent* event) {
    // Called by the runtime while Pose applies the animation state. Other kinds of notification,
    // such as an animation's start or end, are passed over.
    if (type != SkEventType::Event || event == nullptr || event->data == nullptr) return;
    // An earlier event's code let go of the skeleton: the rest of its keys are nobody's.
    if (const auto* owner = static_cast<const CSkeletonInstance*>(state->rendererObject); owner != nullptr && owner->Gone())
        return;
    // With no instance there is nobody to run the event for, and it is dropped before a map is
    // made.
    CInstance* instance = SkeletonPose_Instance();
    if (instance == nullptr) return;
    const char* text = event->hasString ? event->stringValue.c_str() : event->data->stringValue.c_str();
    g_DsState.eventDataMap =
        CreateDsMap(5, "name", 0.0, event->data->name.c_str(), "track", static_cast<double>(entry != nullptr ? entry->trackIndex : 0),
                    static_cast<const char*>(nullptr), "integer", static_cast<double>(event->intValue),
                    static_cast<const char*>(nullptr), "float", static_cast<double>(event->floatValue),
                    static_cast<const char*>(nullptr), "string", 0.0, text);
    // The map goes with the event, also when the event's code raises an error that a catch of the
    // game's takes.
    struct EventDataMap {
        // The map is looked up before it is destroyed because the event's own code may have
        // destroyed it already. The index goes back to -1 so that nothing later takes it for a
        // live map.
        ~EventDataMap() {
            if (g_DsState.eventDataMap < 0) return;
            const DsMutexGuard lock;
            if (DS_GetMap(g_DsState.eventDataMap) != nullptr) DS_DestroyMap(g_DsState.eventDataMap);
            g_DsState.eventDataMap = -1;
        }
    } const map;
    PerformInstanceEvent(instance, instance, EVENT_OTHER, OTHER_ANIMATION_EVENT);
}

// A map's real under a text key; false when the key is absent.
bool MapReal(const CDS_Map* map, const char* key, float* out) {
    // An absent key leaves *out untouched, which SetBoneData and SetBoneState rely on: a map
    // holding only some of the keys changes only those values.
    RValue name;
    RValue_InitUndefined(&name);
    RValue_SetString(&name, key);
    const DsMapEntry* entry = map->Find(&name);
    RValue_Free(&name);
    if (entry == nullptr) return false;
    *out = static_cast<float>(RValue_ToReal(&entry->value));
    return true;
}

void PutReal(CDS_Map* map, const char* key, double value) { map->AddKeyValue(key, value, nullptr); }

// The set-up values the bone-data maps carry, by key.
struct BoneDataField {
    // GetBoneData and SetBoneData both walk this one table, so a key added here is written and
    // read alike. The parent's name is not in it, as it is only reported and never set.
    const char* key;
    float SkBoneData::*member;
};
constexpr BoneDataField kBoneDataFields[] = {{"length", &SkBoneData::length}, {"x", &SkBoneData::x},
                                             {"y", &SkBoneData::y},           {"angle", &SkBoneData::rotation},
                                             {"xscale", &SkBoneData::scaleX}, {"yscale", &SkBoneData::scaleY}};

SkBone* FindBone(const SkSkeleton* skeleton, const char* name) {
    return skeleton != nullptr && name != nullptr ? SkSkeleton_FindBone(skeleton, name) : nullptr;
}

SkSlot* FindSlot(const SkSkeleton* skeleton, const char* name) {
    return skeleton != nullptr && name != nullptr ? SkSkeleton_FindSlot(skeleton, name) : nullptr;
}

// The head of the list of every live state (their own links chain them); states come and go with
// their instances and draws, so the list needs no reset.
struct LiveSkeletonStates {
    CSkeletonInstance* first = nullptr;
};
LiveSkeletonStates g_liveStates;

} // namespace

// A new state goes in at the head of the list, even without a sprite. It then has no skeleton
// until CopyFrom or Bind gives it one, and the other methods must cope with null members until
// then.
CSkeletonInstance::CSkeletonInstance(const CSkeletonSprite* sprite) {
    m_nextLive = g_liveStates.first;
    if (m_nextLive != nullptr) m_nextLive->m_previousLive = this;
    g_liveStates.first = this;
    if (sprite != nullptr) Bind(sprite->Data());
}

// The state leaves the list by joining its two neighbours; one without a previous neighbour is the
// head, so the head moves on to the next.
CSkeletonInstance::~CSkeletonInstance() {
    Free();
    if (m_previousLive != nullptr)
        m_previousLive->m_nextLive = m_nextLive;
    else
        g_liveStates.first = m_nextLive;
    if (m_nextLive != nullptr) m_nextLive->m_previousLive = m_previousLive;
}

// Must run while the data still exists, because Free disposes of skeletons and animation states
// that point into it. The states themselves stay in the list, since their owners still hold them,
// so following m_nextLive after Free is sound.
void SkeletonInstances_DataGoing(const SkSkeletonData* data) {
    if (data == nullptr) return;
    for (CSkeletonInstance* state = g_liveStates.first; state != nullptr; state = state->m_nextLive)
        if (state->m_data == data) {
            state->Free();
            state->m_orphaned = true;
        }
}

// Pose and CopyFrom hold the states they work on. A delete asked for by event code in the meantime
// only sets the mark, so those methods still have a valid object when the code returns.
void SkeletonInstance_Delete(CSkeletonInstance* state) {
    if (state == nullptr) return;
    if (state->m_holds > 0)
        state->m_letGo = true;
    else
        delete state;
}

// Has to be called before any skeleton data in use is freed, or the states would keep pointers
// into it.
void SkeletonInstances_InstallHooks() {
    AssetsHooks_SetSkeletonDataGoing(SkeletonInstances_DataGoing);
}

// Expects an empty state, as nothing held before is released: CopyFrom calls Free first. The order
// matters too, because SetAnimation needs both the state data and the animation state.
void CSkeletonInstance::Bind(SkSkeletonData* data) {
    if (data == nullptr) return;
    m_data = data;
    m_skeleton = SkSkeleton_Create(data);
    if (m_skeleton == nullptr) return;
    // The root's set-up scale is kept before any pose overwrites it. Pose multiplies by it and
    // CopyFrom divides by it.
    if (const SkBone* root = SkSkeleton_GetRootBone(m_skeleton)) {
        m_rootScaleX = root->scaleX;
        m_rootScaleY = root->scaleY;
    }
    m_stateData = SkAnimationStateData_Create(data);
    if (m_stateData != nullptr) m_state = SkAnimationState_Create(m_stateData);
    if (m_state != nullptr) {
        // DeliverAnimationEvent finds its way back from the runtime's state to this object through
        // rendererObject.
        m_state->rendererObject = this;
        m_state->listener = DeliverAnimationEvent;
        // A null name picks the first animation of the data for track 0, so a fresh state already
        // has something to play.
        if (!data->animations.empty()) SetAnimation(nullptr, nullptr);
    }
    const SkSkin* skin = data->defaultSkin;
    if (skin != nullptr && !skin->name.empty() && (m_skeleton->skin == nullptr || m_skeleton->skin->name != skin->name)) {
        SkSkeleton_SetSkinByName(m_skeleton, skin->name.c_str());
        SkSkeleton_SetSlotsToSetupPose(m_skeleton);
    }
    m_bounds = SkBounds_Create();
}

// Users go before what they use: the animation state before its state data, the skeleton before
// the created attachments its slots may show, and those before the atlases that hold their
// regions. The pointers are then cleared, so a second Free or a new Bind finds an empty state. The
// list links and the orphaned and let-go marks are left alone.
void CSkeletonInstance::Free() {
    SkAnimationState_Dispose(m_state);
    SkAnimationStateData_Dispose(m_stateData);
    SkBounds_Dispose(m_bounds);
    SkSkeleton_Dispose(m_skeleton);
    for (SkRegionAttachment* attachment : m_created) SkDelete(attachment);
    for (SkAtlas* atlas : m_createdAtlases) SkAtlas_Dispose(atlas);
    m_created.clear();
    m_createdAtlases.clear();
    m_state = nullptr;
    m_stateData = nullptr;
    m_bounds = nullptr;
    m_skeleton = nullptr;
    m_currentAnimation = nullptr;
    m_data = nullptr;
    m_frame = 0;
    m_direction = 0;
    m_dirty = false;
    m_drawCollision = false;
    m_rootScaleX = m_rootScaleY = 1;
}

bool CSkeletonInstance::SetAnimation(const char* name, CInstance* instance) { return SetAnimationOnTrack(name, 0, instance); }

// Answers true only when track 0 starts an animation that blends in from the one before. False
// covers failures as well as a plain start and any other track, so it does not tell whether the
// name was found.
bool CSkeletonInstance::SetAnimationOnTrack(const char* name, int32_t track, CInstance* instance) {
    if (m_state == nullptr || m_data == nullptr || track < 0) return false;
    SkAnimation* animation = nullptr;
    if (name != nullptr)
        animation = FindAnimation(m_data, name);
    else if (track == 0 && !m_data->animations.empty())
        animation = m_data->animations[0];
    if (animation == nullptr) return false;
    // Without a mix the track restarts from the set-up pose rather than blending from nothing.
    if (const SkTrackEntry* current = SkAnimationState_GetCurrent(m_state, track)) {
        if (SkAnimationStateData_GetMix(m_stateData, current->animation, animation) == 0.0f) {
            SkAnimationState_SetEmptyAnimation(m_state, track, 0.0f);
            if (instance != nullptr && instance->ImageSpeed() == 0.0f) SkAnimationState_Update(m_state, 0.001f);
        }
    }
    const SkTrackEntry* entry = SkAnimationState_SetAnimation(m_state, track, animation, true);
    // m_currentAnimation follows track 0 alone, because Pose takes its duration to turn that
    // track's frames into seconds.
    if (track != 0) return false;
    m_currentAnimation = animation;
    // Without a blend the count starts again at frame 0, and the dirty mark makes the next Pose
    // apply the new animation even if its frame and placement are unchanged. During a blend
    // m_frame runs on.
    if (entry == nullptr || entry->mixDuration == 0.0f) {
        m_frame = 0;
        m_dirty = true;
        return false;
    }
    return true;
}

void CSkeletonInstance::ClearTrack(int32_t track) {
    if (m_state == nullptr || track < 0 || track >= static_cast<int32_t>(m_state->tracks.size())) return;
    SkAnimationState_ClearTrack(m_state, track);
}

// SetAnimationOnTrack asks for the mix at the moment it changes the animation, so a duration has
// to be set before the change it is meant for.
void CSkeletonInstance::SetMix(const char* from, const char* to, float duration) {
    if (m_stateData == nullptr || from == nullptr || to == nullptr) return;
    SkAnimationStateData_SetMixByName(m_stateData, from, to, duration);
}

// The name is returned as a copy, so it outlives the track entry and the data. An empty text
// stands for no state, no entry or no animation.
std::string CSkeletonInstance::GetAnimationName(int32_t track) const {
    if (m_state == nullptr) return std::string();
    const SkTrackEntry* entry = SkAnimationState_GetCurrent(m_state, track);
    if (entry == nullptr || entry->animation == nullptr) return std::string();
    return std::string(entry->animation->name.c_str());
}

float CSkeletonInstance::GetAnimationFrames(const CSprite* sprite, int32_t track) const {
    if (m_state == nullptr) return 0;
    const SkTrackEntry* entry = SkAnimationState_GetCurrent(m_state, track);
    return entry != nullptr ? AnimationFramesOf(entry->animation, sprite) : 0;
}

// An animation of 2 seconds at 30 frames a second has 60 frames. In the newer package format a
// sprite's own playback speed takes the place of the game's rate, unless its m_playbackSpeedType
// is 1; this is why Pose looks up the sprite first.
float CSkeletonInstance::AnimationFramesOf(const SkAnimation* animation, const CSprite* sprite) {
    if (animation == nullptr) return 0;
    float rate = SkeletonFps();
    if (RunSettings_NewPackageFormat() && sprite != nullptr && sprite->m_playbackSpeedType != 1) rate = sprite->m_playbackSpeed;
    return rate * animation->duration;
}

// Track time is in seconds and keeps growing over the loops: 2.5 s of a 1 s animation at 60 frames
// a second is 150, which wraps to frame 30. The rate is the whole game rate, without a sprite's
// own speed.
float CSkeletonInstance::GetFrame(int32_t track) const {
    const int32_t fps = SkeletonWholeFps();
    if (m_state == nullptr || fps <= 0) return 0;
    const SkTrackEntry* entry = SkAnimationState_GetCurrent(m_state, track);
    if (entry == nullptr || entry->animation == nullptr) return 0;
    const float rate = static_cast<float>(fps);
    return SkeletonWrap(rate * entry->trackTime, rate * entry->animation->duration);
}

void CSkeletonInstance::SetFrame(int32_t track, float frame) {
    const int32_t fps = SkeletonWholeFps();
    if (m_state == nullptr || fps <= 0) return;
    SkTrackEntry* entry = SkAnimationState_GetCurrent(m_state, track);
    if (entry == nullptr || entry->animation == nullptr) return;
    const float rate = static_cast<float>(fps);
    // The reverse of GetFrame: frame 75 of a 1 s animation at 60 frames a second wraps to 15 and
    // becomes 0.25 s, and frame -15 wraps to 45 and becomes 0.75 s.
    entry->trackTime = SkeletonWrap(frame, rate * entry->animation->duration) / rate;
    // The time changed behind Pose's back, so without the mark a Pose with the same frame and
    // placement would leave the old bones in place.
    m_dirty = true;
}

float CSkeletonInstance::GetAnimationDuration(const char* name) const {
    const SkAnimation* animation = FindAnimation(m_data, name);
    if (animation == nullptr) {
        WarnNoAnimation(name);
        return 0;
    }
    return animation->duration;
}

int32_t CSkeletonInstance::GetAnimationFrameCount(const char* name) const {
    const SkAnimation* animation = FindAnimation(m_data, name);
    if (animation == nullptr) {
        WarnNoAnimation(name);
        return 0;
    }
    // Adding 0.5 rounds to the nearest frame: 1.01 s at 60 gives 60.6 and so 61.
    return static_cast<int32_t>(static_cast<float>(SkeletonWholeFps()) * animation->duration + 0.5f);
}

// The answers are frame positions and may have fractions: a key at 0.51 s at 60 frames a second
// gives 30.6. An empty result always comes with a warning, and a null event name matches no key.
std::vector<float> CSkeletonInstance::GetEventFrames(const char* animationName, const char* event) const {
    std::vector<float> frames;
    const SkAnimation* animation = FindAnimation(m_data, animationName);
    if (animation == nullptr) {
        WarnNoAnimation(animationName);
        return frames;
    }
    if (animation->timelines.empty()) {
        OutputConsole->Output("WARNING: Animation \"%s\" has no timelines\n", OrEmpty(animationName));
        return frames;
    }
    const SkTimeline* timeline = SkAnimation_FindEventTimeline(animation);
    if (timeline == nullptr) {
        OutputConsole->Output("WARNING: Could not find any events in animation \"%s\"\n", OrEmpty(animationName));
        return frames;
    }
    const float fps = SkeletonFps();
    for (const SkEvent* key : timeline->events) {
        if (key != nullptr && key->data != nullptr && event != nullptr && key->data->name == event)
            frames.push_back(fps * key->time);
    }
    if (frames.empty())
        OutputConsole->Output("WARNING: Could not find event with name \"%s\" in animation \"%s\"\n", OrEmpty(event),
                              OrEmpty(animationName));
    return frames;
}

// Works in stages: find out whether anything changed, move the animation state on by the step
// since the last frame, apply it to the bones, lay the instance's placement over the root, let the
// instance's code adjust bones, and make the world transform last. The frame is absolute; the step
// comes from comparing it with m_frame.
void CSkeletonInstance::Pose(float frame, float x, float y, float xscale, float yscale, float angle,
                             CInstance* instance, const CSprite* sprite) {
    if (m_skeleton == nullptr || Gone()) return;
    // The events below run code that may let go of this state or free it with its data.
    const SkeletonHold hold(this);
    SkBone* root = SkSkeleton_GetRootBone(m_skeleton);
    // The sign of the scale goes to the skeleton and its size to the root bone. An xscale of -2
    // over a set-up scale of 1.5 gives -3, stored as a skeleton scale of -1 and a root scale of 3.
    const float sx = xscale * m_rootScaleX;
    const float sy = yscale * m_rootScaleY;
    // The last placement is not kept apart but read back from the skeleton and its root bone. A
    // root that code has since moved to another scale or angle therefore counts as a change as
    // well.
    const bool changed = m_dirty || frame != m_frame || x != m_skeleton->x || y != m_skeleton->y ||
                         SignOf(sx) != m_skeleton->scaleX || SignOf(sy) != m_skeleton->scaleY ||
                         (root != nullptr && (std::fabs(sx) != root->scaleX || std::fabs(sy) != root->scaleY ||
                                              angle != root->rotation));
    if (changed) {
        if (m_state != nullptr) {
            if (sprite == nullptr && instance != nullptr) sprite = Sprite_Data(instance->i_spriteindex);
            const float frames = GetAnimationFrames(sprite, 0);
            if (frames > 0) {
                // The last call's wrapped frame serves again as this call's start, as long as
                // m_frame and the loop's length are the same as then. A restart that puts m_frame
                // back to 0, or another length, brings a fresh wrap.
                float before = m_wrappedFrom == m_frame && m_wrappedFrames == frames ? m_wrapped
                                                                                     : SkeletonWrap(m_frame, frames);
                float now = SkeletonWrap(frame, frames);
                m_wrappedFrom = frame;
                m_wrappedFrames = frames;
                m_wrapped = now;
                if (m_dirty || now != before) {
                    int32_t direction = now > before ? 1 : (now < before ? -1 : 0);
                    // A jump of half the loop or more could have gone either way round, so no
                    // direction is kept from it.
                    if (std::fabs(now - before) >= frames / 2) direction = 0;
                    // A step across the loop's end goes on the way the last one went.
                    if (m_direction > 0 && before > now) now += frames;
                    // In a loop of 10 played backwards, the step from 0 to 9 makes before 10 and
                    // so the step -1. Played forwards, 9 to 0 makes now 10 and the step +1,
                    // instead of -9.
                    if (m_direction < 0 && now > before) before += frames;
                    // Catches the wrap when no direction is known: from 9.5 to 0 in a loop of 10
                    // the drop of 9.5 is at least 9, so now becomes 10 and the step is +0.5.
                    if (before - now >= frames - 1) now += frames;
                    const float duration = m_currentAnimation != nullptr ? m_currentAnimation->duration : 0.0f;
                    // The step is taken as a share of the loop and then of the duration: 3 frames
                    // out of 60 in an animation of 2 s move the state on by 0.1 s.
                    SkAnimationState_Update(m_state, (now - before) / frames * duration);
                    m_direction = direction;
                }
            } else if (m_dirty) {
                // With no frames on track 0 there is no loop to measure a step by, so a dirty
                // state is moved on by a fixed amount instead.
                SkAnimationState_Update(m_state, 1.0f);
            }
        }
        // Counted before the events: an animation their code sets starts from its own frame.
        m_frame = frame;
        m_dirty = false;
        if (m_state != nullptr) {
            // Applying runs DeliverAnimationEvent for the keys passed, and its code may free the
            // skeleton and the root bone with it. Neither may be touched before the check that
            // follows.
            SkAnimationState_Apply(m_state, m_skeleton);
            if (Gone() || m_skeleton == nullptr) return;
        }
        // The placement is written after the animation was applied, so that it wins over any scale
        // or angle the animation gave the root bone.
        m_skeleton->x = x;
        m_skeleton->y = y;
        m_skeleton->scaleX = SignOf(sx);
        m_skeleton->scaleY = SignOf(sy);
        if (root != nullptr) {
            root->scaleX = std::fabs(sx);
            root->scaleY = std::fabs(sy);
            root->rotation = angle;
        }
    } else if (instance == nullptr) {
        // Nothing changed and there is no code to run, so the last world transform still holds.
        // With an instance the update event runs each time, and the transform is made again.
        return;
    }
    // The instance's code may move bones before the world transform is made from them.
    if (instance != nullptr) {
        PerformInstanceEvent(instance, instance, EVENT_OTHER, OTHER_ANIMATION_UPDATE);
        if (Gone() || m_skeleton == nullptr) return;
    }
    SkSkeleton_UpdateWorldTransform(m_skeleton);
    // The bounds are only marked here and worked out when Bounds is asked for, so poses whose
    // bounds nobody reads cost nothing extra.
    m_boundsStale = m_bounds != nullptr;
}

// Null for a state that is not bound. The bounds belong to this state and end with Free, so a
// caller must not keep the pointer beyond that.
SkBounds* CSkeletonInstance::Bounds() const {
    if (m_boundsStale && m_skeleton != nullptr) SkBounds_Update(m_bounds, m_skeleton, true);
    m_boundsStale = false;
    return m_bounds;
}

// A null name means the data's default skin. The skin already worn is left alone on purpose: a
// change puts the slots back to their set-up pose, which would drop attachments chosen with
// SetAttachment.
void CSkeletonInstance::SetSkin(const char* name) {
    if (m_skeleton == nullptr || m_data == nullptr) return;
    if (name == nullptr) {
        if (m_data->defaultSkin == nullptr || m_data->defaultSkin->name.empty()) return;
        name = m_data->defaultSkin->name.c_str();
    }
    if (m_skeleton->skin != nullptr && m_skeleton->skin->name == name) return;
    SkSkeleton_SetSkinByName(m_skeleton, name);
    SkSkeleton_SetSlotsToSetupPose(m_skeleton);
}

std::string CSkeletonInstance::GetSkinName() const {
    if (m_skeleton == nullptr || m_skeleton->skin == nullptr) return std::string();
    return std::string(m_skeleton->skin->name.c_str());
}

// Names are not checked for duplicates when attachments are added; the earliest one with the name
// is found.
SkRegionAttachment* CSkeletonInstance::FindCreated(const char* name) const {
    for (SkRegionAttachment* attachment : m_created)
        if (attachment->name == name) return attachment;
    return nullptr;
}

void CSkeletonInstance::SetAttachment(const char* slotName, const char* attachmentName, bool createdOnly) {
    if (m_skeleton == nullptr) {
        OutputConsole->Output("Skeleton instance invalid - attempting to set attachment \"%s\" on slot \"%s\"\n",
                              OrEmpty(attachmentName), OrEmpty(slotName));
        return;
    }
    if (m_skeleton->skin == nullptr) {
        OutputConsole->Output("Skeleton instance has no skin set so cannot set attachment \"%s\" on slot \"%s\"\n",
                              OrEmpty(attachmentName), OrEmpty(slotName));
        return;
    }
    SkSlot* slot = FindSlot(m_skeleton, slotName);
    if (slot == nullptr) return;
    // An empty or null name takes the attachment off the slot, while a name found nowhere leaves
    // the slot as it was.
    if (attachmentName == nullptr || attachmentName[0] == '\0') {
        SkSlot_SetAttachment(slot, nullptr);
        return;
    }
    SkAttachment* found = nullptr;
    if (!createdOnly) {
        const int32_t index = slot->data->index;
        // The skin being worn comes first, then the data's other skins in their order, and last
        // the attachments created at run time. A skin's attachment therefore hides a created one
        // of the same name, unless createdOnly passes the skins by.
        found = SkSkin_GetAttachment(m_skeleton->skin, index, attachmentName);
        for (size_t i = 0; found == nullptr && i < m_data->skins.size(); ++i) {
            if (m_data->skins[i] != m_skeleton->skin) found = SkSkin_GetAttachment(m_data->skins[i], index, attachmentName);
        }
    }
    if (found == nullptr) found = FindCreated(attachmentName);
    if (found != nullptr) SkSlot_SetAttachment(slot, found);
}

std::string CSkeletonInstance::GetAttachmentName(const char* slotName) const {
    const SkSlot* slot = FindSlot(m_skeleton, slotName);
    if (slot == nullptr || slot->attachment == nullptr) return std::string();
    return std::string(slot->attachment->name.c_str());
}

// Gives back the caller's own pointer as a yes and null as a no. Created attachments are matched
// by name alone, whatever the slot.
const char* CSkeletonInstance::HasAttachment(const char* slotName, const char* name) const {
    if (name == nullptr || m_data == nullptr) return nullptr;
    const SkSlotData* slot = slotName != nullptr ? SkSkeletonData_FindSlot(m_data, slotName) : nullptr;
    const int32_t index = slot != nullptr ? slot->index : -1;
    for (const SkSkin* skin : m_data->skins)
        if (SkSkin_GetAttachment(skin, index, name) != nullptr) return name;
    return FindCreated(name) != nullptr ? name : nullptr;
}

bool CSkeletonInstance::AddCreated(const char* pageName, int32_t pageWidth, int32_t pageHeight, int32_t textureId,
                                   const char* name, int32_t rx, int32_t ry, int32_t rw, int32_t rh, float x, float y,
                                   float xscale, float yscale, float rotation, const SkColor& colour) {
    // The attachment's region lives in this one-region atlas, so the atlas has to last as long as
    // the attachment. Both are kept until Free, and when no attachment can be made the atlas is
    // disposed of here.
    SkAtlas* atlas = SkAtlas_CreateSingle(pageName, pageWidth, pageHeight, textureId, name, rx, ry, rw, rh);
    SkRegionAttachment* attachment = SkAtlasAttachmentLoader_NewRegion(atlas, name, name);
    if (attachment == nullptr) {
        SkAtlas_Dispose(atlas);
        return false;
    }
    attachment->x = x;
    attachment->y = y;
    attachment->scaleX = xscale;
    attachment->scaleY = yscale;
    attachment->rotation = rotation;
    attachment->width = static_cast<float>(rw);
    attachment->height = static_cast<float>(rh);
    attachment->color = colour;
    // Has to come after the fields above, since the corner offsets are worked out from position,
    // scale, rotation and size.
    SkRegionAttachment_UpdateOffset(attachment);
    m_created.push_back(attachment);
    m_createdAtlases.push_back(atlas);
    return true;
}

bool CSkeletonInstance::CreateAttachment(const char* name, const CSprite* sprite, int32_t frame, float xorigin,
                                         float yorigin, float xscale, float yscale, float rotation, uint32_t colour,
                                         float alpha) {
    if (sprite == nullptr || sprite->m_frameCount <= 0 || sprite->m_frames == nullptr) {
        ErrorConsole->Output("ERROR: Sprite '%s' is not valid for use as an attachment\n",
                             sprite != nullptr ? OrEmpty(sprite->m_name) : "");
        return false;
    }
    // Any frame number is brought into range: of 4 frames, 9 gives 1, and -1 gives -1 and then 3.
    int32_t n = frame % sprite->m_frameCount;
    if (n < 0) n += sprite->m_frameCount;
    const TPageEntry* entry = sprite->m_frames[n];
    if (entry == nullptr) {
        ErrorConsole->Output("ERROR: Sprite '%s' is not valid for use as an attachment\n", OrEmpty(sprite->m_name));
        return false;
    }
    if (entry->sourceWidth != entry->frameWidth || entry->sourceHeight != entry->frameHeight)
        OutputConsole->Output("WARNING: Sprite '%s' is cropped, sprites used by Spine must be uncropped\n", OrEmpty(sprite->m_name));
    // The page's size as the texture table records it: known before any device has the page.
    int32_t width = 0, height = 0;
    if (const TextureEntry* texture = Texture_GetEntry(entry->texture)) {
        width = texture->width;
        height = texture->height;
    }
    // Red is in the lowest byte: 0x0080FF becomes red 1, green 128 / 255 or about 0.5, and blue 0.
    // Alpha comes from its own argument, and the top byte is ignored.
    const SkColor tint{static_cast<float>(colour & 0xFF) / 255.0f, static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                       static_cast<float>((colour >> 16) & 0xFF) / 255.0f, alpha};
    return AddCreated(OrEmpty(sprite->m_name), width, height, entry->texture, OrEmpty(name), entry->sourceX, entry->sourceY,
                      entry->sourceWidth, entry->sourceHeight, xorigin - entry->targetX, yorigin - entry->targetY,
                      xscale, yscale, rotation, tint);
}

float CSkeletonInstance::GetSlotAlpha(const char* slotName) const {
    const SkSlot* slot = FindSlot(m_skeleton, slotName);
    return slot != nullptr ? slot->color.a : 1.0f;
}

uint32_t CSkeletonInstance::GetSlotColour(const char* slotName) const {
    const SkSlot* slot = FindSlot(m_skeleton, slotName);
    if (slot == nullptr) return 0xFFFFFFFFu;
    // Clamping keeps a channel within its 8 bits, so that it cannot spill into its neighbour. The
    // fraction is cut off: 0.5 gives 127.
    auto channel = [](float value) { return static_cast<uint32_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f); };
    return 0xFF000000u | channel(slot->color.b) << 16 | channel(slot->color.g) << 8 | channel(slot->color.r);
}

// Alpha stays as it is; SetSlotAlpha sets it separately.
void CSkeletonInstance::SetSlotColour(const char* slotName, uint32_t colour) {
    SkSlot* slot = FindSlot(m_skeleton, slotName);
    if (slot == nullptr) return;
    slot->color.r = static_cast<float>(colour & 0xFF) / 255.0f;
    slot->color.g = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
    slot->color.b = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
}

void CSkeletonInstance::SetSlotAlpha(const char* slotName, float alpha) {
    SkSlot* slot = FindSlot(m_skeleton, slotName);
    if (slot != nullptr) slot->color.a = alpha;
}

// The list gets the index of a new map for each slot, added after what it already holds. Nothing
// here destroys those maps, so that falls to whoever receives the list.
void CSkeletonInstance::GetSlotData(CDS_List* list) const {
    if (list == nullptr || m_skeleton == nullptr) return;
    for (const SkSlot* slot : m_skeleton->slots) {
        if (slot == nullptr || slot->data == nullptr) continue;
        const char* bone = slot->data->boneData != nullptr ? slot->data->boneData->name.c_str() : "";
        const char* attachment = slot->attachment != nullptr ? slot->attachment->name.c_str() : "(none)";
        const int32_t map = CreateDsMap(3, "name", 0.0, slot->data->name.c_str(), "bone", 0.0, bone, "attachment", 0.0, attachment);
        const RValue value = RValue_Number(map);
        list->Add(&value);
    }
}

bool CSkeletonInstance::GetBoneData(const char* boneName, int32_t mapIndex) const {
    const SkBone* bone = FindBone(m_skeleton, boneName);
    if (bone == nullptr) return false;
    // The lock is taken before the lookup and held until the map is filled, so that no other
    // thread can destroy the map in between.
    const DsMutexGuard lock;
    CDS_Map* map = DS_GetMap(mapIndex);
    if (map == nullptr) return false;
    map->Clear();
    const SkBoneData* data = bone->data;
    for (const BoneDataField& field : kBoneDataFields) PutReal(map, field.key, data->*field.member);
    map->AddKeyValue("parent", 0.0, data->parent != nullptr ? data->parent->name.c_str() : "");
    return true;
}

// Writes to the set-up data the bone points to, not to the bone's present pose. That data belongs
// to the skeleton data, so other states using it are affected too.
bool CSkeletonInstance::SetBoneData(const char* boneName, int32_t mapIndex) {
    const SkBone* bone = FindBone(m_skeleton, boneName);
    if (bone == nullptr) return false;
    const DsMutexGuard lock;
    const CDS_Map* map = DS_GetMap(mapIndex);
    if (map == nullptr) return false;
    SkBoneData* data = bone->data;
    for (const BoneDataField& field : kBoneDataFields) MapReal(map, field.key, &(data->*field.member));
    return true;
}

// The world values are those of the last world transform, while the local ones are read as they
// stand now. A root bone gets no "parent" key, unlike in GetBoneData, where it gets an empty text.
bool CSkeletonInstance::GetBoneState(const char* boneName, int32_t mapIndex) const {
    const SkBone* bone = FindBone(m_skeleton, boneName);
    if (bone == nullptr) return false;
    const DsMutexGuard lock;
    CDS_Map* map = DS_GetMap(mapIndex);
    if (map == nullptr) return false;
    map->Clear();
    PutReal(map, "x", bone->x);
    PutReal(map, "y", bone->y);
    PutReal(map, "angle", bone->rotation);
    PutReal(map, "xscale", bone->scaleX);
    PutReal(map, "yscale", bone->scaleY);
    PutReal(map, "worldX", bone->worldX);
    PutReal(map, "worldY", bone->worldY);
    PutReal(map, "worldAngleX", SkBone_GetWorldRotationX(bone));
    PutReal(map, "worldAngleY", SkBone_GetWorldRotationY(bone));
    PutReal(map, "worldScaleX", SkBone_GetWorldScaleX(bone));
    PutReal(map, "worldScaleY", SkBone_GetWorldScaleY(bone));
    PutReal(map, "appliedAngle", bone->arotation);
    if (bone->parent != nullptr) map->AddKeyValue("parent", 0.0, bone->parent->data->name.c_str());
    return true;
}

// Called from the update event, the values set here go into the world transform that Pose makes
// straight afterwards.
bool CSkeletonInstance::SetBoneState(const char* boneName, int32_t mapIndex) {
    SkBone* bone = FindBone(m_skeleton, boneName);
    if (bone == nullptr) return false;
    const DsMutexGuard lock;
    const CDS_Map* map = DS_GetMap(mapIndex);
    if (map == nullptr) return false;
    MapReal(map, "angle", &bone->rotation);
    MapReal(map, "xscale", &bone->scaleX);
    MapReal(map, "yscale", &bone->scaleY);
    float worldX = bone->worldX, worldY = bone->worldY;
    MapReal(map, "worldX", &worldX);
    MapReal(map, "worldY", &worldY);
    // A map filled by GetBoneState carries both local and world positions, so one must win. World
    // values within 0.01 of the bone's count as untouched and x and y are taken; a worldX moved
    // from 100 to 105 is turned into a local position instead, and the map's x and y are ignored.
    if (std::fabs(worldX - bone->worldX) <= 0.01f && std::fabs(worldY - bone->worldY) <= 0.01f) {
        MapReal(map, "x", &bone->x);
        MapReal(map, "y", &bone->y);
    } else {
        const SkBone* frame = bone->parent != nullptr ? bone->parent : bone;
        SkBone_WorldToLocal(frame, worldX, worldY, &bone->x, &bone->y);
    }
    return true;
}

// The other must be a different state, because Free clears this one's data before Bind reads the
// other's. Both are held, as the Pose at the end can run event code.
void CSkeletonInstance::CopyFrom(const CSkeletonInstance& other) {
    const SkeletonHold hold(this), holdOther(&other);
    Free();
    Bind(other.m_data);
    if (m_skeleton == nullptr) return;
    const std::string animation = other.GetAnimationName(0);
    if (other.m_state != nullptr && !animation.empty()) {
        for (size_t i = 0; i < other.m_state->tracks.size(); ++i) SetAnimation(animation.c_str(), nullptr);
    }
    // The skin: the other's, by name (an unnamed one stands for the default skin).
    const char* skin = nullptr;
    if (other.m_skeleton == nullptr || other.m_skeleton->skin == nullptr)
        skin = "";
    else if (!other.m_skeleton->skin->name.empty())
        skin = other.m_skeleton->skin->name.c_str();
    else if (m_data->defaultSkin != nullptr && !m_data->defaultSkin->name.empty())
        skin = m_data->defaultSkin->name.c_str();
    if (skin != nullptr && (m_skeleton->skin == nullptr || m_skeleton->skin->name != skin)) {
        SkSkeleton_SetSkinByName(m_skeleton, skin);
        SkSkeleton_SetSlotsToSetupPose(m_skeleton);
    }
    // Each state deletes its own created attachments, so these are made anew from their regions
    // rather than shared. They must exist before the slots are filled below, where SetAttachment
    // looks them up by name.
    for (size_t i = 0; i < other.m_created.size(); ++i) {
        const SkRegionAttachment* from = other.m_created[i];
        const SkAtlasRegion* region = from->region;
        if (region == nullptr || region->page == nullptr) continue;
        const SkAtlasPage* page = region->page;
        AddCreated(page->name.c_str(), page->width, page->height, page->textureId, from->name.c_str(), region->x,
                   region->y, region->width, region->height, from->x, from->y, from->scaleX, from->scaleY,
                   from->rotation, from->color);
    }
    if (other.m_skeleton != nullptr) {
        // Comes after the skin, because putting the slots to their set-up pose would undo these
        // attachments.
        for (const SkSlotData* slot : m_data->slots) {
            const SkSlot* theirs = SkSkeleton_FindSlot(other.m_skeleton, slot->name.c_str());
            if (theirs != nullptr && theirs->attachment != nullptr)
                SetAttachment(slot->name.c_str(), theirs->attachment->name.c_str(), false);
        }
    }
    if (other.m_stateData != nullptr && m_stateData != nullptr) {
        // The entries' animation pointers can be taken over as they are, since both states are
        // bound to the same data.
        for (const SkMixEntry& mix : other.m_stateData->mixes) SkAnimationStateData_SetMix(m_stateData, mix.from, mix.to, mix.duration);
    }
    m_drawCollision = other.m_drawCollision;
    if (other.m_skeleton != nullptr) {
        const SkSkeleton* theirs = other.m_skeleton;
        const SkBone* root = SkSkeleton_GetRootBone(theirs);
        // The other's signed scale and its angle, as its last pose was given them.
        const float xscale = root != nullptr && m_rootScaleX != 0 ? theirs->scaleX * root->scaleX / m_rootScaleX : 1.0f;
        // Undoes the split made in Pose: a skeleton scale of -1 and a root scale of 3 over a
        // set-up scale of 1.5 give back -2. A set-up scale of 0 cannot be divided by, and 1 is
        // used.
        const float yscale = root != nullptr && m_rootScaleY != 0 ? theirs->scaleY * root->scaleY / m_rootScaleY : 1.0f;
        m_skeleton->x = -theirs->x;
        m_dirty = true;
        // Moves the fresh animation from frame 0 to the other's frame in one step. Without an
        // instance, Pose raises no update event and counts frames at the game's own rate.
        Pose(other.m_frame, theirs->x, theirs->y, xscale, yscale, root != nullptr ? root->rotation : 0.0f, nullptr, nullptr);
    }
    // The jump to the copied frame says nothing about which way the animation plays, so it must
    // not steer the next step across the loop's end.
    m_direction = 0;
    m_dirty = false;
}
