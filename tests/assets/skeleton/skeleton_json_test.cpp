/*
 * Feeds skeleton JSON written in the test to the reader and checks the data that comes out, the
 * skeleton posed from it, and the errors given for bad text. One complete skeleton text is put
 * together from an atlas, two skins and a builder function, in both the older and the newer skin
 * form. The reading test walks through the result and then switches skins and attachments on the
 * live skeleton. The failure test breaks that same text in one place per case, so each refusal
 * comes from that one change. The last test calls the atlas attachment loader directly, without
 * JSON.
 */
#include <cstring>
#include <string>

#include "assets/skeleton/attachment_loader.h"
#include "assets/skeleton/attachments.h"
#include "assets/skeleton/skeleton_fixture.h"
#include "assets/skeleton/skeleton_errors.h"

namespace {

// The numbers here decide the texture coordinates checked later: cloth starts at 0, 32 and is 32
// by 32 on a 64 by 64 page, so it covers u from 0 to 0.5 and v from 0.5 to 1. The region red/head
// is the only one stored rotated.
const char kAtlas[] =
    "page.png\nsize: 64, 64\nformat: RGBA8888\nfilter: Linear, Linear\nrepeat: none\n"
    "head\n  rotate: false\n  xy: 0, 0\n  size: 16, 16\n  orig: 16, 16\n  offset: 0, 0\n  index: -1\n"
    "red/head\n  rotate: true\n  xy: 16, 0\n  size: 16, 8\n"
    "cloth\n  rotate: false\n  xy: 0, 32\n  size: 32, 32\n";

// One of each thing the reader knows, by slot: the default skin's and the red skin's.
const char kDefaultAttachments[] = R"({
      "head": {"head": {"x": 1, "y": 2, "rotation": 90, "width": 16, "height": 16, "color": "ff8040ff"}},
      "cloth": {"cloth": {"type": "mesh", "uvs": [0, 0, 1, 0, 1, 1, 0, 1], "triangles": [0, 1, 2, 2, 3, 0],
                          "vertices": [0, 0, 10, 0, 10, 10, 0, 10], "hull": 4, "width": 32, "height": 32}},
      "box": {"box": {"type": "boundingbox", "vertexCount": 3, "vertices": [0, 0, 5, 0, 0, 5]},
              "mark": {"type": "point", "x": 3, "y": 4, "rotation": 30}},
      "clip": {"clip": {"type": "clipping", "end": "cloth", "vertexCount": 3, "vertices": [0, 0, 9, 0, 0, 9]}},
      "path": {"path": {"type": "path", "closed": true, "constantSpeed": false, "lengths": [10, 20],
                        "vertexCount": 6, "vertices": [0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5]}}})";
// The red skin reuses the default skin's slot and attachment keys, which is what lets one stand in
// for the other when skins change. Its head names another atlas region, and its cloth has no
// vertices of its own but points to the default skin's mesh.
const char kRedAttachments[] = R"({
      "head": {"head": {"name": "red/head", "width": 16, "height": 8}},
      "cloth": {"cloth": {"type": "linkedmesh", "parent": "cloth", "skin": "default", "path": "cloth", "deform": true}}})";

// The newer form lists named skins; the older keeps them in an object by name.
const std::string kSkins38 = std::string(R"("skins": [{"name": "default", "attachments": )") + kDefaultAttachments +
                             R"(}, {"name": "red", "attachments": )" + kRedAttachments + "}]";
const std::string kSkins37 = std::string(R"("skins": {"default": )") + kDefaultAttachments + R"(, "red": )" + kRedAttachments + "}";

// The skins argument must be a whole "skins" member without a trailing comma, because the text
// adds the comma itself. The constraints are listed as ik, transform, path, while their order
// fields are 2, 0 and 1, so list position and running order differ.
std::string Skeleton(const std::string& skins, const char* version = "3.8.99") {
    return std::string(R"({"skeleton": {"hash": "h", "spine": ")") + version + R"(", "width": 40, "height": 50},
      "bones": [{"name": "root"},
                {"name": "body", "parent": "root", "length": 12, "x": 1, "y": 2, "rotation": 3, "scaleX": 4, "scaleY": 5,
                 "shearX": 6, "shearY": 7, "transform": "noScaleOrReflection"},
                {"name": "aim", "parent": "root", "x": 20}],
      "slots": [{"name": "head", "bone": "body", "color": "ff000080", "dark": "00ff00", "attachment": "head", "blend": "additive"},
                {"name": "cloth", "bone": "body", "attachment": "cloth", "blend": "multiply"},
                {"name": "box", "bone": "root", "attachment": "box", "blend": "screen"},
                {"name": "clip", "bone": "root", "attachment": "clip"},
                {"name": "path", "bone": "root"}],
      "ik": [{"name": "look", "order": 2, "bones": ["body"], "target": "aim", "mix": 0.5, "bendPositive": false, "stretch": true}],
      "transform": [{"name": "copy", "order": 0, "bones": ["aim"], "target": "body", "rotation": 15, "x": 1, "rotateMix": 0.25,
                     "local": true}],
      "path": [{"name": "follow", "order": 1, "bones": ["aim"], "target": "path", "positionMode": "fixed",
                "spacingMode": "percent", "rotateMode": "chainScale", "position": 3, "spacing": 0.1}],
      )" + skins + R"(,
      "events": {"hit": {"int": 7, "float": 1.5, "string": "bang"}},
      "animations": {"idle": {"bones": {"body": {"rotate": [{"time": 0, "angle": 0}, {"time": 1.25, "angle": 10}]}}},
                     "hit": {"events": [{"time": 0.5, "name": "hit"}]}}})";
}

class SkeletonJsonTest : public SkeletonTest {};

TEST_F(SkeletonJsonTest, ReadsEverythingInBothForms) {
    for (const std::string* skins : {&kSkins38, &kSkins37}) {
        SCOPED_TRACE(skins == &kSkins38 ? "3.8" : "3.7");
        // Each form gets a fresh load, so what the last pass made is freed first. The pointers are
        // cleared as well because the framework calls TearDown again after the test, and a load
        // that stopped early would otherwise leave freed pointers in the fixture.
        TearDown();
        data = nullptr;
        skeleton = nullptr;
        atlas = nullptr;
        Load(Skeleton(*skins), kAtlas);
        EXPECT_EQ(data->hash, "h");
        EXPECT_FLOAT_EQ(data->height, 50);
        ASSERT_EQ(data->bones.size(), 3u);
        const SkBoneData* body = data->bones[1];
        EXPECT_EQ(body->parent, data->bones[0]);
        EXPECT_FLOAT_EQ(body->length, 12);
        EXPECT_FLOAT_EQ(body->shearY, 7);
        EXPECT_FLOAT_EQ(body->scaleY, 5);
        EXPECT_EQ(body->transformMode, SkTransformMode::NoScaleOrReflection);

        ASSERT_EQ(data->slots.size(), 5u);
        const SkSlotData* head = data->slots[0];
        // The last pair of hex digits is alpha: 80 in "ff000080" is 128 of 255. The dark colour
        // has only six digits, so it carries no alpha.
        EXPECT_FLOAT_EQ(head->color.a, 128 / 255.0f);
        EXPECT_TRUE(head->hasDarkColor);
        EXPECT_FLOAT_EQ(head->darkColor.g, 1);
        EXPECT_EQ(head->attachmentName, "head");
        EXPECT_EQ(head->blendMode, SkBlendMode::Additive);
        EXPECT_EQ(data->slots[1]->blendMode, SkBlendMode::Multiply);
        EXPECT_EQ(data->slots[2]->blendMode, SkBlendMode::Screen);
        // The clip slot gives neither a blend nor a dark colour, so this and the next check cover
        // the defaults.
        EXPECT_EQ(data->slots[3]->blendMode, SkBlendMode::Normal);
        EXPECT_FALSE(data->slots[3]->hasDarkColor);

        ASSERT_EQ(data->skins.size(), 2u);
        ASSERT_NE(data->defaultSkin, nullptr);
        EXPECT_EQ(data->defaultSkin->name, "default");
        // Attachments are looked up by slot index and key and come back as the base type. The cast
        // itself checks nothing; the type field compared below tells whether it fits.
        auto* region = static_cast<SkRegionAttachment*>(SkSkin_GetAttachment(data->defaultSkin, 0, "head"));
        ASSERT_NE(region, nullptr);
        EXPECT_EQ(region->type, SkAttachmentType::Region);
        EXPECT_EQ(region->region, SkAtlas_FindRegion(atlas, "head"));
        EXPECT_FLOAT_EQ(region->color.g, 128 / 255.0f);
        EXPECT_FLOAT_EQ(region->rotation, 90);
        auto* mesh = static_cast<SkMeshAttachment*>(SkSkin_GetAttachment(data->defaultSkin, 1, "cloth"));
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->type, SkAttachmentType::Mesh);
        // Eight numbers for four vertices are plain x, y pairs, so the mesh is unweighted and has
        // no bone list.
        EXPECT_TRUE(mesh->bones.empty());
        EXPECT_EQ(mesh->worldVerticesLength, 8);
        EXPECT_EQ(mesh->triangles.size(), 6u);
        // The text gives the hull as 4 vertices, while the stored length counts coordinates, two
        // for each vertex, which makes 8.
        EXPECT_EQ(mesh->hullLength, 8);
        EXPECT_FLOAT_EQ(mesh->uvs[2], 0.5f); // u of (1, 0) on the region spanning half the page
        // This is the v of the third vertex, (1, 1). The region ends at 32 + 32 = 64 on a page 64
        // high, which gives 1.
        EXPECT_FLOAT_EQ(mesh->uvs[5], 1.0f);
        auto* box = static_cast<SkBoundingBoxAttachment*>(SkSkin_GetAttachment(data->defaultSkin, 2, "box"));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->type, SkAttachmentType::BoundingBox);
        EXPECT_EQ(box->worldVerticesLength, 6);
        auto* point = static_cast<SkPointAttachment*>(SkSkin_GetAttachment(data->defaultSkin, 2, "mark"));
        ASSERT_NE(point, nullptr);
        EXPECT_EQ(point->type, SkAttachmentType::Point);
        EXPECT_FLOAT_EQ(point->rotation, 30);
        auto* clip = static_cast<SkClippingAttachment*>(SkSkin_GetAttachment(data->defaultSkin, 3, "clip"));
        ASSERT_NE(clip, nullptr);
        // The clip's end is a slot name in the text and is resolved to the slot data itself, here
        // the second slot, cloth.
        EXPECT_EQ(clip->endSlot, data->slots[1]);
        auto* path = static_cast<SkPathAttachment*>(SkSkin_GetAttachment(data->defaultSkin, 4, "path"));
        ASSERT_NE(path, nullptr);
        EXPECT_TRUE(path->closed);
        EXPECT_FALSE(path->constantSpeed);
        EXPECT_EQ(path->lengths.size(), 2u);

        const SkSkin* red = SkSkeletonData_FindSkin(data, "red");
        ASSERT_NE(red, nullptr);
        auto* redHead = static_cast<SkRegionAttachment*>(SkSkin_GetAttachment(red, 0, "head"));
        ASSERT_NE(redHead, nullptr);
        // The key in the skin stays "head", so lookups still use it, but the name field replaces
        // the attachment's own name and also picks the atlas region, the rotated one.
        EXPECT_EQ(redHead->name, "red/head");
        EXPECT_TRUE(redHead->region->rotate);
        auto* linked = static_cast<SkMeshAttachment*>(SkSkin_GetAttachment(red, 1, "cloth"));
        ASSERT_NE(linked, nullptr);
        // The linked mesh is tied to the very mesh object read from the default skin. Because its
        // deform flag is true, deform keys made for the parent apply to it too, and its triangles
        // and vertices match the parent's in number.
        EXPECT_EQ(linked->parentMesh, mesh);
        EXPECT_EQ(linked->deformAttachment, mesh);
        EXPECT_EQ(linked->triangles.size(), 6u);
        EXPECT_EQ(linked->vertices.size(), mesh->vertices.size());

        ASSERT_EQ(data->ikConstraints.size(), 1u);
        // A false bendPositive is stored as a direction of -1.
        EXPECT_EQ(data->ikConstraints[0]->bendDirection, -1);
        EXPECT_TRUE(data->ikConstraints[0]->stretch);
        EXPECT_FLOAT_EQ(data->ikConstraints[0]->mix, 0.5f);
        EXPECT_EQ(data->ikConstraints[0]->target, data->bones[2]);
        ASSERT_EQ(data->transformConstraints.size(), 1u);
        EXPECT_TRUE(data->transformConstraints[0]->local);
        EXPECT_FLOAT_EQ(data->transformConstraints[0]->offsetRotation, 15);
        EXPECT_FLOAT_EQ(data->transformConstraints[0]->rotateMix, 0.25f);
        // The text gives a rotateMix but no shear mix, so the shear mix takes its default of 1.
        EXPECT_FLOAT_EQ(data->transformConstraints[0]->shearMix, 1);
        ASSERT_EQ(data->pathConstraints.size(), 1u);
        EXPECT_EQ(data->pathConstraints[0]->positionMode, SkPositionMode::Fixed);
        EXPECT_EQ(data->pathConstraints[0]->spacingMode, SkSpacingMode::Percent);
        EXPECT_EQ(data->pathConstraints[0]->rotateMode, SkRotateMode::ChainScale);
        // Constraints run in their order: transform, path, IK.
        ASSERT_EQ(skeleton->steps.size(), 3u);
        // The text lists the ik constraint first, but its order field is 2, so it comes last here.
        EXPECT_EQ(skeleton->steps[0].kind, SkConstraintKind::Transform);
        EXPECT_EQ(skeleton->steps[1].kind, SkConstraintKind::Path);
        EXPECT_EQ(skeleton->steps[2].kind, SkConstraintKind::Ik);

        ASSERT_EQ(data->events.size(), 1u);
        EXPECT_EQ(data->events[0]->intValue, 7);
        EXPECT_EQ(data->events[0]->stringValue, "bang");
        ASSERT_NE(SkSkeletonData_FindAnimation(data, "idle"), nullptr);
        // The duration comes from the latest key: 1.25 for the bone rotation, and 0.5 for an
        // animation that holds nothing but one event.
        EXPECT_FLOAT_EQ(SkSkeletonData_FindAnimation(data, "idle")->duration, 1.25f);
        EXPECT_FLOAT_EQ(SkSkeletonData_FindAnimation(data, "hit")->duration, 0.5f);
        const SkTimeline* events = SkAnimation_FindEventTimeline(SkSkeletonData_FindAnimation(data, "hit"));
        ASSERT_NE(events, nullptr);
        // The key refers to the skeleton's shared event data, so the name in the animation was
        // resolved and not made into a second event.
        EXPECT_EQ(events->events[0]->data, data->events[0]);
        EXPECT_EQ(SkAnimation_FindEventTimeline(SkSkeletonData_FindAnimation(data, "idle")), nullptr);
        EXPECT_EQ(SkSkeletonData_FindAnimation(data, "run"), nullptr);

        // The default skin's set-up attachments show; another skin swaps those it holds.
        EXPECT_EQ(skeleton->slots[0]->attachment, region);
        EXPECT_EQ(skeleton->slots[1]->attachment, mesh);
        EXPECT_TRUE(SkSkeleton_SetSkinByName(skeleton, "red"));
        EXPECT_EQ(skeleton->slots[0]->attachment, redHead);
        EXPECT_EQ(skeleton->slots[1]->attachment, linked);
        // The red skin holds nothing for the box slot, so the attachment from the default skin
        // stays in place.
        EXPECT_EQ(skeleton->slots[2]->attachment, box);
        // An unknown skin name is refused and leaves the current skin as it was.
        EXPECT_FALSE(SkSkeleton_SetSkinByName(skeleton, "blue"));
        EXPECT_EQ(skeleton->skin->name, "red");
        // With red as the current skin, "mark" exists only in the default skin, so the lookup
        // falls back to it. The two calls after this fail for different reasons: an unknown
        // attachment, then an unknown slot.
        EXPECT_TRUE(SkSkeleton_SetAttachment(skeleton, "box", "mark"));
        EXPECT_EQ(skeleton->slots[2]->attachment, point);
        EXPECT_FALSE(SkSkeleton_SetAttachment(skeleton, "box", "nothing"));
        EXPECT_FALSE(SkSkeleton_SetAttachment(skeleton, "none", "mark"));
        // Going back to the set-up pose looks the attachment names up again under the current
        // skin. The box slot drops "mark" for its set-up "box", and the head slot gets the red
        // head, not the default one.
        SkSkeleton_SetSlotsToSetupPose(skeleton);
        EXPECT_EQ(skeleton->slots[2]->attachment, box);
        EXPECT_EQ(skeleton->slots[0]->attachment, redHead);
    }
}

TEST_F(SkeletonJsonTest, WithoutAnAtlasAttachmentsHaveNoRegion) {
    // No atlas text is passed, so the reader is created with a null atlas. Attachments are still
    // made, only with no region behind them.
    Load(Skeleton(kSkins38));
    auto* region = static_cast<SkRegionAttachment*>(SkSkin_GetAttachment(data->defaultSkin, 0, "head"));
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->region, nullptr);
}

// Swaps the first occurrence only, so the text to find must be long enough to hit the intended
// place. If it is not there, the test fails and the text comes back unchanged; without that check
// a case would quietly run on the good skeleton.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST_F(SkeletonJsonTest, BrokenInputGivesNullAndAnError) {
    const std::string good = Skeleton(kSkins38);
    // Some cases rest on counts. The four-vertex mesh allows triangle indices 0 to 3, so 4 is
    // refused. A three-vertex box with six numbers is plain; any other length is read as weighted,
    // each vertex being a bone count followed by bone, x, y and weight. So [1, 9, ...] names bone
    // 9 of three, and [1, 0, 0, 0] ends before its weight. Moving the head slot by 9 leaves the
    // five slots, and a deform of 3 values from offset 6 reaches 9 where the mesh has 8.
    const struct {
        // Apart from the syntax cases at the top, each text stays valid JSON, so the refusal comes
        // from its meaning. For the skins case the old list is moved under a key "x" to keep the
        // brackets matched.
        std::string json;
        // Only a part of the expected message, searched for within the whole one.
        const char* error;
    } kCases[] = {
        {"", "No skeleton JSON"},
        {"{\"bones\": [", "Invalid skeleton JSON"},
        {"{\"bones\": 1} trailing", "Invalid skeleton JSON"},
        {"[1, 2]", "not an object"},
        {Replace(good, R"("parent": "root", "x": 20)", R"("parent": "hip", "x": 20)"), "Parent bone not found: hip"},
        {Replace(good, R"({"name": "cloth", "bone": "body")", R"({"name": "cloth", "bone": "leg")"), "Slot bone not found: leg"},
        {Replace(good, R"("name": "red/head")", R"("name": "blue/head")"), "Region not found in atlas: blue/head"},
        {Skeleton(kSkins38, "4.0.31"), "Skeleton version 4.0.31 is not supported"},
        {Replace(good, "noScaleOrReflection", "sideways"), "Unknown transform mode"},
        {Replace(good, R"("blend": "screen")", R"("blend": "overlay")"), "Unknown blend mode"},
        {Replace(good, R"("color": "ff000080")", R"("color": "red")"), "Bad colour of slot head"},
        {Replace(good, "[0, 1, 2, 2, 3, 0]", "[0, 1, 2, 2, 3, 4]"), "triangle index 4 out of range"},
        {Replace(good, "[0, 1, 2, 2, 3, 0]", "[0, 1, 2, 2, 3]"), "not in threes"},
        {Replace(good, R"("vertices": [0, 0, 5, 0, 0, 5])", R"("vertices": [1, 9, 0, 0, 1, 1, 0, 5, 0, 1, 1, 0, 0, 5, 1])"), "names bone 9"},
        {Replace(good, R"("vertices": [0, 0, 5, 0, 0, 5])", R"("vertices": [1, 0, 0, 0])"), "weighted vertices"},
        {Replace(good, R"("type": "point")", R"("type": "sprite")"), "unknown type sprite"},
        {Replace(good, R"("parent": "cloth", "skin": "default")", R"("parent": "coat", "skin": "default")"), "parent mesh not found: coat"},
        {Replace(good, R"("parent": "cloth", "skin": "default")", R"("parent": "cloth", "skin": "green")"), "skin not found: green"},
        {Replace(good, R"("end": "cloth")", R"("end": "hat")"), "end slot not found: hat"},
        {Replace(good, R"("bones": ["body"], "target": "aim")", R"("bones": ["body"], "target": "eye")"), "target bone not found: eye"},
        {Replace(good, R"("bones": ["aim"], "target": "path")", R"("bones": ["aim"], "target": "road")"), "target slot not found: road"},
        {Replace(good, R"("bones": ["aim"], "target": "body")", R"("bones": ["tail"], "target": "body")"), "bone not found: tail"},
        {Replace(good, R"("rotateMode": "chainScale")", R"("rotateMode": "spin")"), "unknown rotate mode"},
        {Replace(good, R"({"time": 1.25, "angle": 10})", R"({"time": -1, "angle": 10})"), "Key times out of order"},
        {Replace(good, R"({"time": 0.5, "name": "hit"})", R"({"time": 0.5, "name": "miss"})"), "event not found: miss"},
        {Replace(good, R"("body": {"rotate")", R"("leg": {"rotate")"), "bone not found: leg"},
        {Replace(good, R"("rotate": [{"time": 0)", R"("spin": [{"time": 0)"), "unknown bone timeline spin"},
        {Replace(good, R"({"time": 0, "angle": 0})", R"({"time": 0, "angle": 0, "curve": "smooth"})"), "Unknown curve"},
        {Replace(good, R"("skins": [)", R"("skins": 5, "x": [)"), "neither a list nor an object"},
        {Replace(good, R"("attachments": {
      "head")", R"("attachments": {
      "neck")"), "slot not found: neck"},
        {Replace(good, R"("events": [{"time": 0.5, "name": "hit"}])",
                 R"("drawOrder": [{"time": 0, "offsets": [{"slot": "head", "offset": 9}]}])"), "bad draw-order offset"},
        {Replace(good, R"("events": [{"time": 0.5, "name": "hit"}])",
                 R"("deform": {"default": {"cloth": {"cloth": [{"time": 0, "offset": 6, "vertices": [1, 2, 3]}]}}})"), "out of range"},
    };
    for (const auto& test : kCases) {
        SCOPED_TRACE(test.error);
        // Every case gets its own atlas and reader, so no error text carries over. The null buffer
        // of size 0 asks for no atlas error message.
        SkAtlas* pageAtlas = SkAtlas_Create(kAtlas, static_cast<int32_t>(std::strlen(kAtlas)), "", nullptr, 0);
        ASSERT_NE(pageAtlas, nullptr);
        SkSkeletonJson* reader = SkSkeletonJson_Create(pageAtlas);
        // The count keeps running from case to case, so it is compared with its value just before
        // the read. A failed read has to add exactly one, even when the fault lies deep in the
        // text.
        const int32_t errorsBefore = SkeletonRuntime_ErrorCount();
        EXPECT_EQ(SkSkeletonJson_ReadData(reader, test.json.data(), test.json.size()), nullptr);
        EXPECT_NE(std::strstr(reader->error, test.error), nullptr) << reader->error;
        EXPECT_EQ(SkeletonRuntime_ErrorCount(), errorsBefore + 1);
        // The runtime's record and the reader must hold the same text. The reader owns its error,
        // so this check has to come before the reader is disposed.
        EXPECT_STREQ(SkeletonRuntime_LastError(), reader->error);
        SkSkeletonJson_Dispose(reader);
        SkAtlas_Dispose(pageAtlas);
    }
}

} // namespace

namespace {

TEST_F(SkeletonJsonTest, TheAtlasLoaderMakesARegionAttachmentSizedAsItsRegion) {
    // The packed frame is 12 by 6, cut from an original of 16 by 8 with 2 and 1 of empty border at
    // the left and bottom.
    const char text[] = "page.png\nsize: 64, 32\nframe\n  xy: 16, 8\n  size: 12, 6\n  orig: 16, 8\n  offset: 2, 1\n";
    SkAtlas* pageAtlas = SkAtlas_Create(text, static_cast<int32_t>(std::strlen(text)), "", nullptr, 0);
    ASSERT_NE(pageAtlas, nullptr);
    // The attachment's name and the atlas path are separate arguments; the region is found by
    // "frame".
    SkRegionAttachment* made = SkAtlasAttachmentLoader_NewRegion(pageAtlas, "made", "frame");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->name, "made");
    EXPECT_EQ(made->region, pageAtlas->regions[0]);
    // The size is the original 16 by 8, not the packed 12 by 6, so trimming the image does not
    // change how large it is drawn.
    EXPECT_FLOAT_EQ(made->width, 16);
    EXPECT_FLOAT_EQ(made->height, 8);
    // The region starts at x 16 on a page 64 wide: 16 / 64 = 0.25.
    EXPECT_FLOAT_EQ(made->uvs[2], 0.25f); // upper left u
    // The quad is centred on the original size, so its left edge is -16 / 2 + 2 = -6 and its
    // bottom edge -8 / 2 + 1 = -3.
    EXPECT_FLOAT_EQ(made->offset[0], -6); // bottom left, whitespace kept out
    EXPECT_FLOAT_EQ(made->offset[1], -3);
    // No skin holds this attachment, so the test has to free it.
    SkDelete(made);
    const int32_t errorsBefore = SkeletonRuntime_ErrorCount();
    // Without a path the attachment's own name is looked up, as the message below shows. The
    // failure gives null and adds one error to the record.
    EXPECT_EQ(SkAtlasAttachmentLoader_NewRegion(pageAtlas, "lost", nullptr), nullptr);
    EXPECT_EQ(SkeletonRuntime_ErrorCount(), errorsBefore + 1);
    EXPECT_STREQ(SkeletonRuntime_LastError(), "Region not found: lost");
    SkAtlas_Dispose(pageAtlas);
}

} // namespace
