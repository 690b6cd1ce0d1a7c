#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CDS_List;
class CInstance;
class CSkeletonSprite;
class CSprite;
class SkeletonHold;
struct SkAnimation;
struct SkAnimationState;
struct SkAnimationStateData;
struct SkAtlas;
struct SkBounds;
struct SkColor;
struct SkRegionAttachment;
struct SkSkeleton;
struct SkSkeletonData;

// The skeleton state of one instance whose sprite is a skeleton sprite: the pose, the animation
// tracks and their mixes, the skin, the attachments made from sprites and the bounds. The
// skeleton data is the sprite's, borrowed.
//
// Instances count frames and the runtime counts seconds. A pose turns the change of frame since
// the last pose into time: the frames an animation lasts are the frame rate times its duration
// (the game's frames per second, the room speed in the older package format, or the sprite's own
// playback speed), a step across the loop's end counts forwards in the direction last taken, and a
// jump of half the animation or more has no direction. A pose with nothing changed does no
// runtime work, so that every draw, box and collision query of one step costs one pose.
//
// Animation events reach the instance the pose is for (`SkeletonPose_Instance`), as its
// "Animation Event" with event_data a map of the event's name, track, integer, float and string.
class CSkeletonInstance {
public:
    // Bound to the sprite's skeleton data when it has any: the first animation on track 0 and the
    // default skin set. Without data (or when a part cannot be made) it poses and answers nothing.
    explicit CSkeletonInstance(const CSkeletonSprite* sprite);
    ~CSkeletonInstance();
    CSkeletonInstance(const CSkeletonInstance&) = delete;
    CSkeletonInstance& operator=(const CSkeletonInstance&) = delete;

    // Drops the pose, the tracks, the bounds and the created attachments (the data stays).
    void Free();
    // The sprite's data went while this state was bound to it: the state was freed then, and
    // poses and answers nothing since.
    bool Orphaned() const { return m_orphaned; }
    // Its owner let go of it while it was held (`SkeletonHold`), or its data went: a pose under
    // way stops, and what it posed is nobody's to draw or collide with.
    bool Gone() const { return m_letGo || m_orphaned; }

    // Animation. Without a name track 0 takes the data's first animation. False when nothing is
    // found; for track 0, also false when the animation starts without a mix (its frame back at
    // 0), true when it mixes in. Other tracks always answer false.
    bool SetAnimation(const char* name, CInstance* instance);
    bool SetAnimationOnTrack(const char* name, int32_t track, CInstance* instance);
    void ClearTrack(int32_t track);
    void SetMix(const char* from, const char* to, float duration);
    // "" when the track is out of range or empty.
    std::string GetAnimationName(int32_t track) const;
    // The frames the track's animation lasts at the frame rate (the sprite's playback speed when
    // given and counted in frames per second); 0 without an entry. Not rounded.
    float GetAnimationFrames(const CSprite* sprite, int32_t track) const;
    // The same for an animation on its own (0 for none): what a fresh state of the sprite counts
    // for the data's first animation, without making one.
    static float AnimationFramesOf(const SkAnimation* animation, const CSprite* sprite);
    float GetFrame(int32_t track) const;
    void SetFrame(int32_t track, float frame);
    // Seconds; 0 with a warning for an unknown animation.
    float GetAnimationDuration(const char* name) const;
    // Frames at the whole frame rate, rounded; 0 with a warning for an unknown animation.
    int32_t GetAnimationFrameCount(const char* name) const;
    // The frames of the animation's events of that name, in key order; empty with a warning when
    // the animation, its timelines, its events or a match are missing.
    std::vector<float> GetEventFrames(const char* animation, const char* event) const;

    // Poses the skeleton at the frame, position, scale and angle. With an instance its "Animation
    // Update" event runs before the world transform, so that its code can move bones.
    void Pose(float frame, float x, float y, float xscale, float yscale, float angle, CInstance* instance,
              const CSprite* sprite);

    // Skins: without a name the data's default skin.
    void SetSkin(const char* name);
    std::string GetSkinName() const;
    // Sets on the slot the attachment of that name from the current skin, the other skins, then
    // the created attachments (only those with `createdOnly`); null or "" clears the slot. An
    // unknown slot or attachment changes nothing.
    void SetAttachment(const char* slot, const char* attachment, bool createdOnly);
    std::string GetAttachmentName(const char* slot) const;
    // The name when a skin or a created attachment holds it for the slot; null otherwise.
    const char* HasAttachment(const char* slot, const char* name) const;
    // An attachment named `name` showing the sprite's frame; false when the sprite has no frames.
    bool CreateAttachment(const char* name, const CSprite* sprite, int32_t frame, float xorigin, float yorigin,
                          float xscale, float yscale, float rotation, uint32_t colour, float alpha);

    float GetSlotAlpha(const char* slot) const;
    // 0xFF000000 | b << 16 | g << 8 | r of the slot colour; 0xFFFFFFFF for an unknown slot.
    uint32_t GetSlotColour(const char* slot) const;
    void SetSlotColour(const char* slot, uint32_t colour);
    void SetSlotAlpha(const char* slot, float alpha);
    // Appends a map of "name", "bone" and "attachment" for each slot.
    void GetSlotData(CDS_List* list) const;

    // Bones through ds_maps (by index), under "DsMutex"; false for an unknown bone or map. The
    // set-up data is the sprite's: a change reaches every instance of it.
    bool GetBoneData(const char* bone, int32_t map) const;
    bool SetBoneData(const char* bone, int32_t map);
    bool GetBoneState(const char* bone, int32_t map) const;
    bool SetBoneState(const char* bone, int32_t map);

    // Bounds: the posed bounding-box attachments as polygons with their box. The integer box poses
    // first, with `SkeletonPose_Instance` as the instance (its animation update runs) and at the
    // frame rate of the current skeleton-collision instance's sprite; the others read the present
    // pose. False (0) without bounds or without a polygon.
    bool GetBoundingBox(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom, float frame, float x, float y,
                        float xscale, float yscale, float angle);
    bool GetBoundsMinMax(float* minX, float* minY, float* maxX, float* maxY);
    int32_t GetBoundsCount();
    // Polygon n's attachment name and its points as x, y pairs.
    bool GetBounds(int32_t n, std::string* name, std::vector<float>* points);

    // Collision tests of the bounds, each after a pose at (frame, x, y, scales, angle) without
    // instance or sprite (src/objects/collision/skeleton_collision.h has the rules).
    bool CollidesWithPoint(float frame, float x, float y, float xscale, float yscale, float angle, float px, float py);
    bool CollidesWithLine(float frame, float x, float y, float xscale, float yscale, float angle, float x1, float y1,
                          float x2, float y2);
    bool CollidesWithRectangle(float frame, float x, float y, float xscale, float yscale, float angle, float x1,
                               float y1, float x2, float y2);
    bool CollidesWithEllipse(float frame, float x, float y, float xscale, float yscale, float angle, float x1,
                             float y1, float x2, float y2);
    // The sprite's frame at its place (angle in degrees), scanned over its bounding rectangle.
    bool CollidesWithSprite(float frame, float x, float y, float xscale, float yscale, float angle, CSprite* sprite,
                            float left, float top, float right, float bottom, int32_t spriteFrame, float spriteX,
                            float spriteY, float spriteXScale, float spriteYScale, float spriteAngle);
    // The other state is posed with its own values too.
    bool CollidesWithSkeleton(float frame, float x, float y, float xscale, float yscale, float angle,
                              CSkeletonInstance& other, float otherFrame, float otherX, float otherY, float otherXScale,
                              float otherYScale, float otherAngle);

    // Becomes a copy of the other: its data, track 0's animation, skin, created attachments, slot
    // attachments, mixes, collision drawing and pose.
    void CopyFrom(const CSkeletonInstance& other);

    SkSkeleton* Skeleton() const { return m_skeleton; }
    // The bounds of the present pose, made from it when first asked for after the pose: most poses
    // are only drawn, and a skeleton without bounding boxes would still walk its slots for them.
    SkBounds* Bounds() const;
    SkAnimationState* State() const { return m_state; }
    SkAnimation* CurrentAnimation() const { return m_currentAnimation; }
    float StoredFrame() const { return m_frame; }
    // The frame the next pose counts from (the instance rescales it with its image index).
    void SetStoredFrame(float frame) { m_frame = frame; }
    int32_t Direction() const { return m_direction; }
    bool DrawCollision() const { return m_drawCollision; }
    void SetDrawCollision(bool on) { m_drawCollision = on; }
    // The next pose runs the animation state even when its values are the last pose's.
    void MarkDirty() { m_dirty = true; }
    int32_t CreatedAttachmentCount() const { return static_cast<int32_t>(m_created.size()); }

private:
    // A pose without instance or sprite for a collision test, under the caller's hold of this
    // state: false when the code an animation event ran let go of it (its bounds are nobody's).
    bool PoseKept(float frame, float x, float y, float xscale, float yscale, float angle, const SkeletonHold& hold);
    void Bind(SkSkeletonData* data);
    float AnimationFrames(float rate) const;
    SkRegionAttachment* FindCreated(const char* name) const;
    bool AddCreated(const char* pageName, int32_t pageWidth, int32_t pageHeight, int32_t textureId, const char* name,
                    int32_t rx, int32_t ry, int32_t rw, int32_t rh, float x, float y, float xscale, float yscale,
                    float rotation, const SkColor& colour);

    // Every state stands in one list, so that a sprite's data going frees the states bound to it.
    friend void SkeletonInstances_DataGoing(const SkSkeletonData* data);
    CSkeletonInstance* m_previousLive = nullptr;
    CSkeletonInstance* m_nextLive = nullptr;
    bool m_orphaned = false;

    friend class SkeletonHold;
    friend void SkeletonInstance_Delete(CSkeletonInstance* state);
    mutable int32_t m_holds = 0;
    mutable bool m_letGo = false;

    float m_frame = 0;
    // The last frame wrapped into the loop, the loop's length and the result: the next pose's
    // "before" is this pose's "now", and fmod is the dearest part of a pose that changed nothing else.
    float m_wrappedFrom = 0, m_wrappedFrames = 0, m_wrapped = 0;
    int32_t m_direction = 0;
    bool m_drawCollision = false;
    bool m_dirty = false;
    float m_rootScaleX = 1, m_rootScaleY = 1;
    std::vector<SkRegionAttachment*> m_created;
    std::vector<SkAtlas*> m_createdAtlases;
    SkSkeleton* m_skeleton = nullptr;
    SkBounds* m_bounds = nullptr;
    mutable bool m_boundsStale = false;
    SkAnimation* m_currentAnimation = nullptr;
    SkAnimationState* m_state = nullptr;
    SkAnimationStateData* m_stateData = nullptr;
    SkSkeletonData* m_data = nullptr;
};

// How an owner (an instance) lets go of its state: at once, or, while a hold keeps it (a pose
// running the instance's code, which may change its sprite or free it), marked gone and deleted
// when the last hold ends.
void SkeletonInstance_Delete(CSkeletonInstance* state);

// Keeps a state alive for a scope in which code may run (a pose runs the instance's "Animation
// Update" and "Animation Event", and the code of whoever is drawn): the owner letting go of it
// meanwhile defers its deletion to the end of the last hold. Whoever reads the state after a pose
// holds it across both and stops when it is `Gone()`.
class SkeletonHold {
public:
    explicit SkeletonHold(const CSkeletonInstance* state) : m_state(state) {
        if (m_state != nullptr) ++m_state->m_holds;
    }
    ~SkeletonHold() {
        if (m_state != nullptr && --m_state->m_holds == 0 && m_state->m_letGo) delete m_state;
    }
    SkeletonHold(const SkeletonHold&) = delete;
    SkeletonHold& operator=(const SkeletonHold&) = delete;

    bool Gone() const { return m_state != nullptr && m_state->Gone(); }

private:
    const CSkeletonInstance* m_state;
};

// The instance a pose answers to: its "Animation Update" runs and its animation events reach it.
// While a collision test poses an instance's box (`CollisionState::skeletonCollision`) that
// instance, so that the step's first pose, whichever asks for it, keys its events; none while a
// collision query searches its tree, where no code may run; else the instance being drawn.
CInstance* SkeletonPose_Instance();

// Frees every state bound to the skeleton data about to go (a skeleton sprite deleted, replaced or
// freed with its package) and marks it orphaned, so that nothing keeps pointing into the data;
// installed into the asset floor by `SkeletonInstances_InstallHooks`.
void SkeletonInstances_DataGoing(const SkSkeletonData* data);
void SkeletonInstances_InstallHooks();
