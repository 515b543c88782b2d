// Shape placement: the destination of every picture of the active set, relative to the set's anchor.
//
// Notation carried over from the shape descriptions: "/" of two counts is a real division, "div" an
// integer one; floor, ceil and square roots are taken in double, and so is every sum that mixes them in.
// Random numbers are drawn into locals one by one, in the order the rules name them.
#include "engine/placement.h"

#include "engine/camera.h"
#include "engine/detail/point_counts.h"
#include "engine/element.h"
#include "engine/maths.h"
#include "engine/shapes.h"
#include "platform/scene/display.h"
#include "platform/system/random.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace lumivane
{

namespace
{

constexpr float wallSpacing = 2.1f;
constexpr float changeTimeWall = 5000.0f;
// A random shape re-draws while its point is taken, but never more often than this (and never more than
// four draws per point of its grid): an over-full lattice has no free point, and near full the draws
// would be many. After the last draw the grid is searched for a free point instead.
constexpr int64_t maxRedraws = 1000;
constexpr int64_t minRedraws = 16;

float R(int32_t a, int32_t b)
{
    return static_cast<float>(RandomInRange(a, b));
}

// R(5000, (perPicture * n + 5) * 1000) in ms, the upper bound kept within an Int for huge lists.
float Countdown(int32_t perPicture, int32_t n)
{
    const int64_t upper = (static_cast<int64_t>(perPicture) * n + 5) * 1000;
    const int64_t bounded = std::min<int64_t>(upper, std::numeric_limits<int32_t>::max());
    return R(5000, static_cast<int32_t>(bounded));
}

float Jitter()
{
    return R(-5, 5) / 10.0f;
}

float Radius10()
{
    return static_cast<float>(CircleRadius(10));
}

int32_t Cell(int32_t s)
{
    return 2 * RandomInRange(1, s) - s - 1;
}

// Height (or x) of ring i in a tube of n pictures, ten to a ring, rings 2.1 apart, centred.
double TubeOffset(int32_t i, int32_t n)
{
    return std::floor(i / 10.0) * 2.1 - std::ceil(n / 10.0) * 2.1 / 2.0 + 1.05;
}

// Height (or x) of picture i on a helix of ten pictures a turn rising 0.3 a picture.
double HelixOffset(int32_t i, int32_t n)
{
    return (static_cast<float>(i) / 10.0f) * 3.0f - std::ceil(n / 10.0) * 3.0 / 2.0 + 1.0;
}

// Cube size s for `faces` faces: the smallest s from ceil(sqrt(n div faces)) with faces * s * s above n.
int32_t CubeSize(int32_t n, int32_t faces)
{
    auto s = static_cast<int64_t>(std::ceil(std::sqrt(static_cast<double>(n / faces))));
    while (faces * s * s <= n)
        ++s;
    return static_cast<int32_t>(s);
}

int64_t RedrawBound(int64_t points, int32_t n)
{
    if (n > points)
        return minRedraws; // no free point may exist: a few draws only spread the doubles
    return std::clamp<int64_t>(4 * points, minRedraws, maxRedraws);
}

struct FlatsLattice
{
    int32_t k = 0; // half width and depth in lattice steps
    int32_t c = 0; // half height in lattice steps
};

FlatsLattice LatticeFor(int32_t n)
{
    const double s = std::max(1.0, std::sqrt(std::sqrt(static_cast<double>(n))));
    const auto w = static_cast<float>(GraphicsWidth());
    const auto h = static_cast<float>(GraphicsHeight());
    // Without a display size the lattice is as high as it is wide.
    const float heightPerWidth = (w > 0.0f && h > 0.0f) ? h / w : 1.0f;
    FlatsLattice lattice;
    lattice.k = static_cast<int32_t>(s);
    lattice.c = static_cast<int32_t>(std::ceil(s * static_cast<double>(heightPerWidth)));
    return lattice;
}

float DrawFlat(Entity d, int32_t n, const FlatsLattice& lattice)
{
    const float x = 2.0f * R(-lattice.k, lattice.k);
    const float y = 2.0f * R(-lattice.c, lattice.c);
    const float z = 2.0f * R(-lattice.k, lattice.k);
    PositionEntity(d, x, y, z, 0);
    // Lying flat, a picture shows its face to the side the camera comes from.
    const float q = EntityZ(camPivot, 0) <= 0.0f ? R(0, 1) : R(-1, 0);
    const float quarter = R(0, 3);
    RotateEntity(d, 90.0f * q, 90.0f * quarter, 0.0f, 0);
    if (EntityPitch(d, 0) == 0.0f)
        return Countdown(4, n);
    return Countdown(1, n);
}

// Lattice point j (0 .. points - 1), x fastest, then z, then y. Only the position changes: the pose and
// the countdown of the last draw stay.
void PlaceFlatAt(Entity d, const FlatsLattice& lattice, int64_t j)
{
    const int64_t side = 2 * static_cast<int64_t>(lattice.k) + 1;
    const auto ix = static_cast<int32_t>(j % side);
    const auto iz = static_cast<int32_t>(j / side % side);
    const auto iy = static_cast<int32_t>(j / (side * side));
    PositionEntity(d, 2.0f * static_cast<float>(ix - lattice.k), 2.0f * static_cast<float>(iy - lattice.c),
                   2.0f * static_cast<float>(iz - lattice.k), 0);
}

// Cell value r (1 .. s) as the rules draw it: -(s-1), -(s-3), ..., s-1.
int32_t CellValue(int64_t r, int32_t s)
{
    return static_cast<int32_t>(2 * r - s - 1);
}

// Face f of the corner cube, cells a and b along the face's two axes (x and y, y and z, x and z).
void PlaceCornerCubeCell(Entity d, int32_t s, int32_t face, int32_t a, int32_t b, float roll)
{
    const auto fa = static_cast<float>(a);
    const auto fb = static_cast<float>(b);
    if (face == 0)
    {
        PositionEntity(d, fa, fb, 0.0f, 0);
        RotateEntity(d, 0.0f, 0.0f, 0.0f, 0);
    }
    else if (face == 1)
    {
        PositionEntity(d, 0.0f, fa, fb, 0);
        RotateEntity(d, 0.0f, 90.0f, 0.0f, 0);
    }
    else
    {
        PositionEntity(d, fa, 0.0f, fb, 0);
        RotateEntity(d, 90.0f, 0.0f, roll, 0);
    }
    MoveEntity(d, 0.0f, 0.0f, -static_cast<float>(s));
}

// Draws face, cells, the roll of the lying face, then the countdown; `roll` keeps the roll drawn.
float DrawCornerCubeCell(Entity d, int32_t n, int32_t s, float& roll)
{
    const int32_t face = RandomInRange(0, 2);
    const int32_t a = Cell(s);
    const int32_t b = Cell(s);
    roll = face == 2 ? 90.0f * R(0, 1) : 0.0f;
    PlaceCornerCubeCell(d, s, face, a, b, roll);
    return Countdown(2, n);
}

// Face f of the cube (0-2 face the -z, +x and +y sides; 3-5 the opposite ones), cells a and b.
void PlaceCubeCell(Entity d, int32_t s, int32_t face, int32_t a, int32_t b)
{
    constexpr float facePitch[6] = {0.0f, 0.0f, 90.0f, 0.0f, 0.0f, 270.0f};
    constexpr float faceYaw[6] = {0.0f, 90.0f, 0.0f, 180.0f, 270.0f, 0.0f};
    const auto fa = static_cast<float>(a);
    const auto fb = static_cast<float>(b);
    switch (face % 3)
    {
    case 0:
        PositionEntity(d, fa, fb, 0.0f, 0);
        break;
    case 1:
        PositionEntity(d, 0.0f, fa, fb, 0);
        break;
    default:
        PositionEntity(d, fa, 0.0f, fb, 0);
        break;
    }
    RotateEntity(d, facePitch[face], faceYaw[face], 0.0f, 0);
    MoveEntity(d, 0.0f, 0.0f, -static_cast<float>(s));
}

float DrawCubeCell(Entity d, int32_t n, int32_t s)
{
    const int32_t face = RandomInRange(0, 5);
    const int32_t a = Cell(s);
    const int32_t b = Cell(s);
    PlaceCubeCell(d, s, face, a, b);
    return Countdown(2, n);
}

// Cell j (0 .. faces * s * s - 1) of a cube: face, then the first cell, then the second.
struct CubeCellIndex
{
    int32_t face = 0;
    int32_t a = 0;
    int32_t b = 0;
};

CubeCellIndex CubeCellAt(int64_t j, int32_t s)
{
    const int64_t perFace = static_cast<int64_t>(s) * s;
    const int64_t rest = j % perFace;
    return {static_cast<int32_t>(j / perFace), CellValue(rest / s + 1, s), CellValue(rest % s + 1, s)};
}

// Which grid a random shape searches: the shape (one of each family), its sizes and its point count.
struct GridId
{
    int32_t shape = 0;
    int32_t a = 0;
    int32_t b = 0;
    int64_t points = 0;
    friend bool operator==(const GridId&, const GridId&) = default;
};

// Draws with `draw` while the point is taken, at most a bounded number of draws. When the last draw is
// still taken, the grid's points are tried in a fixed order from a random one (place(j) puts D on point j
// of 0 .. points - 1) and the first free one is kept, so two pictures share a point only when every point
// is taken. `taken` answers whether D's point is taken and finds that free point. Returns the countdown of
// the last draw.
template <typename Taken, typename Draw, typename Place>
float DrawUntilFree(Entity d, const GridId& grid, int32_t n, Taken& taken, Draw draw, Place place)
{
    float changeTime = draw();
    const int64_t bound = RedrawBound(grid.points, n);
    for (int64_t attempt = 1; attempt < bound; ++attempt)
    {
        if (!taken.Taken(d))
            return changeTime;
        changeTime = draw();
    }
    if (grid.points <= 0 || !taken.Taken(d))
        return changeTime;
    const int64_t start =
        RandomInRange(0, static_cast<int32_t>(std::min<int64_t>(grid.points - 1, INT32_MAX)));
    taken.PlaceOnFreePoint(d, grid, start, place);
    return changeTime;
}

// Points asked of a PositionTakenTest: the free point is found by trying each point in turn.
class TestedPoints
{
public:
    explicit TestedPoints(const PositionTakenTest& test) : test_(test) {}

    bool Taken(Entity d) const { return test_.taken != nullptr && test_.taken(test_.context, d); }

    // Leaves D on the first free point from `start` on, or on the one before `start` when none is free.
    template <typename Place> void PlaceOnFreePoint(Entity d, const GridId& grid, int64_t start, Place& place)
    {
        for (int64_t step = 0; step < grid.points; ++step)
        {
            place((start + step) % grid.points);
            if (!Taken(d))
                return;
        }
    }

private:
    PositionTakenTest test_;
};

// A destination's point as the exact comparison sees it (no key: it stands nowhere).
std::optional<detail::PointKey> KeyOf(Entity e)
{
    return detail::MakePointKey(EntityX(e, 0), EntityY(e, 0), EntityZ(e, 0));
}

void PlaceRing(Entity d, int32_t i, int32_t n)
{
    PositionEntity(d, 0.0f, 0.0f, 0.0f, 0);
    RotateEntity(d, 0.0f, -(360.0f / static_cast<float>(n)) * static_cast<float>(i), 0.0f, 0);
    MoveEntity(d, 0.0f, 0.0f, -static_cast<float>(CircleRadius(n)));
}

struct ListContext
{
    const TElement* self = nullptr;
    const std::vector<std::shared_ptr<TElement>>* list = nullptr;
};

// Another element's destination at exactly the same local position. Elements without a live destination
// (their pool freed them) stand nowhere and block nothing.
bool ListPositionTaken(const void* context, Entity destination)
{
    const auto& ctx = *static_cast<const ListContext*>(context);
    const float x = EntityX(destination, 0);
    const float y = EntityY(destination, 0);
    const float z = EntityZ(destination, 0);
    for (const auto& other : *ctx.list)
    {
        if (!other || other.get() == ctx.self || !other->destination)
            continue;
        if (EntityX(other->destination, 0) == x && EntityY(other->destination, 0) == y &&
            EntityZ(other->destination, 0) == z)
            return true;
    }
    return false;
}

int32_t CountOf(const std::vector<std::shared_ptr<TElement>>& list)
{
    return static_cast<int32_t>(std::min<std::size_t>(list.size(), std::numeric_limits<int32_t>::max()));
}

// The points of one list's destinations, for placements of its elements in a row: read from the list at
// the first question, then moved by each placement made through it. It answers as the walk of the list
// (ListPositionTaken) does, as long as nothing else moves a destination of the list.
class ListPointTable
{
public:
    void Reset() { read_ = nullptr; }

    // A placement of `self`, element `index` of `list`, begins: its own point stops counting.
    void Begin(const std::vector<std::shared_ptr<TElement>>& list, const TElement* self, int index)
    {
        list_ = &list;
        self_ = self;
        index_ = index;
        selfSlot_ = -1;
        if (read_ != &list || slots_.size() != list.size())
        {
            read_ = nullptr;
            return;
        }
        selfSlot_ = SlotOf(self, index);
        if (selfSlot_ < 0)
            read_ = nullptr; // not listed when read: read the list as it is now
        else
            RemoveSelf();
    }

    bool Taken(Entity d)
    {
        if (read_ == nullptr)
            Read();
        const std::optional<detail::PointKey> key = KeyOf(d);
        return key && counts_.Count(*key) > 0;
    }

    // Leaves D on the first free point from `start` on, or on the one before `start` when none is free:
    // the points TestedPoints would try in turn, found by their free bits.
    template <typename Place> void PlaceOnFreePoint(Entity d, const GridId& grid, int64_t start, Place& place)
    {
        if (!(grid_ == grid))
        {
            counts_.BeginGrid(grid.points);
            for (int64_t j = 0; j < grid.points; ++j)
            {
                place(j);
                if (const std::optional<detail::PointKey> key = KeyOf(d))
                    counts_.MarkGridPoint(j, *key);
            }
            grid_ = grid;
        }
        const int64_t j = counts_.FirstFree(start);
        place(j >= 0 ? j : (start + grid.points - 1) % grid.points);
    }

    // The placement has ended: its destination's new point counts.
    void End(Entity d)
    {
        if (read_ != nullptr && selfSlot_ >= 0)
        {
            Slot& slot = slots_[static_cast<std::size_t>(selfSlot_)];
            slot.key = d ? KeyOf(d) : std::nullopt;
            if (slot.key)
                counts_.Add(*slot.key);
        }
        self_ = nullptr;
        selfSlot_ = -1;
    }

private:
    struct Slot
    {
        const TElement* element = nullptr;
        // None: it stands nowhere (no live destination, or a NaN coordinate).
        std::optional<detail::PointKey> key;
    };

    void Read()
    {
        read_ = list_;
        counts_.Clear();
        grid_ = GridId{};
        slots_.clear();
        counts_.Reserve(list_->size());
        for (const auto& other : *list_)
        {
            Slot slot{other.get(), std::nullopt};
            if (other && other->destination)
                slot.key = KeyOf(other->destination);
            if (slot.key)
                counts_.Add(*slot.key);
            slots_.push_back(slot);
        }
        selfSlot_ = SlotOf(self_, index_);
        RemoveSelf();
    }

    void RemoveSelf()
    {
        if (selfSlot_ >= 0 && slots_[static_cast<std::size_t>(selfSlot_)].key)
            counts_.Remove(*slots_[static_cast<std::size_t>(selfSlot_)].key);
    }

    // Where `element` stands in the list read: at `index` as a rule, else found by a search; -1 when absent.
    std::ptrdiff_t SlotOf(const TElement* element, int index) const
    {
        if (element == nullptr)
            return -1;
        if (index >= 0 && static_cast<std::size_t>(index) < slots_.size() &&
            slots_[static_cast<std::size_t>(index)].element == element)
            return index;
        const auto at = std::find_if(slots_.begin(), slots_.end(),
                                     [&](const Slot& slot) { return slot.element == element; });
        return at == slots_.end() ? -1 : at - slots_.begin();
    }

    const std::vector<std::shared_ptr<TElement>>* list_ = nullptr; // of the placement under way
    const std::vector<std::shared_ptr<TElement>>* read_ = nullptr; // the list the slots were read from
    const TElement* self_ = nullptr;
    int index_ = -1;
    std::ptrdiff_t selfSlot_ = -1;
    std::vector<Slot> slots_;
    detail::PointCounts counts_;
    GridId grid_; // the grid whose free points counts_ follows (none: 0 points)
};

// PlaceDestinationInShape with `taken` telling taken points and finding free ones (TestedPoints or
// ListPointTable).
template <typename Taken>
float PlaceInShape(Entity destination, int32_t index, int32_t shape, int32_t count, Entity parent,
                   Taken& taken)
{
    const Entity d = destination;
    const int32_t i = index;
    const int32_t n = std::max(count, 1);
    if (GetParent(d) != parent)
        EntityParent(d, parent, 1);

    switch (shape)
    {
    case 1:
    case 5:
        PlaceRing(d, i, n);
        return 0.0f;
    case 2:
        PositionEntity(d, 0.0f, static_cast<float>(TubeOffset(i, n)), 0.0f, 0);
        RotateEntity(d, 0.0f, -36.0f * static_cast<float>(i), 0.0f, 0);
        while (EntityYaw(d, 0) < -360.0f)
            TurnEntity(d, 0.0f, 360.0f, 0.0f, 0);
        MoveEntity(d, 0.0f, 0.0f, -Radius10());
        return 0.0f;
    case 3:
        PositionEntity(d, 0.0f, static_cast<float>(HelixOffset(i, n)), 0.0f, 0);
        RotateEntity(d, 0.0f, -36.0f * static_cast<float>(i), -10.0f, 0);
        MoveEntity(d, 0.0f, 0.0f, -Radius10());
        return 0.0f;
    case 4:
    {
        const FlatsLattice lattice = LatticeFor(n);
        const int64_t side = 2 * static_cast<int64_t>(lattice.k) + 1;
        const int64_t points = side * side * (2 * static_cast<int64_t>(lattice.c) + 1);
        return DrawUntilFree(
            d, GridId{4, lattice.k, lattice.c, points}, n, taken, [&] { return DrawFlat(d, n, lattice); },
            [&](int64_t j) { PlaceFlatAt(d, lattice, j); });
    }
    case 6:
        PositionEntity(d, static_cast<float>(TubeOffset(i, n)), 0.0f, 0.0f, 0);
        RotateEntity(d, -36.0f * static_cast<float>(i), 0.0f, 0.0f, 0);
        while (EntityPitch(d, 0) <= -360.0f)
            TurnEntity(d, 360.0f, 0.0f, 0.0f, 0);
        MoveEntity(d, 0.0f, 0.0f, -Radius10());
        return 0.0f;
    case 7:
        PositionEntity(d, static_cast<float>(HelixOffset(i, n)), 0.0f, 0.0f, 0);
        RotateEntity(d, -36.0f * static_cast<float>(i), 0.0f, -10.0f, 0);
        MoveEntity(d, 0.0f, 0.0f, -Radius10());
        return 0.0f;
    case 8:
    {
        const auto cols = static_cast<int32_t>(std::ceil(std::sqrt(static_cast<double>(n))));
        const int32_t row = i / cols;
        const int32_t col = i - cols * row;
        const double centre = -cols * 2.1 / 2.0 + 1.05;
        const float z = Jitter();
        PositionEntity(d, static_cast<float>(col * 2.1 + centre), static_cast<float>(row * 2.1 + centre), z,
                       0);
        RotateEntity(d, 0.0f, 0.0f, 0.0f, 0);
        return changeTimeWall;
    }
    case 9:
    {
        const float y =
            (static_cast<float>(i) / 10.0f) * 3.0f - (static_cast<float>(n) / 10.0f) * 3.0f / 2.0f;
        PositionEntity(d, 0.0f, y, 0.0f, 0);
        RotateEntity(d, 0.0f, -36.0f * static_cast<float>(i), -15.0f, 0);
        MoveEntity(d, 0.0f, 0.0f, -Radius10());
        TurnEntity(d, -25.0f, 180.0f, 0.0f, 0);
        return 0.0f;
    }
    case 10:
    {
        const double y = std::floor(i / 4.0) * 2.1 - (static_cast<float>(n) / 4.0f) * 2.1 / 2.0 + 1.0;
        PositionEntity(d, 0.0f, static_cast<float>(y), 0.0f, 0);
        RotateEntity(d, 0.0f, -90.0f * static_cast<float>(i), 0.0f, 0);
        while (EntityYaw(d, 0) < -360.0f)
            TurnEntity(d, 0.0f, 360.0f, 0.0f, 0);
        MoveEntity(d, 0.0f, 0.0f, -static_cast<float>(CircleRadius(4)));
        return 0.0f;
    }
    case 11:
    {
        const auto cols = static_cast<int32_t>(std::sqrt(static_cast<double>(n)));
        const int32_t row = i / cols;
        const int32_t col = i - cols * row;
        const float z = Jitter();
        PositionEntity(d, static_cast<float>(col) * wallSpacing, static_cast<float>(row) * wallSpacing, z, 0);
        RotateEntity(d, 0.0f, 0.0f, 0.0f, 0);
        return Countdown(2, n);
    }
    case 12:
    {
        const int32_t row = i / 5;
        const int32_t col = i - 5 * row;
        const auto r = static_cast<float>(row);
        PositionEntity(d, 2.0f * static_cast<float>(col), -1.68f * r, -0.9f * r, 0);
        RotateEntity(d, row % 2 != 0 ? 45.0f : 10.0f, 0.0f, 0.0f, 0);
        return 0.0f;
    }
    case 13:
    case 15:
    {
        const int32_t s = CubeSize(n, 3);
        const int64_t cells = 3 * static_cast<int64_t>(s) * s;
        float roll = 0.0f;
        return DrawUntilFree(
            d, GridId{13, s, 0, cells}, n, taken, [&] { return DrawCornerCubeCell(d, n, s, roll); },
            [&](int64_t j)
            {
                const CubeCellIndex c = CubeCellAt(j, s);
                PlaceCornerCubeCell(d, s, c.face, c.a, c.b, c.face == 2 ? roll : 0.0f);
            });
    }
    case 14:
    case 16:
    case 18:
    {
        const int32_t s = CubeSize(n, 6);
        const int64_t cells = 6 * static_cast<int64_t>(s) * s;
        return DrawUntilFree(
            d, GridId{14, s, 0, cells}, n, taken, [&] { return DrawCubeCell(d, n, s); },
            [&](int64_t j)
            {
                const CubeCellIndex c = CubeCellAt(j, s);
                PlaceCubeCell(d, s, c.face, c.a, c.b);
            });
    }
    case 17:
    {
        const int32_t half = n / 2;
        // One picture gives half 0; a wall of at least one column keeps the division defined.
        const int32_t s = std::max(1, static_cast<int32_t>(std::ceil(std::sqrt(static_cast<double>(half)))));
        if (i < half)
        {
            const int32_t row = i / s;
            const int32_t col = i - s * row;
            const float z = Jitter();
            PositionEntity(d, static_cast<float>(2 * col - s + 1), static_cast<float>(2 * row - s + 1), z, 0);
            RotateEntity(d, 0.0f, 0.0f, 0.0f, 0);
        }
        else
        {
            const int32_t j = i - half;
            const int32_t row = j / s;
            const int32_t col = j - s * row;
            const float x = Jitter();
            PositionEntity(d, x, static_cast<float>(2 * row - s + 1), static_cast<float>(2 * col - s + 1), 0);
            RotateEntity(d, 0.0f, 90.0f, 0.0f, 0);
        }
        return changeTimeWall;
    }
    case leavingShapeNumber:
        EntityParent(d, cam, 1);
        PositionEntity(d, 4.0f, -2.0f, 0.0f, 0);
        RotateEntity(d, 0.0f, 0.0f, 0.0f, 0);
        return 0.0f;
    default:
        return 0.0f;
    }
}

} // namespace

struct TakenPoints::Table
{
    ListPointTable points;
};

TakenPoints::TakenPoints() : table_(std::make_unique<Table>()) {}

TakenPoints::~TakenPoints() = default;

void TakenPoints::Reset()
{
    table_->points.Reset();
}

float PlaceDestinationInShape(Entity destination, int32_t index, int32_t shape, int32_t count, Entity parent,
                              PositionTakenTest taken)
{
    TestedPoints tested(taken);
    return PlaceInShape(destination, index, shape, count, parent, tested);
}

int PlaceElementInShape(const std::shared_ptr<TElement>& element, int index, int shape,
                        const std::vector<std::shared_ptr<TElement>>& list, Entity parent,
                        TakenPoints& points)
{
    if (!element)
        return 0;
    ListPointTable& table = points.table_->points;
    table.Begin(list, element.get(), index);
    element->changeTime = PlaceInShape(element->destination, index, shape, CountOf(list), parent, table);
    table.End(element->destination);
    return 0;
}

int PlaceElementInShape(const std::shared_ptr<TElement>& element, int index, int shape,
                        const std::vector<std::shared_ptr<TElement>>& list, Entity parent)
{
    // A placement on its own reads the list afresh; the table keeps its storage for the next one.
    static TakenPoints points;
    points.Reset();
    return PlaceElementInShape(element, index, shape, list, parent, points);
}

int ReplaceIfPositionTaken(const std::shared_ptr<TElement>& element, int index, int shape,
                           const std::vector<std::shared_ptr<TElement>>& list, Entity parent)
{
    if (!element)
        return 0;
    const ListContext context{element.get(), &list};
    if (ListPositionTaken(&context, element->destination))
        PlaceElementInShape(element, index, shape, list, parent);
    return 0;
}

} // namespace lumivane
