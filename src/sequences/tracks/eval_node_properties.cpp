// The native properties of evaluation nodes: what a playing instance computed for each track,
// which scripts may read and override. A transform written here rebuilds the node's matrix; the
// set-parameter bits and derived flags tell evaluation and drawing which values a script supplied.
#include <algorithm>

#include "foundation/matrix.h"
#include "script/errors/runtime_error.h"
#include "script/values/ref_array.h"
#include "sequences/sequence.h"
#include "sequences/sequence_property_rules.h"
#include "sequences/sequence_property_tables.h"
#include "sequences/tracks/sequence_track.h"
#include "sequences/tracks/track_eval_node.h"

namespace {

// Separate bits, so that several can be raised in m_derivedFlags at once. A setter given 0 leaves
// the flags as they are.
constexpr uint8_t kDerivedOriginX = 1, kDerivedOriginY = 2, kDerivedImageSpeed = 4, kDerivedImageIndex = 8;
// Rotation, position and scale together: a matrix written by a script stands in for all three, so
// Node_SetMatrix marks them as one.
constexpr int32_t kMatrixParams =
    (1 << TRACK_PARAM_ROTATION) | (1 << TRACK_PARAM_POSITION) | (1 << TRACK_PARAM_SCALE);

// The cast is unchecked. It holds because these accessors are reached only through
// kEvalNodeProperties, whose fields all belong to nodes.
TrackEvalNode* AsNode(CVObjectBase* self) { return static_cast<TrackEvalNode*>(self); }

// A node without a track counts as TRACK_TYPE_NONE, so the getters below answer with their
// fallback and do not follow a null.
int32_t TrackTypeOf(const TrackEvalNode* node) { return node->m_track != nullptr ? node->m_track->m_type : TRACK_TYPE_NONE; }

// The matrix goes back to identity first, so nothing of the earlier transform is carried over.
// That includes a matrix a script wrote: the next write to posx, for one, replaces it with one
// built from the fields.
void RebuildMatrix(TrackEvalNode* node) {
    std::copy(kMatrixIdentity.m, kMatrixIdentity.m + 16, node->m_matrix);
    TrackEvalNode::BuildMatrix(node->m_matrix, node->m_posx, node->m_posy, node->m_scalex, node->m_scaley,
                               node->m_rotation, node->m_xorigin, node->m_yorigin);
}

// A transform value: stored, the derived flag raised, the matrix rebuilt.
template <float TrackEvalNode::* Field, uint8_t Derived>
void Node_SetTransform(CVObjectBase* self, CVObjectBase*, RValue*, int32_t, RValue** args) {
    // A setter gets its value in args[0] and the index in args[1]; a getter gets the index in
    // args[0]. This property is a single number, so a write with an index is refused before
    // anything changes.
    if (Property_RefuseIndex(PropertyIndex(args[1]))) return;
    TrackEvalNode* node = AsNode(self);
    node->*Field = Property_ToReal(args[0]);
    // Only the two origins pass a bit here. Position, rotation and scale pass 0, so writing them
    // raises no flag.
    node->m_derivedFlags |= Derived;
    // Must follow the store, since the matrix is built from the fields, the new value among them.
    RebuildMatrix(node);
}

// Works as Node_SetTransform does, but leaves the matrix alone because the image values take no
// part in it.
template <float TrackEvalNode::* Field, uint8_t Derived>
void Node_SetImage(CVObjectBase* self, CVObjectBase*, RValue*, int32_t, RValue** args) {
    if (Property_RefuseIndex(PropertyIndex(args[1]))) return;
    AsNode(self)->*Field = Property_ToReal(args[0]);
    AsNode(self)->m_derivedFlags |= Derived;
}

// With an index it gives one element, without one a new array of sixteen copied numbers. Changing
// that array does not reach the node; a script has to assign it back.
void Node_GetMatrix(CVObjectBase* self, CVObjectBase*, RValue* result, int32_t, RValue** args) {
    const float* matrix = AsNode(self)->m_matrix;
    const int32_t index = PropertyIndex(args[0]);
    if (index != ARRAY_INDEX_NONE) {
        if (index < 0 || index > 15)
            return ReportRuntimeError("trying to access index %d from an array with 16 elements", index);
        return RValue_SetReal(result, matrix[index]);
    }
    RefDynamicArrayOfRValue* array = RefDynamicArray_Create();
    // The result holds the array before it grows, so a failed resize still leaves the script an
    // array.
    RValue_SetArray(result, array);
    if (!RefDynamicArray_Resize(array, 16)) return;
    for (int32_t i = 0; i < 16; ++i) RValue_SetReal(&array->m_items[i], matrix[i]);
}

// Takes one element or all sixteen. The transform fields are not worked out from the matrix, so
// posx and the others keep reading what they held before.
void Node_SetMatrix(CVObjectBase* self, CVObjectBase*, RValue*, int32_t, RValue** args) {
    TrackEvalNode* node = AsNode(self);
    const int32_t index = PropertyIndex(args[1]);
    if (index != ARRAY_INDEX_NONE) {
        if (index < 0 || index > 15)
            return ReportRuntimeError("Trying to access index %d from an array with 16 elements", index);
        node->m_matrix[index] = Property_ToReal(args[0]);
    } else {
        const RValue* items = Property_FixedArray(args[0], 16, "Invalid array passed to matrix property");
        // With no usable array, both the matrix and the parameter bits stay as they were.
        if (items == nullptr) return;
        // All sixteen are converted aside first, so the node's matrix changes only once every item
        // has been read.
        float matrix[16];
        for (int32_t i = 0; i < 16; ++i) matrix[i] = Property_ToReal(&items[i]);
        std::copy(matrix, matrix + 16, node->m_matrix);
    }
    // Both forms come here: writing a single element marks rotation, position and scale alike.
    node->m_setParams |= kMatrixParams;
}

// Scripts see [alpha, red, green, blue]; the node keeps red, green, blue, alpha.
constexpr int32_t kNodeColourPlace[4] = {3, 0, 1, 2};

// The index is the script's, and kNodeColourPlace turns it into the node's: index 0 reads place 3,
// the alpha, and index 1 reads place 0, the red.
template <float (TrackEvalNode::*Colour)[4]>
void Node_GetColour(CVObjectBase* self, CVObjectBase*, RValue* result, int32_t, RValue** args) {
    const float* colour = AsNode(self)->*Colour;
    const int32_t index = PropertyIndex(args[0]);
    if (index != ARRAY_INDEX_NONE) {
        if (index < 0 || index > 3)
            return ReportRuntimeError("trying to access index %d from an array with 4 elements", index);
        return RValue_SetReal(result, colour[kNodeColourPlace[index]]);
    }
    RefDynamicArrayOfRValue* array = RefDynamicArray_Create();
    RValue_SetArray(result, array);
    if (!RefDynamicArray_Resize(array, 4)) return;
    for (int32_t i = 0; i < 4; ++i) RValue_SetReal(&array->m_items[i], colour[kNodeColourPlace[i]]);
}

// Accepts one component, an array of four or a packed colour. Param gives the parameter bit to set
// and also chooses the error text.
template <float (TrackEvalNode::*Colour)[4], int32_t Param>
void Node_SetColour(CVObjectBase* self, CVObjectBase*, RValue*, int32_t, RValue** args) {
    TrackEvalNode* node = AsNode(self);
    float* colour = node->*Colour;
    const int32_t index = PropertyIndex(args[1]);
    if (index != ARRAY_INDEX_NONE) {
        if (index < 0 || index > 3)
            return ReportRuntimeError("Trying to access index %d from an array with 4 elements", index);
        colour[kNodeColourPlace[index]] = Property_ToReal(args[0]);
        return;
    }
    if (RValue_Kind(args[0]) == KIND_ARRAY) {
        const RValue* items = Property_FixedArray(args[0], 4,
                                         Param == TRACK_PARAM_BLEND_ADD ? "Invalid array passed to colorAdd property"
                                                                        : "Invalid array passed to colorMultiply property");
        if (items == nullptr) return;
        // Read aside before any is stored, so the four components change together.
        float values[4];
        for (int32_t i = 0; i < 4; ++i) values[i] = Property_ToReal(&items[i]);
        for (int32_t i = 0; i < 4; ++i) colour[kNodeColourPlace[i]] = values[i];
    } else {
        const uint32_t packed = Property_ToColour(args[0]);
        // The packed bytes, lowest first, are red, green, blue and alpha, which is already the
        // node's order, so no place is looked up. 0xFF0080FF gives red 1, green 128 / 255 or about
        // 0.502, blue 0 and alpha 1.
        for (int32_t i = 0; i < 4; ++i) colour[i] = static_cast<float>(((packed >> (8 * i)) & 0xFFu) / 255.0);
    }
    // The parameter is a bit number, not a mask, hence the shift.
    node->m_setParams |= 1 << Param;
}

// A value meaningful only on a node of one track type; the others read `otherwise`.
template <int32_t TrackEvalNode::* Field, int32_t Type, int32_t Otherwise>
void Node_GetTyped(CVObjectBase* self, CVObjectBase*, RValue* result, int32_t, RValue** args) {
    if (Property_RefuseIndex(PropertyIndex(args[0]))) return;
    const TrackEvalNode* node = AsNode(self);
    // The track's type decides, not the field, so a value held by a node of another type is not
    // shown. The fallback is a template argument because instanceID gives -4 where the others give
    // -1.
    RValue_SetReal(result, TrackTypeOf(node) == Type ? node->*Field : Otherwise);
}

void Node_GetSequence(CVObjectBase* self, CVObjectBase*, RValue* result, int32_t, RValue** args) {
    if (Property_RefuseIndex(PropertyIndex(args[0]))) return;
    const TrackEvalNode* node = AsNode(self);
    // The same rule for an object: a node of another track type reads as none.
    Property_SetObjectOrNone(result, TrackTypeOf(node) == TRACK_TYPE_SEQUENCE ? node->m_sequence : nullptr);
}

template <float TrackEvalNode::* Field>
void Node_GetText(CVObjectBase* self, CVObjectBase*, RValue* result, int32_t, RValue** args) {
    if (Property_RefuseIndex(PropertyIndex(args[0]))) return;
    const TrackEvalNode* node = AsNode(self);
    RValue_SetReal(result, TrackTypeOf(node) == TRACK_TYPE_TEXT ? node->*Field : -1.0f);
}

// Two properties may share a parameter: frameSizeX and frameSizeY have one bit between them, so
// writing either marks the frame size as a whole.
template <float TrackEvalNode::* Field, int32_t Param>
void Node_SetText(CVObjectBase* self, CVObjectBase*, RValue*, int32_t, RValue** args) {
    if (Property_RefuseIndex(PropertyIndex(args[1]))) return;
    TrackEvalNode* node = AsNode(self);
    // A write to a node of another track type is dropped without an error, and its parameter bits
    // stay clear of text parameters.
    if (TrackTypeOf(node) != TRACK_TYPE_TEXT) return;
    node->*Field = Property_ToReal(args[0]);
    node->m_setParams |= 1 << Param;
}

void Node_GetTrack(CVObjectBase* self, CVObjectBase*, RValue* result, int32_t, RValue** args) {
    if (!Property_RefuseIndex(PropertyIndex(args[0]))) Property_SetObjectOrNone(result, AsNode(self)->m_track);
}

void Node_GetParent(CVObjectBase* self, CVObjectBase*, RValue* result, int32_t, RValue** args) {
    if (!Property_RefuseIndex(PropertyIndex(args[0]))) Property_SetObjectOrNone(result, AsNode(self)->m_parent);
}

void Node_GetChildren(CVObjectBase* self, CVObjectBase*, RValue* result, int32_t, RValue** args) {
    // The children form a linked list, and the lambda tells the shared reader how to step from one
    // to the next.
    Property_GetLinkedList(result, AsNode(self)->m_firstChild, [](TrackEvalNode* n) { return n->m_nextSibling; },
                           PropertyIndex(args[0]), "trying to access index %d from an array with %d elements");
}

// In each of these macros the field is named once, so a property's getter and setter cannot end up
// on different fields.
#define NODE_TRANSFORM(name, field, derived)                                                                       \
    {name, Property_GetField<&TrackEvalNode::field>, Node_SetTransform<&TrackEvalNode::field, derived>}
#define NODE_TEXT(name, field, param)                                                                              \
    {name, Node_GetText<&TrackEvalNode::field>, Node_SetText<&TrackEvalNode::field, param>}
#define NODE_COLOUR(name, field, param)                                                                            \
    {name, Node_GetColour<&TrackEvalNode::field>, Node_SetColour<&TrackEvalNode::field, param>}

} // namespace

// A null in the setter's place means there is no function to write the property. Both spellings of
// the colour properties lead to the same field and parameter. The size is written out: an entry
// too many does not compile, while one too few leaves a zeroed entry at the end, so change the
// number along with the list.
const NativeClassProperty kEvalNodeProperties[31] = {
    NODE_TRANSFORM("posx", m_posx, 0),
    NODE_TRANSFORM("posy", m_posy, 0),
    NODE_TRANSFORM("rotation", m_rotation, 0),
    NODE_TRANSFORM("scalex", m_scalex, 0),
    NODE_TRANSFORM("scaley", m_scaley, 0),
    NODE_TRANSFORM("xorigin", m_xorigin, kDerivedOriginX),
    NODE_TRANSFORM("yorigin", m_yorigin, kDerivedOriginY),
    PROPERTY_FIELD("gain", &TrackEvalNode::m_gain),
    PROPERTY_FIELD("pitch", &TrackEvalNode::m_pitch),
    PROPERTY_FIELD("falloff", &TrackEvalNode::m_falloff),
    {"imageindex", Property_GetField<&TrackEvalNode::m_imageindex>,
     Node_SetImage<&TrackEvalNode::m_imageindex, kDerivedImageIndex>},
    {"imagespeed", Property_GetField<&TrackEvalNode::m_imagespeed>,
     Node_SetImage<&TrackEvalNode::m_imagespeed, kDerivedImageSpeed>},
    {"matrix", Node_GetMatrix, Node_SetMatrix},
    NODE_COLOUR("colormultiply", m_colormultiply, TRACK_PARAM_BLEND_MULTIPLY),
    NODE_COLOUR("colourmultiply", m_colormultiply, TRACK_PARAM_BLEND_MULTIPLY),
    NODE_COLOUR("coloradd", m_coloradd, TRACK_PARAM_BLEND_ADD),
    NODE_COLOUR("colouradd", m_coloradd, TRACK_PARAM_BLEND_ADD),
    {"spriteIndex", Node_GetTyped<&TrackEvalNode::m_spriteIndex, TRACK_TYPE_GRAPHIC, -1>, nullptr},
    {"emitterIndex", Node_GetTyped<&TrackEvalNode::m_emitterIndex, TRACK_TYPE_AUDIO, -1>, nullptr},
    {"soundIndex", Node_GetTyped<&TrackEvalNode::m_soundIndex, TRACK_TYPE_AUDIO, -1>, nullptr},
    {"instanceID", Node_GetTyped<&TrackEvalNode::m_instanceID, TRACK_TYPE_INSTANCE, -4>, nullptr},
    {"sequenceID", Node_GetTyped<&TrackEvalNode::m_sequenceID, TRACK_TYPE_SEQUENCE, -1>, nullptr},
    {"sequence", Node_GetSequence, nullptr},
    NODE_TEXT("frameSizeX", m_frameSizeX, TRACK_PARAM_FRAME_SIZE),
    NODE_TEXT("frameSizeY", m_frameSizeY, TRACK_PARAM_FRAME_SIZE),
    NODE_TEXT("characterSpacing", m_characterSpacing, TRACK_PARAM_CHARACTER_SPACING),
    NODE_TEXT("lineSpacing", m_lineSpacing, TRACK_PARAM_LINE_SPACING),
    NODE_TEXT("paragraphSpacing", m_paragraphSpacing, TRACK_PARAM_PARAGRAPH_SPACING),
    {"track", Node_GetTrack, nullptr},
    {"parent", Node_GetParent, nullptr},
    {"activeTracks", Node_GetChildren, nullptr},
};
