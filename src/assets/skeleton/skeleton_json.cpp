/*
 * Turns the text of a skeleton export into SkSkeletonData. The text is parsed into a json-c tree,
 * JsonReader walks the tree, and the tree is then released. Sections are read in a fixed order,
 * because each looks up names that earlier ones put into the data: path constraints need slots,
 * skins need slots and constraints, animations need events and skins. Apart from attachments, new
 * objects join the data as soon as they are made, so a failed read is cleaned up by disposing of
 * the half-filled data. Linked meshes wait in a list until the last skin is read.
 */
#include "assets/skeleton/skeleton_json.h"

#include <json-c/json.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets/skeleton/animation.h"
#include "assets/skeleton/attachments.h"
#include "assets/skeleton/sk_runtime.h"

namespace {

// json-c refuses text nested deeper than this. The deepest path walked here, the vertices of a
// deform key, lies nine levels down, so the limit leaves ample room.
constexpr int kSkeletonJsonDepth = 64;

// The base of the typed getters below. It returns null for a missing key and also when the object
// is null or not an object, so lookups can be chained without checks. json-c represents JSON null
// as a null pointer, so a key set to null counts as missing too.
json_object* Member(json_object* object, const char* key) {
    json_object* value = nullptr;
    if (object == nullptr || !json_object_is_type(object, json_type_object)) return nullptr;
    if (!json_object_object_get_ex(object, key, &value)) return nullptr;
    return value;
}

// json-c gives 1 and 1.0 different types, and an export may write either for the same field, so
// both are accepted.
bool IsNumber(json_object* value) {
    return value != nullptr && (json_object_is_type(value, json_type_double) || json_object_is_type(value, json_type_int));
}

// Gives the fallback when the key is missing, is not a number or is not finite; json-c's default
// parser accepts NaN and Infinity, which would otherwise spread through every pose.
float Float(json_object* object, const char* key, float fallback) {
    json_object* value = Member(object, key);
    if (!IsNumber(value)) return fallback;
    const double number = json_object_get_double(value);
    return std::isfinite(number) ? static_cast<float>(number) : fallback;
}

// Goes through double, so 3.0 is accepted and 3.7 is cut to 3. The comparison is written so that
// NaN fails it as well, and the conversion to int32_t is reached only with a value that fits; both
// ends of the range themselves give the fallback.
int32_t Int(json_object* object, const char* key, int32_t fallback) {
    json_object* value = Member(object, key);
    if (!IsNumber(value)) return fallback;
    const double number = json_object_get_double(value);
    if (!(number > -2147483648.0 && number < 2147483647.0)) return fallback;
    return static_cast<int32_t>(number);
}

// Numbers count as booleans, with 0 as false; a string such as "true" does not and gives the
// fallback.
bool Bool(json_object* object, const char* key, bool fallback) {
    json_object* value = Member(object, key);
    if (value == nullptr) return fallback;
    if (json_object_is_type(value, json_type_boolean)) return json_object_get_boolean(value) != 0;
    if (IsNumber(value)) return json_object_get_double(value) != 0;
    return fallback;
}

// The pointer belongs to the json-c tree and is valid only until the tree is released at the end
// of the read. A number where a string is expected gives the fallback and is not converted.
const char* String(json_object* object, const char* key, const char* fallback) {
    json_object* value = Member(object, key);
    if (value == nullptr || !json_object_is_type(value, json_type_string)) return fallback;
    return json_object_get_string(value);
}

// A value of another type is treated like a missing one, so the callers' loops simply run zero
// times. Where a wrong type should stop the read, the callers test the type themselves.
json_object* Array(json_object* object, const char* key) {
    json_object* value = Member(object, key);
    return value != nullptr && json_object_is_type(value, json_type_array) ? value : nullptr;
}

json_object* Object(json_object* object, const char* key) {
    json_object* value = Member(object, key);
    return value != nullptr && json_object_is_type(value, json_type_object) ? value : nullptr;
}

// Accepts the null that Array returns, so loops over an optional list need no check of their own.
size_t Length(json_object* array) { return array != nullptr ? json_object_array_length(array) : 0; }

// Elements that are JSON null come back as a null pointer; the type tests and the getters above
// take that as "not the wanted type".
json_object* At(json_object* array, size_t index) { return json_object_array_get_idx(array, index); }

// "RRGGBBAA" (or "RRGGBB", alpha 1); false for anything else.
bool ParseColor(const char* text, SkColor* color) {
    if (text == nullptr) return false;
    const size_t length = std::strlen(text);
    if (length != 8 && length != 6) return false;
    float channels[4] = {1, 1, 1, 1};
    // Two hex digits make one channel: "ff8000" gives 255, 128 and 0, thus 1, about 0.502 and 0,
    // while alpha keeps the 1 it was set to. The caller's colour is written only after the last
    // digit has passed, so a failure leaves it untouched.
    for (size_t i = 0; i < length / 2; ++i) {
        int value = 0;
        for (size_t k = 0; k < 2; ++k) {
            const char c = text[i * 2 + k];
            int digit;
            if (c >= '0' && c <= '9') digit = c - '0';
            else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
            else return false;
            value = value * 16 + digit;
        }
        channels[i] = static_cast<float>(value) / 255.0f;
    }
    *color = SkColor{channels[0], channels[1], channels[2], channels[3]};
    return true;
}

// A mesh that takes its geometry from another one, noted while the skins are read because the
// parent may stand in a skin that comes later. The mesh pointer is borrowed: the skin entry owns
// the mesh.
struct LinkedMesh {
    SkMeshAttachment* mesh;
    SkString skin;
    int32_t slotIndex;
    SkString parent;
    bool inheritDeform;
};

// Serves for one read: it fills the data given to it and keeps the list of linked meshes in
// between. Each Read method returns false after reporting through Fail, and the callers pass that
// false straight up, so the first error ends the read.
class JsonReader {
public:
    JsonReader(SkSkeletonJson* json, SkSkeletonData* data) : json_(json), data_(data) {}

    // Always returns false, so that a caller can report and leave in one statement. The format
    // attribute counts the hidden this pointer as argument 1, which is why the format string is
    // number 2.
    bool Fail(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
    {
        char text[400];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        // The finished text goes in as an argument of "%s" and not as the format: it contains
        // names from the export, and a percent sign in one of them would otherwise be taken for a
        // conversion.
        Sk_ReportError(json_->error, sizeof json_->error, "%s", text);
        return false;
    }

    // Fills the data from the root object. The "skeleton" header is optional; without it the
    // version stays empty and is accepted.
    bool Read(json_object* root) {
        if (!json_object_is_type(root, json_type_object)) return Fail("The skeleton JSON is not an object");
        if (json_object* skeleton = Object(root, "skeleton")) {
            data_->hash = String(skeleton, "hash", "");
            data_->version = String(skeleton, "spine", "");
            data_->x = Float(skeleton, "x", 0);
            data_->y = Float(skeleton, "y", 0);
            data_->width = Float(skeleton, "width", 0);
            data_->height = Float(skeleton, "height", 0);
            // atoi reads only the leading number: "3.8.99" gives 3 and goes on, "4.0.1" gives 4
            // and is refused, and an empty version gives 0 and goes on.
            if (std::atoi(data_->version.c_str()) >= 4) {
                return Fail("Skeleton version %s is not supported: only 3.x exports are read", data_->version.c_str());
            }
        }
        // The order matters and && stops at the first failure. Bones come first because slots and
        // constraints name them; linked meshes are resolved after the last skin but before the
        // animations, whose deform keys are sized by the vertices a linked mesh receives.
        return ReadBones(root) && ReadSlots(root) && ReadIk(root) && ReadTransforms(root) && ReadPaths(root) &&
               ReadSkins(root) && ResolveLinkedMeshes() && ReadEvents(root) && ReadAnimations(root);
    }

private:
    // Reads the bones in file order. A name used twice is not refused; later lookups by that name
    // then find the first bone.
    bool ReadBones(json_object* root) {
        json_object* bones = Array(root, "bones");
        // Exactly one bone is added per element, so the reserved room suffices. Adding more bones
        // later would move the store and break the pointers held in the bone list, parents, slots
        // and constraints.
        data_->boneStore.reserve(Length(bones));
        for (size_t i = 0; i < Length(bones); ++i) {
            json_object* bone = At(bones, i);
            const char* name = String(bone, "name", nullptr);
            if (name == nullptr) return Fail("A bone has no name");
            SkBoneData* parent = nullptr;
            // The parent is looked up before this bone is added, so it must stand earlier in the
            // file, and a bone naming itself fails unless an earlier one has its name. This is
            // what guarantees parents before children.
            if (const char* parentName = String(bone, "parent", nullptr)) {
                parent = SkSkeletonData_FindBone(data_, parentName);
                if (parent == nullptr) return Fail("Parent bone not found: %s", parentName);
            }
            SkBoneData* boneData = &data_->boneStore.emplace_back();
            data_->bones.push_back(boneData);
            // The index is the bone's place in the list. Weighted vertices and bone timelines
            // refer to bones by this number, so it must stay equal to the position.
            boneData->index = static_cast<int32_t>(i);
            boneData->name = name;
            boneData->parent = parent;
            boneData->length = Float(bone, "length", 0);
            boneData->x = Float(bone, "x", 0);
            boneData->y = Float(bone, "y", 0);
            boneData->rotation = Float(bone, "rotation", 0);
            boneData->scaleX = Float(bone, "scaleX", 1);
            boneData->scaleY = Float(bone, "scaleY", 1);
            boneData->shearX = Float(bone, "shearX", 0);
            boneData->shearY = Float(bone, "shearY", 0);
            boneData->skinRequired = Bool(bone, "skin", false);
            const char* mode = String(bone, "transform", "normal");
            static constexpr struct {
                const char* name;
                SkTransformMode mode;
            } kModes[] = {{"normal", SkTransformMode::Normal},
                          {"onlyTranslation", SkTransformMode::OnlyTranslation},
                          {"noRotationOrReflection", SkTransformMode::NoRotationOrReflection},
                          {"noScale", SkTransformMode::NoScale},
                          {"noScaleOrReflection", SkTransformMode::NoScaleOrReflection}};
            bool known = false;
            for (const auto& row : kModes) {
                if (std::strcmp(row.name, mode) == 0) {
                    boneData->transformMode = row.mode;
                    known = true;
                }
            }
            // An unknown word stops the read instead of leaving the bone on the normal mode, where
            // it would be posed wrongly without any sign.
            if (!known) return Fail("Unknown transform mode of bone %s: %s", name, mode);
        }
        return true;
    }

    // Slots keep their file order, which also gives their index: skins store attachments under it,
    // and draw-order keys shift slots relative to it.
    bool ReadSlots(json_object* root) {
        json_object* slots = Array(root, "slots");
        for (size_t i = 0; i < Length(slots); ++i) {
            json_object* slot = At(slots, i);
            const char* name = String(slot, "name", nullptr);
            if (name == nullptr) return Fail("A slot has no name");
            const char* boneName = String(slot, "bone", "");
            SkBoneData* bone = SkSkeletonData_FindBone(data_, boneName);
            if (bone == nullptr) return Fail("Slot bone not found: %s", boneName);
            SkSlotData* slotData = SkNew<SkSlotData>();
            data_->slots.push_back(slotData);
            slotData->index = static_cast<int32_t>(i);
            slotData->name = name;
            slotData->boneData = bone;
            if (const char* color = String(slot, "color", nullptr)) {
                if (!ParseColor(color, &slotData->color)) return Fail("Bad colour of slot %s: %s", name, color);
            }
            if (const char* dark = String(slot, "dark", nullptr)) {
                if (!ParseColor(dark, &slotData->darkColor)) return Fail("Bad dark colour of slot %s: %s", name, dark);
                // The dark colour has no alpha of its own, so it is fixed at 1 even when the text
                // carries eight digits.
                slotData->darkColor.a = 1;
                slotData->hasDarkColor = true;
            }
            // Only the name is kept, because the skins holding the attachment are read later; for
            // the same reason the name is not checked here.
            slotData->attachmentName = String(slot, "attachment", "");
            const char* blend = String(slot, "blend", "normal");
            static constexpr const char* kBlends[] = {"normal", "additive", "multiply", "screen"};
            bool known = false;
            // The position in kBlends is cast straight to SkBlendMode, so the table must keep the
            // order of the enum: "multiply" stands at 2, which is Multiply.
            for (int mode = 0; mode < 4; ++mode) {
                if (std::strcmp(kBlends[mode], blend) == 0) {
                    slotData->blendMode = static_cast<SkBlendMode>(mode);
                    known = true;
                }
            }
            if (!known) return Fail("Unknown blend mode of slot %s: %s", name, blend);
        }
        return true;
    }

    // Appends the bones named in a constraint to its list, in file order. A missing list gives no
    // bones and no error; a constraint that needs some must check afterwards, as ReadIk does.
    bool ReadBoneList(json_object* constraint, const char* what, const char* name, SkVector<SkBoneData*>* out) {
        json_object* bones = Array(constraint, "bones");
        for (size_t i = 0; i < Length(bones); ++i) {
            json_object* entry = At(bones, i);
            // An entry that is not a string is looked up under the empty name, so it ends in the
            // ordinary "bone not found" report.
            const char* boneName = json_object_is_type(entry, json_type_string) ? json_object_get_string(entry) : "";
            SkBoneData* bone = SkSkeletonData_FindBone(data_, boneName);
            if (bone == nullptr) return Fail("%s constraint %s: bone not found: %s", what, name, boneName);
            out->push_back(bone);
        }
        return true;
    }

    // A constraint's name, order and bones, added to the list; null when a bone is unknown.
    template <typename T>
    T* NewConstraint(json_object* item, SkVector<T*>& list, const char* what) {
        T* constraint = SkNew<T>();
        // The constraint joins the list before its bones are read: when one is unknown, the caller
        // gets null, but the constraint is already owned by the data and is freed with it.
        list.push_back(constraint);
        constraint->name = String(item, "name", "");
        constraint->order = Int(item, "order", 0);
        constraint->skinRequired = Bool(item, "skin", false);
        return ReadBoneList(item, what, constraint->name.c_str(), &constraint->bones) ? constraint : nullptr;
    }

    // Reads the IK constraints. Their position in the list, not their order value, is what IK
    // timelines store as target.
    bool ReadIk(json_object* root) {
        json_object* list = Array(root, "ik");
        for (size_t i = 0; i < Length(list); ++i) {
            json_object* ik = At(list, i);
            SkIkConstraintData* constraint = NewConstraint(ik, data_->ikConstraints, "IK");
            if (constraint == nullptr) return false;
            const char* name = constraint->name.c_str();
            if (constraint->bones.empty() || constraint->bones.size() > 2) return Fail("IK constraint %s needs one or two bones", name);
            // The two-bone case is a parent and its direct child, in that order; a grandchild or a
            // reversed pair is refused here, so code using the constraint can rely on the
            // relation.
            if (constraint->bones.size() == 2 && constraint->bones[1]->parent != constraint->bones[0]) {
                return Fail("IK constraint %s: the second bone is not the first one's child", name);
            }
            const char* target = String(ik, "target", "");
            constraint->target = SkSkeletonData_FindBone(data_, target);
            if (constraint->target == nullptr) return Fail("IK constraint %s: target bone not found: %s", name, target);
            constraint->mix = Float(ik, "mix", 1);
            constraint->softness = Float(ik, "softness", 0);
            // The export holds a boolean, while the constraint holds a sign: true or missing gives
            // 1, false gives -1. ReadConstraintTimelines turns its keys into the same sign.
            constraint->bendDirection = Bool(ik, "bendPositive", true) ? 1 : -1;
            constraint->compress = Bool(ik, "compress", false);
            constraint->stretch = Bool(ik, "stretch", false);
            constraint->uniform = Bool(ik, "uniform", false);
        }
        return true;
    }

    // Reads the transform constraints. Offsets default to 0 and mixes to 1, so one that names only
    // its bones and target follows the target fully with no offset.
    bool ReadTransforms(json_object* root) {
        json_object* list = Array(root, "transform");
        for (size_t i = 0; i < Length(list); ++i) {
            json_object* item = At(list, i);
            SkTransformConstraintData* constraint = NewConstraint(item, data_->transformConstraints, "Transform");
            if (constraint == nullptr) return false;
            const char* name = constraint->name.c_str();
            const char* target = String(item, "target", "");
            constraint->target = SkSkeletonData_FindBone(data_, target);
            if (constraint->target == nullptr) return Fail("Transform constraint %s: target bone not found: %s", name, target);
            constraint->local = Bool(item, "local", false);
            constraint->relative = Bool(item, "relative", false);
            constraint->offsetRotation = Float(item, "rotation", 0);
            constraint->offsetX = Float(item, "x", 0);
            constraint->offsetY = Float(item, "y", 0);
            constraint->offsetScaleX = Float(item, "scaleX", 0);
            constraint->offsetScaleY = Float(item, "scaleY", 0);
            constraint->offsetShearY = Float(item, "shearY", 0);
            constraint->rotateMix = Float(item, "rotateMix", 1);
            constraint->translateMix = Float(item, "translateMix", 1);
            constraint->scaleMix = Float(item, "scaleMix", 1);
            constraint->shearMix = Float(item, "shearMix", 1);
        }
        return true;
    }

    // Reads the path constraints. Their target is a slot and not a bone, so the slots must be read
    // already; whether that slot ever shows a path attachment is not checked here.
    bool ReadPaths(json_object* root) {
        json_object* list = Array(root, "path");
        for (size_t i = 0; i < Length(list); ++i) {
            json_object* item = At(list, i);
            SkPathConstraintData* constraint = NewConstraint(item, data_->pathConstraints, "Path");
            if (constraint == nullptr) return false;
            const char* name = constraint->name.c_str();
            const char* target = String(item, "target", "");
            constraint->target = SkSkeletonData_FindSlot(data_, target);
            if (constraint->target == nullptr) return Fail("Path constraint %s: target slot not found: %s", name, target);
            const char* position = String(item, "positionMode", "percent");
            const char* spacing = String(item, "spacingMode", "length");
            const char* rotate = String(item, "rotateMode", "tangent");
            // Only words other than the default assign a mode, since the constraint is made with
            // Percent, Length and Tangent already set. The default word is still compared, so that
            // a misspelt mode is reported and not taken for the default.
            if (std::strcmp(position, "fixed") == 0) constraint->positionMode = SkPositionMode::Fixed;
            else if (std::strcmp(position, "percent") != 0) return Fail("Path constraint %s: unknown position mode %s", name, position);
            if (std::strcmp(spacing, "fixed") == 0) constraint->spacingMode = SkSpacingMode::Fixed;
            else if (std::strcmp(spacing, "percent") == 0) constraint->spacingMode = SkSpacingMode::Percent;
            else if (std::strcmp(spacing, "length") != 0) return Fail("Path constraint %s: unknown spacing mode %s", name, spacing);
            if (std::strcmp(rotate, "chain") == 0) constraint->rotateMode = SkRotateMode::Chain;
            else if (std::strcmp(rotate, "chainScale") == 0) constraint->rotateMode = SkRotateMode::ChainScale;
            else if (std::strcmp(rotate, "tangent") != 0) return Fail("Path constraint %s: unknown rotate mode %s", name, rotate);
            constraint->offsetRotation = Float(item, "rotation", 0);
            constraint->position = Float(item, "position", 0);
            constraint->spacing = Float(item, "spacing", 0);
            constraint->rotateMix = Float(item, "rotateMix", 1);
            constraint->translateMix = Float(item, "translateMix", 1);
        }
        return true;
    }

    // Accepts two layouts: a list of skin objects, which may also name the bones and constraints
    // they switch on, and an object that maps each skin name directly to its slots. A file without
    // skins is valid.
    bool ReadSkins(json_object* root) {
        json_object* skins = Member(root, "skins");
        if (skins == nullptr) return true;
        if (json_object_is_type(skins, json_type_array)) {
            for (size_t i = 0; i < Length(skins); ++i) {
                json_object* skin = At(skins, i);
                const char* name = String(skin, "name", nullptr);
                if (name == nullptr) return Fail("A skin has no name");
                // ReadSkin appends its skin to the data, so back() is the skin just read. The
                // requirements must therefore follow at once, before another skin is added.
                if (!ReadSkin(name, Object(skin, "attachments")) || !ReadSkinRequirements(skin, data_->skins.back()))
                    return false;
            }
            return true;
        }
        if (!json_object_is_type(skins, json_type_object)) return Fail("The skins are neither a list nor an object");
        // In this layout the value is the slot map itself, with no place for lists of bones or
        // constraints.
        json_object_object_foreach(skins, name, attachments) {
            if (!json_object_is_type(attachments, json_type_object)) return Fail("Skin %s is not an object", name);
            if (!ReadSkin(name, attachments)) return false;
        }
        return true;
    }

    // A skin of the listed form names the bones and constraints it switches on, each by name.
    template <typename T, typename Find>
    bool ReadSkinList(json_object* skin, const char* key, const SkSkin* owner, const char* what, Find find,
                      SkVector<T*>* out) {
        // A missing list is fine and leaves the skin's list empty, but a value of another type is
        // an error here, unlike in Array, which would pass it over.
        json_object* names = Member(skin, key);
        if (names == nullptr) return true;
        if (!json_object_is_type(names, json_type_array)) return Fail("Skin %s: its %s list is not a list", owner->name.c_str(), key);
        for (size_t i = 0; i < Length(names); ++i) {
            json_object* entry = At(names, i);
            const char* name = json_object_is_type(entry, json_type_string) ? json_object_get_string(entry) : "";
            T* found = find(name);
            if (found == nullptr) return Fail("Skin %s: %s not found: %s", owner->name.c_str(), what, name);
            // A name listed twice is added once, so the skin's list holds each bone or constraint
            // at most one time.
            if (std::find(out->begin(), out->end(), found) == out->end()) out->push_back(found);
        }
        return true;
    }

    // The first constraint of that name, or null. ReadSkinList never passes a null name, so none
    // is checked for.
    template <typename T>
    static T* FindConstraint(const SkVector<T*>& list, const char* name) {
        for (T* each : list)
            if (each->name == name) return each;
        return nullptr;
    }

    // Fills the skin's four lists, one call per kind. Each lambda searches the list that the
    // earlier sections filled, and an unknown name fails the whole read.
    bool ReadSkinRequirements(json_object* map, SkSkin* skin) {
        return ReadSkinList(map, "bones", skin, "bone", [this](const char* name) { return SkSkeletonData_FindBone(data_, name); },
                            &skin->bones) &&
               ReadSkinList(map, "ik", skin, "IK constraint",
                            [this](const char* name) { return FindConstraint(data_->ikConstraints, name); },
                            &skin->ikConstraints) &&
               ReadSkinList(map, "transform", skin, "transform constraint",
                            [this](const char* name) { return FindConstraint(data_->transformConstraints, name); },
                            &skin->transformConstraints) &&
               ReadSkinList(map, "path", skin, "path constraint",
                            [this](const char* name) { return FindConstraint(data_->pathConstraints, name); },
                            &skin->pathConstraints);
    }

    // Creates one skin and reads its attachments. Null slots give an empty skin, as for a listed
    // skin that only switches on bones or constraints.
    bool ReadSkin(const char* name, json_object* slots) {
        SkSkin* skin = SkNew<SkSkin>();
        data_->skins.push_back(skin);
        skin->name = name;
        // One list per slot from the start, even where the skin has nothing for the slot, so a
        // slot index from this data always falls inside the table.
        skin->slots.resize(data_->slots.size());
        // The skin is recognised by this name alone. Without one so named, defaultSkin stays null,
        // and a linked mesh that names no skin cannot be resolved.
        if (std::strcmp(name, "default") == 0) data_->defaultSkin = skin;
        if (slots == nullptr) return true;
        json_object_object_foreach(slots, slotName, attachments) {
            SkSlotData* slot = SkSkeletonData_FindSlot(data_, slotName);
            if (slot == nullptr) return Fail("Skin %s: slot not found: %s", name, slotName);
            if (!json_object_is_type(attachments, json_type_object)) return Fail("Skin %s: slot %s is not an object", name, slotName);
            json_object_object_foreach(attachments, entryName, map) {
                if (!json_object_is_type(map, json_type_object)) return Fail("Attachment %s is not an object", entryName);
                SkAttachment* attachment = nullptr;
                // Until SkSkin_SetAttachment takes it, the attachment belongs to nobody but this
                // loop. ReadAttachment hands it out even when it fails halfway, so it has to be
                // freed here, as disposing of the data would not reach it.
                if (!ReadAttachment(map, skin, slot->index, entryName, &attachment)) {
                    // A linked mesh waiting for its parent is freed with the rest below.
                    if (!linked_.empty() && linked_.back().mesh == attachment) linked_.pop_back();
                    SkDelete(attachment);
                    return false;
                }
                // Stored under the key of the map and not under the attachment's own name, which
                // the export may set differently. Lookups through the skin use the key.
                SkSkin_SetAttachment(skin, slot->index, entryName, attachment);
            }
        }
        return true;
    }

    // Reads vertices in either of two forms and tells them apart by count alone. verticesLength is
    // two floats per vertex; a list of exactly that length is plain x, y pairs. A weighted vertex
    // takes at least five numbers (count, bone, x, y, weight), so four vertices give 8 numbers
    // when plain and 20 or more when weighted, and the two cannot be confused.
    bool ReadVertices(json_object* map, SkVertexAttachment* attachment, size_t verticesLength) {
        json_object* vertices = Array(map, "vertices");
        const size_t count = Length(vertices);
        attachment->worldVerticesLength = static_cast<int32_t>(verticesLength);
        if (count == verticesLength) {
            attachment->vertices.resize(count);
            for (size_t i = 0; i < count; ++i) attachment->vertices[i] = static_cast<float>(json_object_get_double(At(vertices, i)));
            return true;
        }
        // Weighted: per vertex a bone count, then bone index, x, y, weight for each.
        const size_t boneCount = data_->bones.size();
        size_t i = 0;
        // Splits the flat list in two. The numbers 2, 0, 5, 6, 0.25, 3, 1, 2, 0.75 describe one
        // vertex with two bones: bones receives 2, 0, 3 and vertices receives 5, 6, 0.25, 1, 2,
        // 0.75.
        for (size_t vertex = 0; vertex < verticesLength / 2; ++vertex) {
            if (i >= count) return Fail("Attachment %s: too few weighted vertices", attachment->name.c_str());
            const int32_t n = json_object_get_int(At(vertices, i++));
            // Checked before any of the vertex's numbers are read: n = 2 needs eight more after
            // the count. The test for n < 1 comes first, so the conversion to size_t never sees a
            // negative value.
            if (n < 1 || n > 64 || i + static_cast<size_t>(n) * 4 > count) {
                return Fail("Attachment %s: bad weighted vertices", attachment->name.c_str());
            }
            attachment->bones.push_back(n);
            for (int32_t k = 0; k < n; ++k) {
                const int32_t bone = json_object_get_int(At(vertices, i));
                // The index is stored as it is and used later to pick a bone, so one outside the
                // list is refused now.
                if (bone < 0 || static_cast<size_t>(bone) >= boneCount) {
                    return Fail("Attachment %s: a weighted vertex names bone %d, which does not exist", attachment->name.c_str(), bone);
                }
                attachment->bones.push_back(bone);
                for (int j = 1; j <= 3; ++j) attachment->vertices.push_back(static_cast<float>(json_object_get_double(At(vertices, i + j))));
                i += 4;
            }
        }
        // Numbers left over mean that the list and the vertex count disagree, so the split above
        // cannot be relied on.
        if (i != count) return Fail("Attachment %s: vertices do not match its vertex count", attachment->name.c_str());
        return true;
    }

    // Null has two causes, no atlas or no such region. Callers tell them apart by testing
    // json_->atlas, so that a skeleton can be read without images while a region missing from a
    // given atlas is an error.
    SkAtlasRegion* FindRegion(const char* path) {
        if (json_->atlas == nullptr) return nullptr;
        return SkAtlas_FindRegion(json_->atlas, path);
    }

    // Without a "color" key the attachment keeps the colour it was made with.
    bool ReadColor(json_object* map, SkColor* color, const char* name) {
        if (const char* text = String(map, "color", nullptr)) {
            if (!ParseColor(text, color)) return Fail("Attachment %s: bad colour %s", name, text);
        }
        return true;
    }

    // Makes one attachment by its type. In each branch *out is set right after the object is made
    // and before anything can fail, so the caller can free a half-read attachment.
    bool ReadAttachment(json_object* map, SkSkin* skin, int32_t slotIndex, const char* entryName, SkAttachment** out) {
        // The defaults build on each other: the name falls back to the key in the skin and the
        // path falls back to the name. An entry "arm" with only "name": "arm2" therefore looks for
        // the region "arm2".
        const char* name = String(map, "name", entryName);
        const char* path = String(map, "path", name);
        const char* type = String(map, "type", "region");
        if (std::strcmp(type, "region") == 0) {
            SkRegionAttachment* region = SkNew<SkRegionAttachment>();
            *out = region;
            region->name = name;
            region->path = path;
            region->x = Float(map, "x", 0);
            region->y = Float(map, "y", 0);
            region->scaleX = Float(map, "scaleX", 1);
            region->scaleY = Float(map, "scaleY", 1);
            region->rotation = Float(map, "rotation", 0);
            region->width = Float(map, "width", 32);
            region->height = Float(map, "height", 32);
            if (!ReadColor(map, &region->color, name)) return false;
            SkAtlasRegion* atlasRegion = FindRegion(path);
            if (json_->atlas != nullptr && atlasRegion == nullptr) {
                return Fail("Region not found in atlas: %s (region attachment: %s)", path, name);
            }
            SkRegionAttachment_SetRegion(region, atlasRegion);
            // Comes last because it works on the finished attachment: position, scale, rotation,
            // size and region are all set by now.
            SkRegionAttachment_UpdateOffset(region);
            return true;
        }
        // Five type words share one branch. What the mesh really is follows from its contents: a
        // "parent" key makes it linked, and ReadVertices finds out by count whether it is
        // weighted.
        if (std::strcmp(type, "mesh") == 0 || std::strcmp(type, "linkedmesh") == 0 || std::strcmp(type, "skinnedmesh") == 0 ||
            std::strcmp(type, "weightedmesh") == 0 || std::strcmp(type, "weightedlinkedmesh") == 0) {
            SkMeshAttachment* mesh = SkNew<SkMeshAttachment>();
            *out = mesh;
            mesh->name = name;
            mesh->path = path;
            mesh->width = Float(map, "width", 32);
            mesh->height = Float(map, "height", 32);
            if (!ReadColor(map, &mesh->color, name)) return false;
            // The mesh keeps the pointer the atlas returned, so the atlas must live as long as the
            // skeleton data that was read with it.
            mesh->region = FindRegion(path);
            if (json_->atlas != nullptr && mesh->region == nullptr) {
                return Fail("Region not found in atlas: %s (mesh attachment: %s)", path, name);
            }
            // A linked mesh stops here with its own name, path, size, colour and region. Its
            // geometry is still empty until ResolveLinkedMeshes copies it from the parent.
            if (const char* parent = String(map, "parent", nullptr)) {
                const bool inherit = Bool(map, "deform", true);
                linked_.push_back(LinkedMesh{mesh, SkString(String(map, "skin", "")), slotIndex, SkString(parent), inherit});
                return true;
            }
            json_object* uvs = Array(map, "uvs");
            const size_t uvCount = Length(uvs);
            // UVs come in pairs, one per vertex, and uvCount then serves as the expected vertex
            // length. An odd count would leave half a vertex.
            if (uvCount % 2 != 0) return Fail("Mesh %s: odd UV count", name);
            for (size_t i = 0; i < uvCount; ++i) mesh->regionUVs.push_back(static_cast<float>(json_object_get_double(At(uvs, i))));
            if (!ReadVertices(map, mesh, uvCount)) return false;
            json_object* triangles = Array(map, "triangles");
            if (Length(triangles) % 3 != 0) return Fail("Mesh %s: triangle list not in threes", name);
            for (size_t i = 0; i < Length(triangles); ++i) {
                const int32_t index = json_object_get_int(At(triangles, i));
                // Each index must name an existing vertex, since drawing reads vertices by it, and
                // must fit the uint16_t it is stored in. With 8 UV numbers there are 4 vertices,
                // so 0 to 3 pass.
                if (index < 0 || static_cast<size_t>(index) >= uvCount / 2 || index > 65535) {
                    return Fail("Mesh %s: triangle index %d out of range", name, index);
                }
                mesh->triangles.push_back(static_cast<uint16_t>(index));
            }
            json_object* edges = Array(map, "edges");
            for (size_t i = 0; i < Length(edges); ++i) mesh->edges.push_back(json_object_get_int(At(edges, i)));
            // The export counts hull vertices, while hullLength counts floats: a hull of 4 becomes
            // 8. The clamp to the vertex count keeps it within the vertex data and keeps a
            // negative value out.
            mesh->hullLength = std::clamp(Int(map, "hull", 0), 0, static_cast<int32_t>(uvCount / 2)) * 2;
            SkMeshAttachment_UpdateUVs(mesh);
            return true;
        }
        // The types without UVs state their vertex count directly. The upper limit of 1,048,576
        // keeps the doubled count small and stops a huge number in the file from driving the
        // vertex loop.
        const int32_t vertexCount = Int(map, "vertexCount", 0);
        if (vertexCount < 0 || vertexCount > 1 << 20) return Fail("Attachment %s: bad vertex count", name);
        if (std::strcmp(type, "boundingbox") == 0) {
            SkBoundingBoxAttachment* box = SkNew<SkBoundingBoxAttachment>();
            *out = box;
            box->name = name;
            if (!ReadColor(map, &box->color, name)) return false;
            return ReadVertices(map, box, static_cast<size_t>(vertexCount) * 2);
        }
        if (std::strcmp(type, "clipping") == 0) {
            SkClippingAttachment* clip = SkNew<SkClippingAttachment>();
            *out = clip;
            clip->name = name;
            // The end slot is optional, but one that is named must exist. It can be looked up here
            // because all slots are read before the skins.
            if (const char* end = String(map, "end", nullptr)) {
                clip->endSlot = SkSkeletonData_FindSlot(data_, end);
                if (clip->endSlot == nullptr) return Fail("Clipping %s: end slot not found: %s", name, end);
            }
            return ReadVertices(map, clip, static_cast<size_t>(vertexCount) * 2);
        }
        if (std::strcmp(type, "path") == 0) {
            SkPathAttachment* pathAttachment = SkNew<SkPathAttachment>();
            *out = pathAttachment;
            pathAttachment->name = name;
            pathAttachment->closed = Bool(map, "closed", false);
            pathAttachment->constantSpeed = Bool(map, "constantSpeed", true);
            json_object* lengths = Array(map, "lengths");
            for (size_t i = 0; i < Length(lengths); ++i) {
                pathAttachment->lengths.push_back(static_cast<float>(json_object_get_double(At(lengths, i))));
            }
            // Path vertices come in groups of three, so a count of 6 or 9 passes and 7 is refused
            // before any vertex is read.
            if (vertexCount % 3 != 0) return Fail("Path %s: vertex count not in threes", name);
            return ReadVertices(map, pathAttachment, static_cast<size_t>(vertexCount) * 2);
        }
        if (std::strcmp(type, "point") == 0) {
            SkPointAttachment* point = SkNew<SkPointAttachment>();
            *out = point;
            point->name = name;
            point->x = Float(map, "x", 0);
            point->y = Float(map, "y", 0);
            point->rotation = Float(map, "rotation", 0);
            return true;
        }
        (void)skin;
        return Fail("Attachment %s: unknown type %s", name, type);
    }

    // Gives each waiting mesh the geometry of its parent. It runs once, after all skins, so the
    // parent may stand in a skin that comes later in the file than the linked mesh.
    bool ResolveLinkedMeshes() {
        for (const LinkedMesh& link : linked_) {
            // An empty skin name means the default skin and not the skin the linked mesh itself is
            // in.
            const SkSkin* skin = link.skin.empty() ? data_->defaultSkin : SkSkeletonData_FindSkin(data_, link.skin.c_str());
            if (skin == nullptr) return Fail("Linked mesh %s: skin not found: %s", link.mesh->name.c_str(), link.skin.c_str());
            SkAttachment* parent = SkSkin_GetAttachment(skin, link.slotIndex, link.parent.c_str());
            // The parent is searched under the same slot index as the linked mesh, and in the
            // named skin only. The type test makes the cast below valid, and a mesh naming itself
            // is refused because it has no geometry to give.
            if (parent == nullptr || parent->type != SkAttachmentType::Mesh || parent == link.mesh) {
                return Fail("Linked mesh %s: parent mesh not found: %s", link.mesh->name.c_str(), link.parent.c_str());
            }
            const auto* source = static_cast<const SkMeshAttachment*>(parent);
            SkMeshAttachment* mesh = link.mesh;
            mesh->parentMesh = const_cast<SkMeshAttachment*>(source);
            // The geometry is copied, not shared, so each mesh has its own arrays. Size, colour
            // and region stay those of the linked mesh, which is how one shape can show another
            // image.
            mesh->bones = source->bones;
            mesh->vertices = source->vertices;
            mesh->worldVerticesLength = source->worldVerticesLength;
            mesh->regionUVs = source->regionUVs;
            mesh->triangles = source->triangles;
            mesh->edges = source->edges;
            mesh->hullLength = source->hullLength;
            // Taking the parent's deformAttachment, rather than the parent itself, lets a mesh
            // linked to a linked mesh name the same source. With "deform": false the mesh keeps
            // the one it was made with.
            if (link.inheritDeform) mesh->deformAttachment = source->deformAttachment;
            // ReadAttachment returned before its own call for linked meshes, and regionUVs is
            // filled only now, so the UVs have to be made here.
            SkMeshAttachment_UpdateUVs(mesh);
        }
        return true;
    }

    // Reads the events with their default values. They must be in the data before the animations,
    // because an event key looks its event up by name and takes missing values from it.
    bool ReadEvents(json_object* root) {
        json_object* events = Object(root, "events");
        if (events == nullptr) return true;
        json_object_object_foreach(events, name, map) {
            SkEventData* event = SkNew<SkEventData>();
            data_->events.push_back(event);
            event->name = name;
            event->intValue = Int(map, "int", 0);
            event->floatValue = Float(map, "float", 0);
            event->stringValue = String(map, "string", "");
            event->audioPath = String(map, "audio", "");
            event->volume = Float(map, "volume", 1);
            event->balance = Float(map, "balance", 0);
        }
        return true;
    }

    // Reads how a key eases toward the next. Without a "curve" the caller's default SkCurve stays;
    // otherwise it is the word "stepped" or a Bezier curve with two control points.
    bool ReadCurve(json_object* key, SkCurve* curve) {
        json_object* value = Member(key, "curve");
        if (value == nullptr) return true;
        if (json_object_is_type(value, json_type_string)) {
            if (std::strcmp(json_object_get_string(value), "stepped") != 0) return Fail("Unknown curve: %s", json_object_get_string(value));
            curve->type = SkCurveType::Stepped;
            return true;
        }
        // Here the four numbers are spread over the key as "curve", "c2", "c3" and "c4"; a missing
        // one takes 0, 1 and 1 in that order. "curve": 0.25 alone thus gives the points (0.25, 0)
        // and (1, 1).
        if (IsNumber(value)) {
            curve->type = SkCurveType::Bezier;
            curve->cx1 = static_cast<float>(json_object_get_double(value));
            curve->cy1 = Float(key, "c2", 0);
            curve->cx2 = Float(key, "c3", 1);
            curve->cy2 = Float(key, "c4", 1);
        } else if (json_object_is_type(value, json_type_array) && Length(value) == 4) {
            curve->type = SkCurveType::Bezier;
            curve->cx1 = static_cast<float>(json_object_get_double(At(value, 0)));
            curve->cy1 = static_cast<float>(json_object_get_double(At(value, 1)));
            curve->cx2 = static_cast<float>(json_object_get_double(At(value, 2)));
            curve->cy2 = static_cast<float>(json_object_get_double(At(value, 3)));
        } else {
            return Fail("A curve is neither \"stepped\", a number nor four numbers");
        }
        // The numbers read directly from the tree bypass Float and its check, so all four are
        // tested here. It must come before the clamp, which would let NaN through.
        if (!std::isfinite(curve->cx1) || !std::isfinite(curve->cy1) || !std::isfinite(curve->cx2) || !std::isfinite(curve->cy2)) {
            return Fail("A curve has a value that is not a number");
        }
        // With both x values between 0 and 1 the curve never runs backward in time, so each moment
        // has one value. The y values stay free, so a curve may overshoot its keys.
        curve->cx1 = std::clamp(curve->cx1, 0.0f, 1.0f);
        curve->cx2 = std::clamp(curve->cx2, 0.0f, 1.0f);
        return true;
    }

    // A timeline's times and curves from its keys; the values are read by the caller.
    SkTimeline* NewTimeline(SkAnimation* animation, SkTimelineType type, int32_t target, int32_t valuesPerFrame) {
        SkTimeline* timeline = SkNew<SkTimeline>();
        // The timeline joins the animation before its keys are read, so a key that fails leaves
        // nothing unowned. target is an index into the bones, slots or constraints, depending on
        // the type.
        animation->timelines.push_back(timeline);
        timeline->type = type;
        timeline->target = target;
        timeline->valuesPerFrame = valuesPerFrame;
        return timeline;
    }

    // Appends one key to the timeline and raises duration to its time. Each call that succeeds
    // adds one time, one curve and valuesPerFrame values, which keeps the arrays in step; with two
    // values per key, the values of key 3 start at 6. Callers with other contents pass null values
    // and store those contents themselves.
    bool AddKey(SkTimeline* timeline, json_object* key, const float* values, bool curve, float* duration) {
        if (!json_object_is_type(key, json_type_object)) return Fail("A key is not an object");
        const float time = Float(key, "time", 0);
        // Times may repeat but not go back, so a search over them can rely on their order. Two
        // keys at one time are allowed and give a sudden jump.
        if (time < 0 || (!timeline->times.empty() && time < timeline->times.back())) return Fail("Key times out of order");
        timeline->times.push_back(time);
        for (int32_t k = 0; k < timeline->valuesPerFrame && values != nullptr; ++k) timeline->values.push_back(values[k]);
        // Kinds that cannot be blended pass curve = false. They still get a default curve, so that
        // curves has as many entries as times.
        SkCurve keyCurve;
        if (curve && !ReadCurve(key, &keyCurve)) return false;
        timeline->curves.push_back(keyCurve);
        *duration = std::max(*duration, time);
        return true;
    }

    // Reads the keys of each bone, grouped by kind. A missing x or y takes the neutral value of
    // its kind: 1 for scale and 0 for translate and shear.
    bool ReadBoneTimelines(SkAnimation* animation, json_object* bones, float* duration) {
        json_object_object_foreach(bones, boneName, timelines) {
            SkBoneData* bone = SkSkeletonData_FindBone(data_, boneName);
            if (bone == nullptr) return Fail("Animation %s: bone not found: %s", animation->name.c_str(), boneName);
            if (!json_object_is_type(timelines, json_type_object)) return Fail("Animation %s: bone %s is not an object", animation->name.c_str(), boneName);
            json_object_object_foreach(timelines, kind, keys) {
                if (!json_object_is_type(keys, json_type_array)) return Fail("Animation %s: keys are not a list", animation->name.c_str());
                SkTimelineType type;
                float fallback = 0;
                if (std::strcmp(kind, "rotate") == 0) type = SkTimelineType::Rotate;
                else if (std::strcmp(kind, "translate") == 0) type = SkTimelineType::Translate;
                else if (std::strcmp(kind, "scale") == 0) type = SkTimelineType::Scale, fallback = 1;
                else if (std::strcmp(kind, "shear") == 0) type = SkTimelineType::Shear;
                else return Fail("Animation %s: unknown bone timeline %s", animation->name.c_str(), kind);
                // Rotation has one value per key and the other kinds have two. For rotation
                // values[1] stays unset, which is fine because AddKey copies only valuesPerFrame
                // of them.
                const bool rotate = type == SkTimelineType::Rotate;
                SkTimeline* timeline = NewTimeline(animation, type, bone->index, rotate ? 1 : 2);
                for (size_t i = 0; i < Length(keys); ++i) {
                    json_object* key = At(keys, i);
                    float values[2];
                    if (rotate) {
                        // The angle may stand under "angle" or "value"; "angle" wins when both are
                        // there, and 0 is used when neither is.
                        values[0] = Float(key, "angle", Float(key, "value", 0));
                    } else {
                        values[0] = Float(key, "x", fallback);
                        values[1] = Float(key, "y", fallback);
                    }
                    if (!AddKey(timeline, key, values, true, duration)) return false;
                }
            }
        }
        return true;
    }

    // Reads the keys of each slot: attachment changes, colours, and light and dark colour pairs.
    // An unknown kind fails the read.
    bool ReadSlotTimelines(SkAnimation* animation, json_object* slots, float* duration) {
        json_object_object_foreach(slots, slotName, timelines) {
            SkSlotData* slot = SkSkeletonData_FindSlot(data_, slotName);
            if (slot == nullptr) return Fail("Animation %s: slot not found: %s", animation->name.c_str(), slotName);
            if (!json_object_is_type(timelines, json_type_object)) return Fail("Animation %s: slot %s is not an object", animation->name.c_str(), slotName);
            json_object_object_foreach(timelines, kind, keys) {
                if (!json_object_is_type(keys, json_type_array)) return Fail("Animation %s: keys are not a list", animation->name.c_str());
                if (std::strcmp(kind, "attachment") == 0) {
                    SkTimeline* timeline = NewTimeline(animation, SkTimelineType::Attachment, slot->index, 0);
                    for (size_t i = 0; i < Length(keys); ++i) {
                        json_object* key = At(keys, i);
                        if (!AddKey(timeline, key, nullptr, false, duration)) return false;
                        const char* name = String(key, "name", nullptr);
                        // names and hasName grow together, one entry per key. The flag keeps a key
                        // without a name, which shows no attachment, apart from one whose name is
                        // an empty text.
                        timeline->names.push_back(SkString(name != nullptr ? name : ""));
                        timeline->hasName.push_back(name != nullptr ? 1 : 0);
                    }
                } else if (std::strcmp(kind, "color") == 0) {
                    SkTimeline* timeline = NewTimeline(animation, SkTimelineType::Color, slot->index, 4);
                    for (size_t i = 0; i < Length(keys); ++i) {
                        json_object* key = At(keys, i);
                        SkColor color;
                        // A key without a colour means opaque white, but a colour that cannot be
                        // parsed is an error and does not fall back to white.
                        if (!ParseColor(String(key, "color", "ffffffff"), &color)) return Fail("Animation %s: bad key colour", animation->name.c_str());
                        const float values[4] = {color.r, color.g, color.b, color.a};
                        if (!AddKey(timeline, key, values, true, duration)) return false;
                    }
                } else if (std::strcmp(kind, "twoColor") == 0) {
                    SkTimeline* timeline = NewTimeline(animation, SkTimelineType::TwoColor, slot->index, 7);
                    for (size_t i = 0; i < Length(keys); ++i) {
                        json_object* key = At(keys, i);
                        SkColor light, dark;
                        if (!ParseColor(String(key, "light", "ffffffff"), &light) || !ParseColor(String(key, "dark", "000000"), &dark)) {
                            return Fail("Animation %s: bad key colour", animation->name.c_str());
                        }
                        // Seven values, because the dark colour takes no part in alpha: 0 to 3 are
                        // the light colour with alpha, 4 to 6 the dark one.
                        const float values[7] = {light.r, light.g, light.b, light.a, dark.r, dark.g, dark.b};
                        if (!AddKey(timeline, key, values, true, duration)) return false;
                    }
                } else {
                    return Fail("Animation %s: unknown slot timeline %s", animation->name.c_str(), kind);
                }
            }
        }
        return true;
    }

    template <typename Find>
    bool ReadConstraintTimelines(SkAnimation* animation, json_object* map, const char* what, SkTimelineType type,
                                 int32_t valuesPerFrame, Find find, float* duration) {
        // Handles IK and transform constraints, which both map a constraint name straight to a
        // list of keys. find turns the name into the index stored as the timeline's target, or -1
        // when there is none.
        json_object_object_foreach(map, name, keys) {
            const int32_t index = find(name);
            if (index < 0) return Fail("Animation %s: %s constraint not found: %s", animation->name.c_str(), what, name);
            if (!json_object_is_type(keys, json_type_array)) return Fail("Animation %s: keys are not a list", animation->name.c_str());
            SkTimeline* timeline = NewTimeline(animation, type, index, valuesPerFrame);
            for (size_t i = 0; i < Length(keys); ++i) {
                json_object* key = At(keys, i);
                // Room for the larger of the two kinds: IK fills all five, transform fills four,
                // and valuesPerFrame from the caller must match, since AddKey copies that many.
                float values[5];
                if (type == SkTimelineType::IkConstraint) {
                    values[0] = Float(key, "mix", 1);
                    values[1] = Float(key, "softness", 0);
                    // Flags are stored as floats so that they fit the common value array: the bend
                    // direction as 1 or -1, compress and stretch as 1 or 0.
                    values[2] = Bool(key, "bendPositive", true) ? 1.0f : -1.0f;
                    values[3] = Bool(key, "compress", false) ? 1.0f : 0.0f;
                    values[4] = Bool(key, "stretch", false) ? 1.0f : 0.0f;
                } else {
                    values[0] = Float(key, "rotateMix", 1);
                    values[1] = Float(key, "translateMix", 1);
                    values[2] = Float(key, "scaleMix", 1);
                    values[3] = Float(key, "shearMix", 1);
                }
                if (!AddKey(timeline, key, values, true, duration)) return false;
            }
        }
        return true;
    }

    // Path constraints have one level more than the other constraints: under each name stand up to
    // three separate timelines, for position, spacing and the two mixes.
    bool ReadPathTimelines(SkAnimation* animation, json_object* map, float* duration) {
        json_object_object_foreach(map, name, timelines) {
            int32_t index = -1;
            for (size_t i = 0; i < data_->pathConstraints.size(); ++i) {
                if (data_->pathConstraints[i]->name == name) index = static_cast<int32_t>(i);
            }
            if (index < 0) return Fail("Animation %s: path constraint not found: %s", animation->name.c_str(), name);
            if (!json_object_is_type(timelines, json_type_object)) return Fail("Animation %s: path %s is not an object", animation->name.c_str(), name);
            json_object_object_foreach(timelines, kind, keys) {
                if (!json_object_is_type(keys, json_type_array)) return Fail("Animation %s: keys are not a list", animation->name.c_str());
                SkTimelineType type;
                if (std::strcmp(kind, "position") == 0) type = SkTimelineType::PathConstraintPosition;
                else if (std::strcmp(kind, "spacing") == 0) type = SkTimelineType::PathConstraintSpacing;
                else if (std::strcmp(kind, "mix") == 0) type = SkTimelineType::PathConstraintMix;
                else return Fail("Animation %s: unknown path timeline %s", animation->name.c_str(), kind);
                SkTimeline* timeline = NewTimeline(animation, type, index, type == SkTimelineType::PathConstraintMix ? 2 : 1);
                for (size_t i = 0; i < Length(keys); ++i) {
                    json_object* key = At(keys, i);
                    float values[2];
                    if (type == SkTimelineType::PathConstraintMix) {
                        values[0] = Float(key, "rotateMix", 1);
                        values[1] = Float(key, "translateMix", 1);
                    } else {
                        // The value has the same key as its timeline: a "position" timeline has
                        // keys with "position", a "spacing" one with "spacing".
                        values[0] = Float(key, kind, 0);
                    }
                    if (!AddKey(timeline, key, values, true, duration)) return false;
                }
            }
        }
        return true;
    }

    // Reads vertex offsets, nested by skin, slot and attachment. Each key is expanded to a full
    // array for the attachment, so that two keys can be blended value by value without looking at
    // offsets again.
    bool ReadDeformTimelines(SkAnimation* animation, json_object* deform, float* duration) {
        json_object_object_foreach(deform, skinName, slots) {
            SkSkin* skin = SkSkeletonData_FindSkin(data_, skinName);
            if (skin == nullptr) return Fail("Animation %s: deform skin not found: %s", animation->name.c_str(), skinName);
            if (!json_object_is_type(slots, json_type_object)) return Fail("Animation %s: deform skin is not an object", animation->name.c_str());
            json_object_object_foreach(slots, slotName, attachments) {
                SkSlotData* slot = SkSkeletonData_FindSlot(data_, slotName);
                if (slot == nullptr) return Fail("Animation %s: deform slot not found: %s", animation->name.c_str(), slotName);
                if (!json_object_is_type(attachments, json_type_object)) return Fail("Animation %s: deform slot is not an object", animation->name.c_str());
                json_object_object_foreach(attachments, attachmentName, keys) {
                    SkAttachment* found = SkSkin_GetAttachment(skin, slot->index, attachmentName);
                    // Regions and points have no vertex list. Excluding them makes the cast to
                    // SkVertexAttachment valid, as the remaining types all derive from it.
                    if (found == nullptr || found->type == SkAttachmentType::Region || found->type == SkAttachmentType::Point) {
                        return Fail("Animation %s: deform attachment not found: %s", animation->name.c_str(), attachmentName);
                    }
                    if (!json_object_is_type(keys, json_type_array)) return Fail("Animation %s: keys are not a list", animation->name.c_str());
                    auto* attachment = static_cast<SkVertexAttachment*>(found);
                    const bool weighted = !attachment->bones.empty();
                    // A weighted attachment stores x, y and weight per bone influence, and only x
                    // and y can be moved: 6 stored floats are 2 influences and give 4 deform
                    // values.
                    const size_t size = weighted ? attachment->vertices.size() / 3 * 2 : attachment->vertices.size();
                    SkTimeline* timeline = NewTimeline(animation, SkTimelineType::Deform, slot->index, 0);
                    timeline->attachment = attachment;
                    for (size_t i = 0; i < Length(keys); ++i) {
                        json_object* key = At(keys, i);
                        if (!AddKey(timeline, key, nullptr, true, duration)) return false;
                        SkVector<float> shape;
                        // The two forms mean different things. Weighted shapes start at zero and
                        // hold offsets; plain ones start at the set-up vertices and end as full
                        // positions. A plain x of 10 with an offset of 2 is stored as 12, a
                        // weighted one as 2.
                        if (weighted) shape.assign(size, 0.0f);
                        else shape.assign(attachment->vertices.begin(), attachment->vertices.end());
                        json_object* vertices = Array(key, "vertices");
                        const int32_t offset = Int(key, "offset", 0);
                        // A key may list only the part that changes: with size 8 and offset 4, up
                        // to four numbers fit and a fifth fails. The rest keeps its starting
                        // value.
                        if (offset < 0 || static_cast<size_t>(offset) + Length(vertices) > size) {
                            return Fail("Animation %s: deform key of %s out of range", animation->name.c_str(), attachmentName);
                        }
                        for (size_t v = 0; v < Length(vertices); ++v) {
                            shape[static_cast<size_t>(offset) + v] += static_cast<float>(json_object_get_double(At(vertices, v)));
                        }
                        timeline->deforms.push_back(std::move(shape));
                    }
                }
            }
        }
        return true;
    }

    // Each key stores a full order, where entry p is the index of the slot drawn at place p. A key
    // without "offsets" stores an empty order, which differs from an empty list of offsets: that
    // one gives the slots in index order.
    bool ReadDrawOrder(SkAnimation* animation, json_object* keys, float* duration) {
        SkTimeline* timeline = NewTimeline(animation, SkTimelineType::DrawOrder, 0, 0);
        const int32_t slotCount = static_cast<int32_t>(data_->slots.size());
        for (size_t i = 0; i < Length(keys); ++i) {
            json_object* key = At(keys, i);
            if (!AddKey(timeline, key, nullptr, false, duration)) return false;
            SkVector<int32_t> order;
            json_object* offsets = Array(key, "offsets");
            if (offsets != nullptr) {
                // Each listed slot moves by its offset; the rest keep their order in the gaps.
                order.assign(static_cast<size_t>(slotCount), -1);
                SkVector<int32_t> unchanged;
                int32_t original = 0;
                for (size_t k = 0; k < Length(offsets); ++k) {
                    json_object* entry = At(offsets, k);
                    SkSlotData* slot = SkSkeletonData_FindSlot(data_, String(entry, "slot", ""));
                    // The listed slots must come in rising index order, since original only moves
                    // forward. A slot listed twice, or after a later one, has an index below
                    // original and is refused; this also keeps the loop below from running past
                    // it.
                    if (slot == nullptr || slot->index < original) return Fail("Animation %s: bad draw-order slot", animation->name.c_str());
                    while (original != slot->index) unchanged.push_back(original++);
                    // The sum is made in 64 bits so that a huge offset cannot overflow before the
                    // range test. Two slots sent to the same place are refused, because one would
                    // otherwise be lost.
                    const int64_t place = static_cast<int64_t>(original) + Int(entry, "offset", 0);
                    if (place < 0 || place >= slotCount || order[static_cast<size_t>(place)] != -1) {
                        return Fail("Animation %s: bad draw-order offset", animation->name.c_str());
                    }
                    order[static_cast<size_t>(place)] = original++;
                }
                while (original < slotCount) unchanged.push_back(original++);
                // There are as many unlisted slots as free places, so each pop finds one. Filling
                // from the end matches taking from the end and keeps their order: with 4 slots and
                // slot 0 moved by 2, place 2 holds 0, unchanged is 1, 2, 3 and the result is 1, 2,
                // 0, 3.
                for (int32_t k = slotCount - 1; k >= 0; --k) {
                    if (order[static_cast<size_t>(k)] == -1) {
                        order[static_cast<size_t>(k)] = unchanged.back();
                        unchanged.pop_back();
                    }
                }
            }
            timeline->drawOrders.push_back(std::move(order));
        }
        return true;
    }

    // Reads the moments at which events fire. Each key makes its own SkEvent, which points to the
    // shared event data and carries the time AddKey has just appended.
    bool ReadEventKeys(SkAnimation* animation, json_object* keys, float* duration) {
        SkTimeline* timeline = NewTimeline(animation, SkTimelineType::Event, 0, 0);
        for (size_t i = 0; i < Length(keys); ++i) {
            json_object* key = At(keys, i);
            if (!AddKey(timeline, key, nullptr, false, duration)) return false;
            const char* name = String(key, "name", "");
            SkEventData* eventData = SkSkeletonData_FindEvent(data_, name);
            if (eventData == nullptr) return Fail("Animation %s: event not found: %s", animation->name.c_str(), name);
            SkEvent* event = SkNew<SkEvent>();
            timeline->events.push_back(event);
            event->data = eventData;
            event->time = timeline->times.back();
            // Missing numbers are filled in from the event's defaults now, so a stored key is
            // complete and needs no second lookup for them.
            event->intValue = Int(key, "int", eventData->intValue);
            event->floatValue = Float(key, "float", eventData->floatValue);
            // The text is treated differently: the default is not copied, and hasString tells
            // whether the key has its own, even if that one is empty.
            if (const char* text = String(key, "string", nullptr)) {
                event->stringValue = text;
                event->hasString = true;
            }
            event->volume = Float(key, "volume", eventData->volume);
            event->balance = Float(key, "balance", eventData->balance);
        }
        return true;
    }

    // Reads each animation, one kind of timeline after another. Within an animation the timelines
    // stand in the order of these calls, with bones first and events last.
    bool ReadAnimations(json_object* root) {
        json_object* animations = Object(root, "animations");
        if (animations == nullptr) return true;
        json_object_object_foreach(animations, name, map) {
            if (!json_object_is_type(map, json_type_object)) return Fail("Animation %s is not an object", name);
            SkAnimation* animation = SkNew<SkAnimation>();
            data_->animations.push_back(animation);
            animation->name = name;
            // One value is passed through all the readers and each key can only raise it, so it
            // ends as the latest key time of the animation: a bone key at 0.5 and an event at 1.2
            // give 1.2.
            float duration = 0;
            if (json_object* bones = Object(map, "bones")) {
                if (!ReadBoneTimelines(animation, bones, &duration)) return false;
            }
            if (json_object* slots = Object(map, "slots")) {
                if (!ReadSlotTimelines(animation, slots, &duration)) return false;
            }
            if (json_object* ik = Object(map, "ik")) {
                auto find = [this](const char* constraint) {
                    for (size_t i = 0; i < data_->ikConstraints.size(); ++i) {
                        if (data_->ikConstraints[i]->name == constraint) return static_cast<int32_t>(i);
                    }
                    return -1;
                };
                if (!ReadConstraintTimelines(animation, ik, "IK", SkTimelineType::IkConstraint, 5, find, &duration)) return false;
            }
            if (json_object* transform = Object(map, "transform")) {
                auto find = [this](const char* constraint) {
                    for (size_t i = 0; i < data_->transformConstraints.size(); ++i) {
                        if (data_->transformConstraints[i]->name == constraint) return static_cast<int32_t>(i);
                    }
                    return -1;
                };
                if (!ReadConstraintTimelines(animation, transform, "transform", SkTimelineType::TransformConstraint, 4, find, &duration)) {
                    return false;
                }
            }
            // Both spellings of the key are accepted, here and for the draw order below; the
            // second is tried only when the first is missing or has another type.
            json_object* paths = Object(map, "path");
            if (paths == nullptr) paths = Object(map, "paths");
            if (paths != nullptr && !ReadPathTimelines(animation, paths, &duration)) return false;
            if (json_object* deform = Object(map, "deform")) {
                if (!ReadDeformTimelines(animation, deform, &duration)) return false;
            }
            json_object* drawOrder = Array(map, "drawOrder");
            if (drawOrder == nullptr) drawOrder = Array(map, "draworder");
            if (drawOrder != nullptr && !ReadDrawOrder(animation, drawOrder, &duration)) return false;
            if (json_object* events = Array(map, "events")) {
                if (!ReadEventKeys(animation, events, &duration)) return false;
            }
            // Comes after the last reader, because it works on the animation's complete set of
            // timelines; one added later would be left out.
            SkAnimation_ShareKeyTimes(animation);
            animation->duration = duration;
        }
        return true;
    }

    SkSkeletonJson* json_;
    SkSkeletonData* data_;
    SkVector<LinkedMesh> linked_;
};

} // namespace

// The atlas may be null, in which case attachments are read without regions. The reader can be
// used for several reads, since the list of linked meshes belongs to a single one.
SkSkeletonJson* SkSkeletonJson_Create(SkAtlas* atlas) {
    SkSkeletonJson* json = SkNew<SkSkeletonJson>();
    json->atlas = atlas;
    return json;
}

void SkSkeletonJson_Dispose(SkSkeletonJson* json) { SkDelete(json); }

// Returns data the caller must release with SkSkeletonData_Dispose, or null with the reason in
// json->error. The error is cleared first, so after a call it belongs to that call. The text needs
// no terminating zero, as length bounds it.
SkSkeletonData* SkSkeletonJson_ReadData(SkSkeletonJson* json, const char* text, size_t length) {
    json->error[0] = 0;
    // The upper limit is the largest int, the type in which json-c takes the length below.
    if (text == nullptr || length == 0 || length > 0x7fffffff) {
        Sk_ReportError(json->error, sizeof json->error, "No skeleton JSON");
        return nullptr;
    }
    json_tokener* tokener = json_tokener_new_ex(kSkeletonJsonDepth);
    if (tokener == nullptr) {
        Sk_ReportError(json->error, sizeof json->error, "No memory for the JSON reader");
        return nullptr;
    }
    json_object* root = json_tokener_parse_ex(tokener, text, static_cast<int>(length));
    const json_tokener_error parseError = json_tokener_get_error(tokener);
    // json-c stops at the end of the first value and does not object to what follows. Blanks and
    // zero bytes after it are skipped, so a length that counts a terminator is accepted; "{} x"
    // stops at the x, short of the length, and is refused.
    size_t end = parseError == json_tokener_success ? json_tokener_get_parse_end(tokener) : 0;
    json_tokener_free(tokener);
    while (end < length && (text[end] == ' ' || text[end] == '\t' || text[end] == '\r' || text[end] == '\n' || text[end] == 0)) ++end;
    if (parseError != json_tokener_success || root == nullptr || end < length) {
        json_object_put(root);
        // "Continue" is json-c's way of saying that it wants more input. As the whole text was
        // given at once, that means it was cut off.
        const char* reason = parseError == json_tokener_continue ? "the text ends early"
                             : parseError == json_tokener_success ? "text follows the JSON"
                                                                   : json_tokener_error_desc(parseError);
        Sk_ReportError(json->error, sizeof json->error, "Invalid skeleton JSON: %s", reason);
        return nullptr;
    }
    SkSkeletonData* data = SkNew<SkSkeletonData>();
    JsonReader reader(json, data);
    const bool read = reader.Read(root);
    // Released on success and failure alike. From here on, pointers obtained from String are dead,
    // so nothing may keep one beyond Read.
    json_object_put(root);
    if (!read) {
        // Half-filled data is freed as a whole and never returned, so a caller sees either a
        // complete skeleton or null.
        SkSkeletonData_Dispose(data);
        return nullptr;
    }
    return data;
}
