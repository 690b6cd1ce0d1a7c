/*
 * Checks a motion path from its control points up to the script built-ins. A CPath turns control
 * points into computed points with running distances, and positions, speeds and length are read
 * from those, so the tests set points, read results and compare them with values worked out by
 * hand. Further tests work on the global path table, first through its C++ functions and then
 * through built-ins called by name, which must report missing paths by value or by error. The last
 * test loads paths from package text and reads them back from the table.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "game/registrars/game_registrars.h"
#include "objects/asset_names.h"
#include "objects/motion/path.h"
#include "objects/motion/path_table.h"
#include "script/builtins/builtin_functions.h"
#include "script/errors/runtime_error.h"
#include "script/values/ref_string.h"
#include "support/call_builtin.h"
#include "support/package_fixture.h"
#include "support/scope_end.h"
#include "support/vm_fixture.h"

namespace {

// Sets kind, closing, precision and points in one call, so a test can build a path inside an
// expression. The closed argument has no default because a closing segment changes both the length
// and the computed point count.
CPath Through(std::vector<PathPoint> points, int32_t kind, int32_t closed, int32_t precision = 4) {
    CPath path;
    path.Set(kind, closed, precision, std::move(points));
    return path;
}

// Packs x, y and speed into a vector so that one EXPECT_EQ compares all three exactly; the
// expected values are chosen to be exact in float. The argument t is a fraction of the path's
// length, not a point index.
std::vector<float> At(const CPath& path, float t) {
    const PathPoint p = path.GetPosition(t);
    return {p.x, p.y, p.speed};
}

// Drops the speed and distance of the computed points, leaving only the shape to compare.
std::vector<std::vector<float>> ComputedXY(const CPath& path) {
    std::vector<std::vector<float>> points;
    for (const PathComputedPoint& p : path.Computed()) points.push_back({p.x, p.y});
    return points;
}

// The table is the process's one table: each test starts it empty and leaves it so.
class PathTable : public ::testing::Test {
protected:
    void SetUp() override { Path_FreeAll(); }
    void TearDown() override { Path_FreeAll(); }
};

TEST(Paths, AStraightPathComputesItsPointsLengthAndPositions) {
    CPath open = Through({{0, 0, 100}, {100, 0, 100}, {100, 100, 50}}, PATH_STRAIGHT, 0);
    EXPECT_EQ(open.Computed().size(), 3u);
    EXPECT_EQ(open.GetLength(), 200.0f);
    // The length is 100 + 100, so 0.5 lands at distance 100, exactly on the middle point.
    EXPECT_EQ(At(open, 0.5f), (std::vector<float>{100, 0, 100}));
    // Distance 150 is halfway along the second segment: y is 50 and the speed is halfway between
    // 100 and 50, that is 75.
    EXPECT_EQ(At(open, 0.75f), (std::vector<float>{100, 50, 75}));
    EXPECT_EQ(At(open, -1.0f), (std::vector<float>{0, 0, 100})) << "clamped to the start";
    EXPECT_EQ(At(open, 7.0f), (std::vector<float>{100, 100, 50})) << "clamped to the end";
    CPath closed = Through({{0, 0, 100}, {100, 0, 100}, {100, 100, 100}}, PATH_STRAIGHT, 1);
    // Closing repeats the first point at the end, so three control points give four computed ones.
    // The added segment from (100, 100) to (0, 0) is 100 times the square root of 2, about 141.42.
    EXPECT_EQ(closed.Computed().size(), 4u);
    EXPECT_NEAR(closed.GetLength(), 200.0f + 141.42f, 0.01f);
    EXPECT_EQ(At(closed, 1.0f), (std::vector<float>{0, 0, 100})) << "back at the start";
}

TEST(Paths, SmoothPathsSubdivideTheirCurves) {
    EXPECT_EQ(ComputedXY(Through({{0, 0, 100}, {50, 0, 100}}, PATH_SMOOTH, 0)),
              (std::vector<std::vector<float>>{{0, 0}, {50, 0}}))
        << "two points: a straight segment";
    EXPECT_EQ(ComputedXY(Through({{7, 9, 100}}, PATH_SMOOTH, 0)), (std::vector<std::vector<float>>{{7, 9}, {7, 9}}))
        << "one point, twice";
    EXPECT_EQ(ComputedXY(Through({{0, 0, 100}, {100, 0, 100}, {100, 100, 100}}, PATH_SMOOTH, 0, 0)),
              (std::vector<std::vector<float>>{{0, 0}, {100, 100}}))
        << "precision 0: the first and the last control point";
    // Precision 1: one point on the curve from (50, 0) through (100, 0) to (100, 50).
    EXPECT_EQ(ComputedXY(Through({{0, 0, 100}, {100, 0, 100}, {100, 100, 100}}, PATH_SMOOTH, 0, 1)),
              (std::vector<std::vector<float>>{{0, 0}, {87.5f, 12.5f}, {100, 100}}));
    // The middle speed of 200 lies above both ends, so interpolated speeds must stay at 100 or
    // more.
    const CPath curve = Through({{0, 0, 100}, {100, 0, 200}, {100, 100, 100}}, PATH_SMOOTH, 0, 4);
    ASSERT_GT(curve.Computed().size(), 4u);
    // Starts below zero so that the first point, at distance 0, passes the same check as the
    // others. Equal neighbouring distances are accepted too.
    float previous = -1;
    for (const PathComputedPoint& p : curve.Computed()) {
        EXPECT_GE(p.distance, previous) << "distances grow along the path";
        EXPECT_GE(p.speed, 100.0f);
        previous = p.distance;
    }
    EXPECT_EQ(curve.GetLength(), curve.Computed().back().distance);
    const CPath loop = Through({{0, 0, 100}, {100, 0, 100}, {100, 100, 100}, {0, 100, 100}}, PATH_SMOOTH, 1, 3);
    EXPECT_EQ(ComputedXY(loop).front(), ComputedXY(loop).back()) << "a closed curve ends where it began";
}

TEST(Paths, SettersKeepTheirRangesAndPositionsWithoutLengthGiveTheFirstPoint) {
    CPath path;
    // A new path is straight, closed and of precision 4. Tests that want an open path must
    // therefore call SetClosed(0) themselves.
    EXPECT_EQ(path.GetKind(), PATH_STRAIGHT);
    EXPECT_EQ(path.GetClosed(), 1);
    EXPECT_EQ(path.GetPrecision(), 4);
    EXPECT_EQ(At(path, 0.5f), (std::vector<float>{0, 0, 100})) << "no points";
    // Only 1 selects the smooth kind here; 5 and -1 both fall back to straight rather than keeping
    // the previous kind.
    path.SetKind(5);
    EXPECT_EQ(path.GetKind(), PATH_STRAIGHT);
    path.SetKind(1);
    EXPECT_EQ(path.GetKind(), PATH_SMOOTH);
    path.SetKind(-1);
    EXPECT_EQ(path.GetKind(), PATH_STRAIGHT);
    // Precision is clamped to 0 to 8 instead of being refused: 20 becomes 8 and -3 becomes 0.
    path.SetPrecision(20);
    EXPECT_EQ(path.GetPrecision(), 8);
    path.SetPrecision(-3);
    EXPECT_EQ(path.GetPrecision(), 0);
    // With a total length of 0 a fraction cannot select a place, so the first point answers, with
    // its own speed of 30 and not the 80 of the second.
    CPath still = Through({{5, 6, 30}, {5, 6, 80}}, PATH_STRAIGHT, 0);
    EXPECT_EQ(At(still, 0.5f), (std::vector<float>{5, 6, 30})) << "points that coincide";
    EXPECT_EQ(still.GetPoint(9).speed, 1.0f);
    EXPECT_EQ(still.GetPoint(-1).x, 0.0f);
}

TEST(Paths, PointsAreAddedInsertedChangedAndDeletedWithinRange) {
    CPath path;
    // Left closed, the path would count the way back to its first point in every length below.
    path.SetClosed(0);
    EXPECT_EQ(path.AddPoint(0, 0, 100), 0);
    EXPECT_EQ(path.AddPoint(10, 0, 100), 1);
    // Inserting at 1 puts the new point before the old point 1, which moves up to index 2. The
    // order becomes (0, 0), (5, 5), (10, 0).
    path.InsertPoint(1, 5, 5, 100);
    path.InsertPoint(9, 1, 1, 1);  // out of range: nothing
    path.InsertPoint(-1, 1, 1, 1); // likewise
    ASSERT_EQ(path.GetCount(), 3);
    EXPECT_EQ(path.GetPoint(1).y, 5.0f);
    path.ChangePoint(2, 10, 5, 100);
    path.ChangePoint(3, 99, 99, 99);
    // Point 2 is now (10, 5): the first segment spans 5 by 5, the square root of 50, and the
    // second is 5 long. The change at index 3 equals the count and is ignored.
    EXPECT_EQ(path.GetLength(), std::sqrt(50.0f) + 5.0f);
    path.DeletePoint(0);
    path.DeletePoint(7);
    EXPECT_EQ(path.GetCount(), 2);
    EXPECT_EQ(path.GetLength(), 5.0f);
    // Source and target are the same list here, so an append must not go on reading points that it
    // has just added.
    path.Append(&path);
    EXPECT_EQ(path.GetCount(), 4) << "a path appended to itself doubles";
    path.ClearPoints();
    EXPECT_EQ(path.GetCount(), 0);
    EXPECT_EQ(path.GetLength(), 0.0f);
    EXPECT_TRUE(path.Computed().empty());
}

// Points added one by one are computed once, when the path is next read: 300,000 of them take a
// moment, not one computation of the whole path per point.
TEST(Paths, ManyAddedPointsAreComputedOnceWhenRead) {
    for (const int32_t kind : {PATH_STRAIGHT, PATH_SMOOTH}) {
        CPath path;
        path.SetClosed(0);
        path.SetKind(kind);
        constexpr int32_t kPoints = 300000;
        for (int32_t i = 0; i < kPoints; ++i) path.AddPoint(static_cast<float>(i), 0.0f, 100.0f);
        EXPECT_EQ(path.GetCount(), kPoints);
        // Unit steps along x add up to one less than the number of points. Whole numbers of this
        // size are exact in float, so equality can be demanded.
        EXPECT_EQ(path.GetLength(), static_cast<float>(kPoints - 1)) << kind;
        EXPECT_EQ(path.GetPosition(1.0f).x, static_cast<float>(kPoints - 1));
        // A change after a read is seen by the next one.
        path.ChangePoint(kPoints - 1, static_cast<float>(kPoints), 0.0f, 100.0f);
        EXPECT_EQ(path.GetLength(), static_cast<float>(kPoints)) << kind;
    }
}

// Each step works on the result of the one before, so the expected values depend on the order of
// the calls.
TEST(Paths, TransformationsWorkAboutTheCentre) {
    CPath path = Through({{0, 0, 100}, {10, 0, 100}, {10, 20, 50}}, PATH_STRAIGHT, 0);
    float cx, cy;
    path.GetCenter(&cx, &cy);
    // The centre is that of the bounding box, x 0 to 10 and y 0 to 20. The mean of the three
    // points would be about (6.67, 6.67).
    EXPECT_EQ(std::vector<float>({cx, cy}), std::vector<float>({5, 10}));
    path.Mirror();
    EXPECT_EQ(path.GetPoint(0).x, 10.0f);
    path.Flip();
    EXPECT_EQ(path.GetPoint(2).y, 0.0f);
    // Scaling works on the offset from the centre (5, 10). Point 0 is at (10, 20) after the mirror
    // and the flip, so x becomes 5 + 5 * 2 = 15 and y becomes 10 + 10 * 0.5 = 15.
    path.Rescale(2, 0.5f);
    EXPECT_EQ(std::vector<float>({path.GetPoint(0).x, path.GetPoint(0).y}), std::vector<float>({15, 15}));
    path.Shift(-15, -15);
    EXPECT_EQ(std::vector<float>({path.GetPoint(0).x, path.GetPoint(0).y}), std::vector<float>({0, 0}));
    path.Reverse();
    EXPECT_EQ(path.GetPoint(2).x, 0.0f);
    // Reversing carries the speeds along with the points: the last point's 50 is now first.
    EXPECT_EQ(path.GetPoint(0).speed, 50.0f);
    CPath bar = Through({{0, 0, 100}, {10, 0, 100}}, PATH_STRAIGHT, 0);
    // The bar turns about (5, 0), so its left end moves to (5, 5), below the centre on screen. The
    // comparisons allow a small error for the trigonometry.
    bar.Rotate(90);
    EXPECT_NEAR(bar.GetPoint(0).x, 5.0f, 1e-5f);
    EXPECT_NEAR(bar.GetPoint(0).y, 5.0f, 1e-5f) << "counter-clockwise on a y-down screen";
    EXPECT_NEAR(bar.GetPoint(1).y, -5.0f, 1e-5f);
    CPath empty;
    empty.GetCenter(&cx, &cy);
    EXPECT_EQ(std::vector<float>({cx, cy}), std::vector<float>({0, 0}));
}

// The linear scan serves as the reference for the faster search; both must choose the same segment
// for any distance tried, including distances before the start and past the end.
TEST(Paths, TheSegmentSearchFindsTheScansSegment) {
    CPath path;
    path.SetClosed(0);
    // Steps of 3 across and 4 up or down make every segment 5 long, so 50 points span a distance
    // of 245.
    for (int i = 0; i < 50; ++i) path.AddPoint(static_cast<float>(i * 3), static_cast<float>((i % 2) * 4), 100);
    path.AddPoint(147, 4, 100); // a zero-length segment
    for (float d = -1.0f; d <= path.GetLength() + 1.0f; d += 0.37f)
        ASSERT_EQ(path.SegmentBySearch(d), path.SegmentByScan(d)) << "at distance " << d;
    // Ties between neighbouring segments occur exactly at the points, which the steps of 0.37
    // could miss. The last two points share one distance because of the zero-length segment.
    for (const PathComputedPoint& p : path.Computed())
        ASSERT_EQ(path.SegmentBySearch(p.distance), path.SegmentByScan(p.distance)) << "on a point";
}

// Indices must stay stable, since callers hold paths by number: deleting empties a slot but keeps
// it counted. After the third add the count is 3 while 2 paths exist.
TEST_F(PathTable, SlotsAreNeverReusedAndNamesFollowTheirIndex) {
    EXPECT_EQ(Path_Add(), 0);
    EXPECT_STREQ(Path_GetName(0), "__newpath0");
    EXPECT_EQ(Path_Add(), 1);
    EXPECT_TRUE(Path_Delete(0));
    EXPECT_FALSE(Path_Delete(0));
    EXPECT_STREQ(Path_GetName(0), "<undefined>");
    EXPECT_EQ(Path_Add(), 2) << "a new slot at the end";
    EXPECT_EQ(Path_Count(), 3);
    EXPECT_EQ(Path_CountExisting(), 2);
    Path_Find(1)->AddPoint(1, 2, 3);
    EXPECT_EQ(Path_Duplicate(1), 3);
    EXPECT_STREQ(Path_GetName(3), "__newpath3");
    EXPECT_EQ(Path_Find(3)->GetPoint(0).speed, 3.0f);
    EXPECT_EQ(Path_Duplicate(0), -1);
    EXPECT_EQ(Path_FindByName("__newpath2"), 2);
    EXPECT_EQ(Path_FindByName("__newpath0"), -1);
    EXPECT_STREQ(Asset_GetName(2, 5), "__newpath2");
    // For an empty slot the asset lookup gives a null pointer, whereas Path_GetName gives the text
    // "<undefined>".
    EXPECT_EQ(Asset_GetName(0, 5), nullptr);
    EXPECT_TRUE(Path_Assign(0, 1)) << "an empty target gets a path";
    EXPECT_EQ(Path_Find(0)->GetCount(), 1);
    // Assigning can refill a deleted slot but does not extend the table, so index 9 fails as
    // target and as source.
    EXPECT_FALSE(Path_Assign(9, 1));
    EXPECT_FALSE(Path_Assign(1, 9));
}

TEST_F(PathTable, TheBuiltInsReadAndChangeTheTable) {
    int32_t found;
    // Functions registered by an earlier test in the same process are still there, so registration
    // runs only if path_add is unknown.
    if (!Function_Find("path_add", &found)) RegisterResourceFunctions();
    // Turns a result that is not a number into -999, which no expectation here uses, so a wrong
    // kind of value cannot pass as 0 or -1.
    auto real = [](const RValue& v) { return v.kind == KIND_NUMBER ? v.real : -999.0; };
    const double index = real(CallBuiltin("path_add", {}));
    EXPECT_EQ(index, 0.0);
    const RValue added = CallBuiltin("path_add_point", {RValue_Number(0), RValue_Number(0), RValue_Number(0), RValue_Number(100)});
    EXPECT_EQ(added.kind, KIND_UNDEFINED) << "no point index";
    CallBuiltin("path_add_point", {RValue_Number(0), RValue_Number(0), RValue_Number(30), RValue_Number(40)});
    // Opened before measuring: the closed path would go 30 down and 30 back, a length of 60.
    CallBuiltin("path_set_closed", {RValue_Number(0), RValue_Number(0)});
    EXPECT_EQ(real(CallBuiltin("path_get_length", {RValue_Number(0)})), 30.0);
    EXPECT_EQ(real(CallBuiltin("path_get_y", {RValue_Number(0), RValue_Number(0.5)})), 15.0);
    // Halfway between speeds 100 and 40 is 70.
    EXPECT_EQ(real(CallBuiltin("path_get_speed", {RValue_Number(0), RValue_Number(0.5)})), 70.0);
    EXPECT_EQ(real(CallBuiltin("path_get_point_speed", {RValue_Number(0), RValue_Number(99)})), 1.0);
    EXPECT_EQ(real(CallBuiltin("path_get_point_x", {RValue_Number(0), RValue_Number(99)})), 0.0);
    CallBuiltin("path_set_kind", {RValue_Number(0), RValue_Number(7)});
    EXPECT_EQ(real(CallBuiltin("path_get_kind", {RValue_Number(0)})), 0.0);
    EXPECT_EQ(real(CallBuiltin("path_delete", {RValue_Number(0)})), 1.0);
    // After the delete these getters answer -1 instead of raising an error, while path_get_closed
    // answers 0 and path_get_name a text.
    for (const char* getter : {"path_get_length", "path_get_kind", "path_get_number", "path_get_precision"})
        EXPECT_EQ(real(CallBuiltin(getter, {RValue_Number(0)})), -1.0) << getter;
    EXPECT_EQ(real(CallBuiltin("path_get_x", {RValue_Number(0), RValue_Number(0)})), -1.0);
    EXPECT_EQ(real(CallBuiltin("path_get_closed", {RValue_Number(0)})), 0.0);
    RValue name = CallBuiltin("path_get_name", {RValue_Number(0)});
    EXPECT_STREQ(RValue_GetText(&name), "<undefined>");
    // The text belongs to the value, so the value is released only after the comparison.
    RValue_Free(&name);
}

TEST_F(PathTable, MissingPathsAreRuntimeErrorsWhereTheBuiltInsSaySo) {
    int32_t found;
    if (!Function_Find("path_add", &found)) RegisterResourceFunctions();
    // Slot 0 must exist, so that each case fails for the reason it names: 0 is a real path and 5 a
    // missing one.
    ASSERT_EQ(Path_Add(), 0);
    struct Case {
        const char* name;
        std::vector<double> arguments;
        const char* message;
    };
    const Case cases[] = {
        {"path_duplicate", {5}, "Trying to duplicate non-existing path."},
        {"path_assign", {0, 0}, "ERROR: Can not assign a path to itself!"},
        {"path_assign", {0, 5}, "Error assigning a path."},
        {"path_append", {5, 0}, "Appending to non-existing path."},
        {"path_append", {0, 5}, "Appending a non-existing path."},
        {"path_delete", {5}, "Trying to delete non-existing path."},
    };
    for (const Case& c : cases) {
        std::vector<RValue> arguments;
        for (double a : c.arguments) arguments.push_back(RValue_Number(a));
        std::string error;
        try {
            CallBuiltin(c.name, arguments);
        } catch (const CVVTLException& e) {
            // If nothing is thrown the text stays empty, the search for the message finds nothing
            // and the case fails.
            error = e.Message();
        }
        // Searches for the message as a part of the text, so the error may carry more around it.
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
    }
}

TEST(PathPackage, ThePathChunkLoadsEverySlot) {
    LoadedPackage package(
        "path pth_square {\n kind 0\n closed 7\n precision 6\n point 0 0\n point 10 0 50\n point 10 10\n}\n"
        "path empty\n"
        "path \"pth_curve\" {\n kind 1\n point 0 0\n point 40 0\n point 40 40\n}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    ASSERT_EQ(Path_Count(), 3);
    // The entry without a body holds its index without a path, which keeps pth_curve at 2.
    EXPECT_FALSE(Path_Exists(1));
    const CPath* square = Path_Find(0);
    ASSERT_NE(square, nullptr);
    EXPECT_STREQ(Path_GetName(0), "pth_square");
    EXPECT_EQ(square->GetClosed(), 1) << "any nonzero value closes";
    EXPECT_EQ(square->GetPrecision(), 6);
    EXPECT_EQ(square->GetPoint(1).speed, 50.0f);
    // The path is closed, so two sides of 10 are followed by the diagonal back from (10, 10) to
    // (0, 0).
    EXPECT_EQ(square->GetLength(), 20.0f + std::sqrt(200.0f));
    EXPECT_EQ(Path_FindByName("pth_curve"), 2);
    EXPECT_EQ(Path_Find(2)->GetKind(), PATH_SMOOTH);
}

} // namespace
