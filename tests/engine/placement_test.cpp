/*
 * Checks where pictures end up in a shape, and when they change next, by calling the placement
 * functions on plain pivots and reading back local pose, parent and countdown. The fixture sets up
 * a display without output, the shape module and the cameras, and feeds random draws from a
 * script, so a test can predict a result number by number. Tests about spreading and duplicates
 * switch to the seeded generator and look at properties of the whole list instead. Duplicate
 * avoidance is exercised through callbacks that say whether a destination stands on a taken point,
 * and through element lists. Order matters throughout: scripted values are consumed in the order
 * the placement draws them, and a script is rewound before it is reused.
 */
#include "engine/camera.h"
#include "engine/element.h"
#include "engine/placement.h"
#include "engine/shapes.h"
#include "platform/scene/display.h"
#include "platform/scene/entity.h"
#include "platform/scene/world.h"
#include "platform/system/memory.h"
#include "platform/system/random.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

namespace lumivane
{
namespace
{

// Absolute tolerance for positions and angles alike. The expected values are worked out by hand to
// about seven digits, while the placed ones carry the rounding of sines, cosines and matrix steps.
constexpr float tolerance = 1e-4f;

// The tables fill this by position, so the member order is part of their meaning: {0, 0, 1.27f, 0,
// -180, 0} is a z of 1.27 and a yaw of -180.
struct Pose
{
    float x, y, z, pitch, yaw, roll;
};

// The 0 asks for coordinates relative to the parent, while a 1, as in the reparenting test, asks
// for world coordinates. Two local poses can be compared only while both entities hang under the
// same parent.
Pose LocalPose(Entity e)
{
    return {EntityX(e, 0),     EntityY(e, 0),   EntityZ(e, 0),
            EntityPitch(e, 0), EntityYaw(e, 0), EntityRoll(e, 0)};
}

// Angles are compared as plain numbers, not modulo a full turn: a yaw of -360 does not match 0.
// The wrap cases in the table depend on this.
void ExpectPose(Entity e, const Pose& want)
{
    const Pose got = LocalPose(e);
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
    EXPECT_NEAR(got.pitch, want.pitch, tolerance);
    EXPECT_NEAR(got.yaw, want.yaw, tolerance);
    EXPECT_NEAR(got.roll, want.roll, tolerance);
}

// Destinations of a whole shape, with the duplicate test of the element list.
struct DestinationList
{
    std::vector<Entity> pivots;
    std::size_t self = 0;
};

// Walks the whole list for each question. The context must point to a DestinationList whose self
// already names the pivot being placed.
bool TakenInList(const void* context, Entity destination)
{
    const auto& list = *static_cast<const DestinationList*>(context);
    for (std::size_t k = 0; k < list.pivots.size(); ++k)
    {
        const Entity other = list.pivots[k];
        // Without the check on self the destination would find itself and every point would look
        // taken. Coordinates are compared exactly, with no tolerance, which works because the same
        // cell yields the same floats whichever picture stands on it.
        if (k != list.self && EntityX(other, 0) == EntityX(destination, 0) &&
            EntityY(other, 0) == EntityY(destination, 0) && EntityZ(other, 0) == EntityZ(destination, 0))
            return true;
    }
    return false;
}

// Anything a test needs hangs under anchor, and d is the one destination that the single-placement
// tests use again and again. The script is the random source from the start; a test that wants
// real random numbers calls SetRandomSource(nullptr) and then SeedRandom.
class Placement : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UseNullBackend(1920, 1080);
        InitShapeModule();
        InitCameras();
        SetRandomSource(&script);
        anchor = CreatePivot();
        d = CreatePivot(anchor);
    }
    void TearDown() override
    {
        // The source points at a member of this fixture, so it is detached before the fixture goes
        // away; otherwise the next draw would read a dead object.
        SetRandomSource(nullptr);
        FreeCameras();
        ClearWorld(1, 1, 1);
    }

    // Places all n destinations of a shape in index order, as the set does, with the duplicate test.
    DestinationList PlaceAll(int32_t shape, int32_t n, std::vector<float>* changeTimes = nullptr)
    {
        // All pivots exist before the first one is placed, so those still waiting already take
        // part in the duplicate test at the position a new pivot has.
        DestinationList list;
        for (int32_t k = 0; k < n; ++k)
            list.pivots.push_back(CreatePivot(anchor));
        for (int32_t k = 0; k < n; ++k)
        {
            // Has to be set before the call: the duplicate test reads it through the pointer while
            // the placement is running.
            list.self = static_cast<std::size_t>(k);
            const float t = PlaceDestinationInShape(list.pivots[static_cast<std::size_t>(k)], k, shape, n,
                                                    anchor, PositionTakenTest{&TakenInList, &list});
            if (changeTimes != nullptr)
                changeTimes->push_back(t);
        }
        return list;
    }

    ScriptedRandom script; // every draw gives its lower bound unless scripted
    Entity anchor;
    Entity d;
};

// One call and its expected result: picture i of n in the given shape, with the countdown in
// milliseconds.
struct PlaceCase
{
    int32_t shape;
    int32_t n;
    int32_t i;
    Pose want;
    float changeTime;
    const char* why;
};
// The script is empty for these rows, so draws give their lower bounds: a depth jitter of -5
// tenths (z = -0.5) and a countdown of 5000 on the walls. Rings have radius pictures / pi, so 4
// give 1.2732395 and a tube's ring of 10 gives 3.1830989. Walls step by 2.1: with 4 columns the
// first stands at -1.5 * 2.1 = -3.15, and index 9 is row 2, column 1, at (-3.15 + 2.1, -3.15 +
// 4.2) = (-1.05, 1.05). Crossed walls put n / 2 pictures, rounded down, on the first wall: 3 of 7,
// so index 3 opens the second.
const PlaceCase placeCases[] = {
    {1, 1, 0, {0, 0, -0.3183099f, 0, 0, 0}, 0, "circle of one: at -1/pi straight ahead"},
    {1, 4, 1, {-1.2732395f, 0, 0, 0, -90, 0}, 0, "circle: negative yaw steps put index 1 at -x"},
    {5, 4, 2, {0, 0, 1.2732395f, 0, -180, 0}, 0, "close circle: the same ring"},
    {2, 10, 0, {0, 0, -3.1830989f, 0, 0, 0}, 0, "vertical tube of ten: one ring at height 0"},
    {2, 15, 0, {0, -1.05f, -3.1830989f, 0, 0, 0}, 0, "the stack is centred with a real division"},
    {2, 20, 10, {0, 1.05f, -3.1830989f, 0, -360, 0}, 0, "-360 is not below -360: kept"},
    {2, 20, 11, {-1.8710140f, 1.05f, -2.5751815f, 0, -36, 0}, 0, "-396 wraps to -36"},
    {3, 20, 5, {0, -0.5f, 3.1830989f, 0, -180, -10}, 0, "vertical spiral: 0.3 a picture, rolled"},
    {6, 20, 10, {1.05f, 0, -3.1830989f, 0, 0, 0}, 0, "horizontal tube: at or below -360 wraps to 0"},
    {6, 20, 11, {1.05f, -1.8710140f, -2.5751815f, -36, 0, 0}, 0, "horizontal tube: pitch -36 tilts up"},
    {7, 20, 5, {-0.5f, 0, 3.1830989f, -180, 0, -10}, 0, "horizontal spiral along x"},
    {9, 24, 5, {0, -2.1f, 3.1830989f, -25, 0, -15}, 0, "track spiral: turned half round and tilted"},
    {10, 8, 4, {0, 1, -1.2732395f, 0, -360, 0}, 0, "tower: index 4 keeps yaw -360"},
    {10, 8, 5, {-1.2732395f, 1, 0, 0, -90, 0}, 0, "tower: index 5 wraps to -90 on the next storey"},
    {12, 10, 7, {4, -1.68f, -0.9f, 45, 0, 0}, 0, "waterfall: odd rows tip 45"},
    {12, 10, 2, {4, 0, 0, 10, 0, 0}, 0, "waterfall: even rows tip 10"},
    {11, 10, 9, {0, 6.3f, -0.5f, 0, 0, 0}, 5000, "wall track: Int(sqrt 10) = 3 columns, last row alone"},
    {8, 10, 0, {-3.15f, -3.15f, -0.5f, 0, 0, 0}, 5000, "wall: bottom left of 4 columns"},
    {8, 10, 9, {-1.05f, 1.05f, -0.5f, 0, 0, 0}, 5000, "wall: rows centred on the column count"},
    {17, 7, 0, {-1, -1, -0.5f, 0, 0, 0}, 5000, "crossed walls: first wall in the xy plane"},
    {17, 7, 2, {-1, 1, -0.5f, 0, 0, 0}, 5000, "crossed walls: first wall, second row"},
    {17, 7, 3, {-0.5f, -1, -1, 0, 90, 0}, 5000, "crossed walls: second wall turned 90"},
    {17, 7, 6, {-0.5f, 1, 1, 0, 90, 0}, 5000, "crossed walls: odd n puts the extra picture on wall two"},
    {17, 1, 0, {-0.5f, 0, 0, 0, 90, 0}, 5000, "crossed walls with one picture: no division by zero"},
};

TEST_F(Placement, PutsEachShapeWhereItsRuleSays)
{
    for (const PlaceCase& c : placeCases)
    {
        SCOPED_TRACE(c.why);
        script.script.clear();
        script.next = 0;
        // Starts from a pose that occurs in no expected row, so a rule that forgets to set a
        // coordinate or an angle shows up instead of passing on a leftover zero.
        PositionEntity(d, 7.0f, 7.0f, 7.0f, 0);
        RotateEntity(d, 3.0f, 3.0f, 3.0f, 0);
        const float changeTime = PlaceDestinationInShape(d, c.i, c.shape, c.n, anchor);
        ExpectPose(d, c.want);
        EXPECT_FLOAT_EQ(changeTime, c.changeTime);
        EXPECT_EQ(GetParent(d), anchor);
    }
}

TEST_F(Placement, WallsFillTheirGrids)
{
    std::set<float> xs;
    std::set<float> ys;
    for (int32_t i = 0; i < 10; ++i)
    {
        // Scripts the jitter alone, from -5 to 4 and so z from -0.5 to 0.4. The countdown drawn
        // after it falls back to its lower bound.
        script.script = {static_cast<int32_t>(i) - 5};
        script.next = 0;
        PlaceDestinationInShape(d, i, 8, 10, anchor);
        // Rounded to hundredths before going into the set, since the set compares floats exactly
        // and rounding noise would otherwise count as an extra column or row.
        xs.insert(std::round(EntityX(d, 0) * 100.0f) / 100.0f);
        ys.insert(std::round(EntityY(d, 0) * 100.0f) / 100.0f);
        EXPECT_NEAR(EntityZ(d, 0), (static_cast<float>(i) - 5.0f) / 10.0f, tolerance)
            << "depth jitter in tenths";
    }
    // Ten pictures fill rows of 4, 4 and 2. The rows are centred as if there were four of them, so
    // +3.15 appears among the columns but not among the rows.
    EXPECT_EQ(xs, (std::set<float>{-3.15f, -1.05f, 1.05f, 3.15f}));
    EXPECT_EQ(ys, (std::set<float>{-3.15f, -1.05f, 1.05f}));

    // Index 4 in 3 columns is row 1, column 1, hence (2.1, 2.1); this shape counts from 0 instead
    // of centring. The 3 becomes a z of 0.3, and swapped draws would fail both checks.
    script.script = {3, 12345};
    script.next = 0;
    EXPECT_FLOAT_EQ(PlaceDestinationInShape(d, 4, 11, 10, anchor), 12345.0f)
        << "jitter drawn before countdown";
    ExpectPose(d, {2.1f, 2.1f, 0.3f, 0, 0, 0});
}

TEST_F(Placement, NumbersWithoutRuleLeaveTheDestination)
{
    for (int32_t shape : {0, 19, 50, 99, 101, -3})
    {
        SCOPED_TRACE(shape);
        PositionEntity(d, 1.5f, -2.5f, 3.25f, 0);
        // Angles beyond a full turn are used because they reveal even a harmless-looking rewrite:
        // 400 must come back as 400 and not as 40. The comparisons below are exact for the same
        // reason.
        RotateEntity(d, 400.0f, -725.0f, 12.0f, 0);
        EXPECT_FLOAT_EQ(PlaceDestinationInShape(d, 3, shape, 10, anchor), 0.0f);
        const Pose got = LocalPose(d);
        EXPECT_EQ(got.x, 1.5f);
        EXPECT_EQ(got.y, -2.5f);
        EXPECT_EQ(got.z, 3.25f);
        EXPECT_EQ(got.pitch, 400.0f);
        EXPECT_EQ(got.yaw, -725.0f);
        EXPECT_EQ(got.roll, 12.0f);
    }
}

TEST_F(Placement, ReparentingKeepsTheWorldPose)
{
    const Entity other = CreatePivot();
    PositionEntity(other, 5.0f, 0.0f, 0.0f, 0);
    RotateEntity(other, 0.0f, 90.0f, 0.0f, 0);
    const Entity dest = CreatePivot(other);
    PositionEntity(dest, 0.0f, 1.0f, 2.0f, 0);
    PositionEntity(anchor, 0.0f, -3.0f, 0.0f, 0);
    // World coordinates have to be taken before the call, while dest still hangs under the turned
    // pivot.
    const float x = EntityX(dest, 1);
    const float y = EntityY(dest, 1);
    const float z = EntityZ(dest, 1);

    // Shape 0 has no rule of its own, so the change of parent is all that happens. The world y of
    // 1 must survive under an anchor at -3, which means the local y has to become 4.
    PlaceDestinationInShape(dest, 0, 0, 1, anchor);
    EXPECT_EQ(GetParent(dest), anchor);
    EXPECT_NEAR(EntityX(dest, 1), x, tolerance);
    EXPECT_NEAR(EntityY(dest, 1), y, tolerance);
    EXPECT_NEAR(EntityZ(dest, 1), z, tolerance);
}

TEST_F(Placement, LeavingGoesUnderTheCamera)
{
    PositionEntity(d, 3.0f, 3.0f, 3.0f, 0);
    // The anchor is passed but not used as parent here: the destination moves under cam, at a
    // fixed local offset, and the zero returned means no countdown.
    EXPECT_FLOAT_EQ(PlaceDestinationInShape(d, 2, leavingShapeNumber, 10, anchor), 0.0f);
    EXPECT_EQ(GetParent(d), cam);
    ExpectPose(d, {4, -2, 0, 0, 0, 0});
}

TEST_F(Placement, DrawsRandomNumbersInTheWrittenOrder)
{
    // Flats, 40 pictures on 16:9: k = 2, c = 2. Draws: x, y, z, then lying or upright, then the quarter
    // turn, then the countdown (lying flat: up to (n + 5) s).
    PositionEntity(camPivot, 0.0f, 0.0f, -10.0f, 0);
    // The first three draws are lattice steps of 2 units, so 1, -1, 2 become (2, -2, 4). The next
    // 1 chooses lying flat, with pitch +90 because the camera pivot is at negative z, and 3
    // quarter turns give yaw 270.
    script.script = {1, -1, 2, 1, 3, 7000};
    script.next = 0;
    EXPECT_FLOAT_EQ(PlaceDestinationInShape(d, 0, 4, 40, anchor), 7000.0f);
    ExpectPose(d, {2, -2, 4, 90, 270, 0});

    // Corner cube, 12 pictures: s = 3. Face 2 draws x, then z, then its roll, then the countdown.
    script.script = {2, 1, 3, 1, 9000};
    // A cell number j stands at 2j - s - 1, so with s = 3 the draws 1 and 3 give x = -2 and z = 2.
    // The face itself fixes y at 3, and one quarter turn gives roll 90.
    script.next = 0;
    EXPECT_FLOAT_EQ(PlaceDestinationInShape(d, 0, 13, 12, anchor), 9000.0f);
    ExpectPose(d, {-2, 3, 2, 90, 0, 90});

    // Cube, 24 pictures: s = 3. Face 4 (yaw 270) draws y, then z, and stands at x = -s.
    script.script = {4, 3, 1, 20000};
    // The same cell formula gives y = 2 * 3 - 4 = 2 and z = 2 * 1 - 4 = -2.
    script.next = 0;
    EXPECT_FLOAT_EQ(PlaceDestinationInShape(d, 0, 14, 24, anchor), 20000.0f);
    ExpectPose(d, {-3, 2, -2, 0, 270, 0});
}

// Which coordinate a cube face fixes, and at which sign, for each face orientation.
int FixedAxis(const Pose& p, int32_t s, int& sign)
{
    const std::array<float, 3> c = {p.x, p.y, p.z};
    // Returns -1 when no coordinate lies at distance s and -2 when more than one does, so a caller
    // needs just one check for a negative axis. Cells reach no further than s - 1, so for s = 3 a
    // coordinate is -2, 0 or 2 within a face and 3 or -3 across it. The sign is written only once
    // an axis has matched.
    int axis = -1;
    for (int a = 0; a < 3; ++a)
    {
        if (std::fabs(std::fabs(c[static_cast<std::size_t>(a)]) - static_cast<float>(s)) < tolerance)
        {
            if (axis != -1)
                return -2;
            axis = a;
            sign = c[static_cast<std::size_t>(a)] > 0 ? 1 : -1;
        }
    }
    return axis;
}

struct CubeCase
{
    int32_t shape;
    int32_t n;
    // The expected s, the smallest with faces * s * s greater than n. For 149 pictures on six
    // faces, 4 gives 96 and 5 gives 150, so s is 5. As the comparison is strict, at least one cell
    // stays spare.
    int32_t size;
    std::set<std::pair<int, int>> faces; // (axis, sign) allowed
    const char* why;
};

TEST_F(Placement, CubesUseFreeCellsOnTheirFaces)
{
    // Switches from the script to the seeded generator: the fixed seed keeps the run repeatable
    // while faces and cells vary.
    SetRandomSource(nullptr);
    SeedRandom(1234);
    const CubeCase cases[] = {
        {13, 12, 3, {{2, -1}, {0, 1}, {1, 1}}, "corner cube: 12 = 3 * 2 * 2 is not above 12, so s = 3"},
        {15, 26, 3, {{2, -1}, {0, 1}, {1, 1}}, "back corner cube: the same three faces"},
        {14, 24, 3, {{0, 1}, {0, -1}, {1, 1}, {1, -1}, {2, 1}, {2, -1}}, "cube: 24 = 6 * 4, so s = 3"},
        {16, 149, 5, {{0, 1}, {0, -1}, {1, 1}, {1, -1}, {2, 1}, {2, -1}}, "149 pictures on 150 cells"},
        {18, 40, 3, {{0, 1}, {0, -1}, {1, 1}, {1, -1}, {2, 1}, {2, -1}}, "inside cube"},
    };
    for (const CubeCase& c : cases)
    {
        SCOPED_TRACE(c.why);
        std::vector<float> changeTimes;
        const DestinationList list = PlaceAll(c.shape, c.n, &changeTimes);
        std::set<std::tuple<float, float, float>> seen;
        for (std::size_t k = 0; k < list.pivots.size(); ++k)
        {
            const Pose p = LocalPose(list.pivots[k]);
            int sign = 0;
            const int axis = FixedAxis(p, c.size, sign);
            ASSERT_GE(axis, 0) << "exactly one coordinate on a face";
            EXPECT_EQ(c.faces.count({axis, sign}), 1u) << "axis " << axis << " sign " << sign;
            for (int a = 0; a < 3; ++a)
            {
                if (a == axis)
                    continue;
                const float v = a == 0 ? p.x : (a == 1 ? p.y : p.z);
                const float cell = std::round(v);
                EXPECT_NEAR(v, cell, tolerance);
                EXPECT_LE(std::fabs(cell), static_cast<float>(c.size - 1));
                // Shifting by s - 1 makes the lowest cell 0, so the valid cells are the even
                // numbers. For s = 3, the cells -2, 0 and 2 become 0, 2 and 4.
                EXPECT_EQ((static_cast<int>(cell) + c.size - 1) % 2, 0) << "cells are 2 apart";
            }
            EXPECT_TRUE(seen.insert({p.x, p.y, p.z}).second) << "no two pictures on one cell";
            EXPECT_GE(changeTimes[k], 5000.0f);
            EXPECT_LE(changeTimes[k], static_cast<float>((2 * c.n + 5) * 1000));
        }
    }
}

TEST_F(Placement, FlatsFillTheLatticeFacingTheCamera)
{
    SetRandomSource(nullptr);
    SeedRandom(99);
    // One camera position on each side of the origin, since the direction in which a flat picture
    // lies depends on the sign of the camera's z.
    for (float camZ : {-10.0f, 5.0f})
    {
        SCOPED_TRACE(camZ);
        PositionEntity(camPivot, 0.0f, 0.0f, camZ, 0);
        std::vector<float> changeTimes;
        const DestinationList list = PlaceAll(4, 40, &changeTimes);
        std::set<std::tuple<float, float, float>> seen;
        for (std::size_t k = 0; k < list.pivots.size(); ++k)
        {
            const Pose p = LocalPose(list.pivots[k]);
            for (float v : {p.x, p.y, p.z})
            {
                EXPECT_EQ(std::fmod(v, 2.0f), 0.0f) << v;
                // With k = 2 and c = 2 there are five values from -4 to 4 on each axis, 125 points
                // for 40 pictures.
                EXPECT_LE(std::fabs(v), 4.0f);
            }
            EXPECT_TRUE(seen.insert({p.x, p.y, p.z}).second);
            // Pitch tells the two kinds apart, and they have different countdown limits: for 40
            // pictures 4 * 40 + 5 = 165 seconds upright, but 40 + 5 = 45 seconds lying.
            if (p.pitch == 0.0f)
            {
                EXPECT_LE(changeTimes[k], 165000.0f); // upright: up to (4n + 5) s
            }
            else
            {
                EXPECT_EQ(p.pitch, camZ <= 0.0f ? 90.0f : -90.0f) << "lying flat, face toward the camera";
                EXPECT_LE(changeTimes[k], 45000.0f); // lying flat: up to (n + 5) s
            }
            EXPECT_GE(changeTimes[k], 5000.0f);
            EXPECT_EQ(std::fmod(p.yaw, 90.0f), 0.0f);
        }
    }
}

TEST_F(Placement, OverfullFlatsStillEnd)
{
    // A very wide display flattens the lattice: 200 pictures give s = 3.76, k = 3, c = 1, so 7 x 3 x 7 = 147
    // points. Not every picture can find a free point; placing must still finish.
    UseNullBackend(4000, 100);
    SetRandomSource(nullptr);
    SeedRandom(5);
    // At least 200 - 147 = 53 pictures cannot have a point to themselves, so the placement must
    // accept a taken point at some stage instead of drawing forever.
    const DestinationList list = PlaceAll(4, 200);
    std::set<std::tuple<float, float, float>> seen;
    for (const Entity p : list.pivots)
        seen.insert({EntityX(p, 0), EntityY(p, 0), EntityZ(p, 0)});
    EXPECT_LE(seen.size(), 7u * 3u * 7u);
    EXPECT_GT(seen.size(), 100u) << "the redraws still spread the pictures";
    EXPECT_EQ(seen.size(), 7u * 3u * 7u) << "no point is shared while a free one is left";
}

// Taken everywhere but near `free` (when given): a grid with a single free point, or none.
struct OneFreePoint
{
    // When false, every point counts as taken and the coordinates below are ignored.
    bool any = true;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    // Counts the questions put to the callback, which is how the test measures the number of draws
    // and of cells tried.
    int asked = 0;
};

bool TakenButOne(const void* context, Entity destination)
{
    // The callback signature hands over a const pointer, but the counter has to change. The cast
    // is valid because the callers pass the address of a non-const object.
    auto& free = *static_cast<OneFreePoint*>(const_cast<void*>(context));
    ++free.asked;
    return !free.any || std::fabs(EntityX(destination, 0) - free.x) > tolerance ||
           std::fabs(EntityY(destination, 0) - free.y) > tolerance ||
           std::fabs(EntityZ(destination, 0) - free.z) > tolerance;
}

TEST_F(Placement, AfterTheDrawsTheOneFreeCellIsFound)
{
    // Corner cube of 3 pictures: s = 2, 12 cells, so 48 draws. Every draw gives its lower bound and lands
    // on the cell (-1, -1, -2); the only free cell is on the lying face, at (1, 2, 1).
    OneFreePoint free{true, 1.0f, 2.0f, 1.0f};
    // The draws keep hitting the same taken cell, so the result can come only from the search over
    // the cells that follows them.
    PlaceDestinationInShape(d, 0, 13, 3, anchor, PositionTakenTest{&TakenButOne, &free});
    EXPECT_NEAR(EntityX(d, 0), 1.0f, tolerance);
    EXPECT_NEAR(EntityY(d, 0), 2.0f, tolerance);
    EXPECT_NEAR(EntityZ(d, 0), 1.0f, tolerance);
    EXPECT_NEAR(EntityPitch(d, 0), 90.0f, tolerance) << "the cell's own face pose";

    // No free cell at all: every cell is tried once, and placing ends on a taken one.
    free = OneFreePoint{false};
    // The fresh value resets the counter, so the check below sees this call alone: 48 questions
    // from the draws plus 12 from trying each of the 3 * 2 * 2 cells.
    PlaceDestinationInShape(d, 0, 13, 3, anchor, PositionTakenTest{&TakenButOne, &free});
    EXPECT_EQ(free.asked, 48 + 12);
}

// Re-places random elements of a full-size list over and over, as the countdowns of a random shape do
// during a long show, and checks after each placement that no other destination shares its point.
void ExpectNoSharedPoints(int32_t shape, int32_t n, int replacements, Entity anchor)
{
    // Expects a real random source that the caller has seeded. The pivots start without a parent
    // and are compared by local coordinates once the first round of placing has put them under the
    // anchor.
    std::vector<std::shared_ptr<TElement>> list;
    for (int32_t k = 0; k < n; ++k)
    {
        auto element = std::make_shared<TElement>();
        element->destination = CreatePivot();
        list.push_back(element);
    }
    for (int32_t k = 0; k < n; ++k)
        PlaceElementInShape(list[static_cast<std::size_t>(k)], k, shape, list, anchor);
    std::set<std::tuple<float, float, float>> seen;
    for (const auto& element : list)
        seen.insert({EntityX(element->destination, 0), EntityY(element->destination, 0),
                     EntityZ(element->destination, 0)});
    // The replacements below assume a list without shared points; if this fails, the helper
    // returns here rather than report follow-up errors.
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(n)) << "the first placement of the shape";

    int shared = 0;
    int64_t allocationsBefore = 0;
    for (int r = 0; r < replacements; ++r)
    {
        // The baseline is taken halfway, so buffers may still grow during the first half. The loop
        // itself allocates nothing, so any later increase comes from the placement.
        if (r == replacements / 2)
            allocationsBefore = AllocationCount();
        const auto k = static_cast<std::size_t>(RandomInRange(0, n - 1));
        PlaceElementInShape(list[k], static_cast<int>(k), shape, list, anchor);
        const Entity mine = list[k]->destination;
        for (std::size_t other = 0; other < list.size(); ++other)
        {
            const Entity theirs = list[other]->destination;
            if (other != k && EntityX(theirs, 0) == EntityX(mine, 0) &&
                EntityY(theirs, 0) == EntityY(mine, 0) && EntityZ(theirs, 0) == EntityZ(mine, 0))
                ++shared;
        }
    }
    EXPECT_EQ(shared, 0) << "re-placements that put two pictures on one point";
    EXPECT_EQ(AllocationCount(), allocationsBefore) << "a re-placement during the show allocates nothing";
}

// While one picture is being placed anew, two points are free: its old one and the spare. On the
// flats, 1000 even draws over 1521 points miss both about a quarter of the time, so the search
// after the draws is exercised often.
TEST_F(Placement, NearlyFullGridsNeverPutTwoPicturesOnOnePoint)
{
    SetRandomSource(nullptr);
    SeedRandom(2026);
    {
        SCOPED_TRACE("cube: 149 pictures on 150 cells");
        ExpectNoSharedPoints(14, 149, 20000, anchor);
    }
    {
        // 1920 x 1080: k = 6, c = 4, so 13 x 9 x 13 = 1521 points and the 1000-draw cap binds.
        SCOPED_TRACE("flats: 1520 pictures on 1521 points");
        PositionEntity(camPivot, 0.0f, 0.0f, -10.0f, 0);
        ExpectNoSharedPoints(4, 1520, 3000, anchor);
    }
}

// Shape changes in a row, each placing every element of the list: through one count of taken points per
// change (as the set does), and against the walk of the list at every draw. With the same random numbers
// both must give the same destinations and countdowns, draw for draw, since each answer is the same.
struct ShapeChangeCase
{
    // A shape listed twice in a row starts its second change with the waiting elements still on
    // points of the same grid, where they can block those placed before them.
    std::vector<int32_t> shapes; // the list's shapes one after another
    int32_t n;
    int32_t width, height; // of the display: it shapes the flats lattice
    // The smaller of n and the number of grid points: 200 pictures give 200 on 343 points but 147
    // on 147.
    std::size_t points;    // distinct points the last shape must fill
    const char* why;
};

TEST_F(Placement, AShapeChangeThroughKeptPointsPlacesAsTheWalkOfTheListDoes)
{
    SetRandomSource(nullptr);
    PositionEntity(camPivot, 0.0f, 0.0f, -10.0f, 0);
    const ShapeChangeCase cases[] = {
        {{1, 4, 4}, 200, 1920, 1080, 200, "flats with room: 200 pictures on 343 points"},
        {{1, 4, 4}, 146, 4000, 100, 146, "flats one point short of full: 146 on 147"},
        {{1, 4, 4}, 200, 4000, 100, 147, "over-full flats: 200 on 147, every point used"},
        {{1, 14, 14}, 149, 1920, 1080, 149, "cube: 149 pictures on 150 cells"},
        {{1, 13, 15}, 26, 1920, 1080, 26, "corner cubes: 26 pictures on 27 cells"},
        {{14, 4, 17, 4}, 120, 1920, 1080, 120, "flats after a cube and after the crossed walls"},
    };
    for (const ShapeChangeCase& c : cases)
    {
        SCOPED_TRACE(c.why);
        UseNullBackend(c.width, c.height);
        // Two separate sets of pivots under one parent: each way of testing sees just its own
        // list, so neither run disturbs the other.
        std::vector<std::shared_ptr<TElement>> kept;
        DestinationList walked;
        for (int32_t k = 0; k < c.n; ++k)
        {
            auto element = std::make_shared<TElement>();
            element->destination = CreatePivot(anchor);
            kept.push_back(element);
            walked.pivots.push_back(CreatePivot(anchor));
        }
        TakenPoints points;
        uint32_t seed = 7;
        for (const int32_t shape : c.shapes)
        {
            SCOPED_TRACE(shape);
            SeedRandom(seed);
            // The counts describe where the list stood when they were built, so they are started
            // afresh for each change of shape.
            points.Reset();
            for (int32_t k = 0; k < c.n; ++k)
                PlaceElementInShape(kept[static_cast<std::size_t>(k)], k, shape, kept, anchor, points);
            // Must be the same seed as for the first run; the increment takes effect afterwards,
            // so the next shape gets different numbers.
            SeedRandom(seed++);
            std::vector<float> changeTimes;
            for (int32_t k = 0; k < c.n; ++k)
            {
                walked.self = static_cast<std::size_t>(k);
                changeTimes.push_back(PlaceDestinationInShape(walked.pivots[walked.self], k, shape, c.n,
                                                              anchor,
                                                              PositionTakenTest{&TakenInList, &walked}));
            }
            int differing = 0;
            for (std::size_t k = 0; k < kept.size(); ++k)
            {
                const Pose a = LocalPose(kept[k]->destination);
                const Pose b = LocalPose(walked.pivots[k]);
                // Compared exactly, angles and countdown included. A single different answer to
                // whether a point is taken would shift all later draws and show up here.
                if (a.x != b.x || a.y != b.y || a.z != b.z || a.pitch != b.pitch || a.yaw != b.yaw ||
                    a.roll != b.roll || kept[k]->changeTime != changeTimes[k])
                    ++differing;
            }
            EXPECT_EQ(differing, 0) << "elements placed otherwise than the walk places them";
        }
        std::set<std::tuple<float, float, float>> seen;
        for (const auto& element : kept)
            seen.insert({EntityX(element->destination, 0), EntityY(element->destination, 0),
                         EntityZ(element->destination, 0)});
        EXPECT_EQ(seen.size(), c.points) << "no point is shared while a free one is left";
    }
}

TEST_F(Placement, ElementCallsPlaceTheirDestination)
{
    std::vector<std::shared_ptr<TElement>> list;
    for (int k = 0; k < 3; ++k)
    {
        auto element = std::make_shared<TElement>();
        element->destination = CreatePivot();
        list.push_back(element);
    }
    // A running countdown, so that the zero expected after leaving cannot simply be the initial
    // value.
    list[1]->changeTime = 3000.0f;
    PlaceElementInShape(list[1], 1, leavingShapeNumber, list, anchor);
    EXPECT_EQ(list[1]->changeTime, 0.0f) << "the leaving move cancels a countdown";
    EXPECT_EQ(GetParent(list[1]->destination), cam);
    ExpectPose(list[1]->destination, {4, -2, 0, 0, 0, 0});

    script.script = {0, 7777};
    script.next = 0;
    PlaceElementInShape(list[0], 0, 11, list, anchor);
    EXPECT_EQ(list[0]->changeTime, 7777.0f);
    EXPECT_EQ(GetParent(list[0]->destination), anchor);

    // Corner cube, n = 3 (s = 2): list[2] is first drawn onto list[0]'s cell, then onto a free one.
    script.script = {0, 1, 1, 6000, 0, 1, 1, 6001, 0, 2, 1, 6002, 0, 2, 2, 6003};
    // The script is read in groups of four: face, two cell numbers and countdown. With s = 2,
    // cells 1 and 2 stand at -1 and 1. A rejected try uses up its countdown too, which is why
    // list[2] ends with 6002 and not 6001.
    script.next = 0;
    PlaceElementInShape(list[0], 0, 13, list, anchor);
    ExpectPose(list[0]->destination, {-1, -1, -2, 0, 0, 0});
    PlaceElementInShape(list[2], 2, 13, list, anchor);
    EXPECT_EQ(list[2]->changeTime, 6002.0f);
    ExpectPose(list[2]->destination, {1, -1, -2, 0, 0, 0});

    // Put on list[0]'s cell on purpose: ReplaceIfPositionTaken places it anew.
    PositionEntity(list[2]->destination, -1.0f, -1.0f, -2.0f, 0);
    // The script is not rewound, so this call reads the last group: cells 2 and 2 give (1, 1) on
    // the face at z = -2, with countdown 6003.
    ReplaceIfPositionTaken(list[2], 2, 13, list, anchor);
    EXPECT_EQ(list[2]->changeTime, 6003.0f);
    ExpectPose(list[2]->destination, {1, 1, -2, 0, 0, 0});
}

} // namespace
} // namespace lumivane
