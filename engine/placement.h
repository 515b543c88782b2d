// Where each picture's destination stands in a shape: a position and orientation relative to the set's
// anchor pivot, and the countdown after which the set places the picture again.
//
// The work is done on the destination pivot; the element calls only hand their destination in. Random
// draws are made in a fixed order (x, then y, then z; face before cells), so a seeded or scripted
// generator gives the same placement everywhere.
#pragma once

#include "platform/scene/entity.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace lumivane
{

class TElement;

// Asked by the random shapes whether another destination of the list stands at exactly the local
// position of `destination`. A null test never finds one.
struct PositionTakenTest
{
    bool (*taken)(const void* context, Entity destination) = nullptr;
    const void* context = nullptr;
};

// Places `destination` for picture `index` (0-based) of `count` pictures (below 1 counts as 1) in `shape`,
// and returns the countdown in ms (0 for shapes without one). First D is parented to `parent` keeping
// its world pose (unless it already is); shape 100 then moves it under cam at (4, -2, 0). Numbers without
// a rule (0, 19-99, above 100, negative) leave D as it is. The random shapes re-draw while `taken` finds
// another destination on the same point, at most a bounded number of times; after that they take the
// first free point of their grid in a fixed order from a random one. An occupied point is kept only when
// every point of the grid is taken (an over-full lattice), so placing always ends.
float PlaceDestinationInShape(Entity destination, int32_t index, int32_t shape, int32_t count, Entity parent,
                              PositionTakenTest taken = {});

// The element form: places element->destination with n = list.size() and sets element->changeTime.
// Another element's destination at the very same local position counts as taken. Always returns 0.
int PlaceElementInShape(const std::shared_ptr<TElement>& element, int index, int shape,
                        const std::vector<std::shared_ptr<TElement>>& list, Entity parent);

// The taken points of one list for placements in a row. Valid until something other than those
// placements moves a destination of the list, or the list changes: Reset before each series. Its storage
// is kept from series to series, so once grown, placing allocates nothing.
class TakenPoints
{
public:
    TakenPoints();
    ~TakenPoints();
    TakenPoints(const TakenPoints&) = delete;
    TakenPoints& operator=(const TakenPoints&) = delete;

    // Forgets what was read: the next placement reads its list afresh.
    void Reset();

private:
    friend int PlaceElementInShape(const std::shared_ptr<TElement>& element, int index, int shape,
                                   const std::vector<std::shared_ptr<TElement>>& list, Entity parent,
                                   TakenPoints& points);
    struct Table;
    std::unique_ptr<Table> table_;
};

// The element form for one of several placements of one list in a row (a shape change places them all):
// `points` counts the points the list's destinations stand on, read at the first draw after its Reset and
// kept up to date by each placement made through it. Draws then ask a table instead of walking the list,
// and a crowded grid finds its free points without trying each one; the placements are the same as
// above, draw for draw. `index` is the element's place in the list.
int PlaceElementInShape(const std::shared_ptr<TElement>& element, int index, int shape,
                        const std::vector<std::shared_ptr<TElement>>& list, Entity parent,
                        TakenPoints& points);

// Places the element again (as above) when another element of the list has its destination at exactly
// the same local position. Always returns 0.
int ReplaceIfPositionTaken(const std::shared_ptr<TElement>& element, int index, int shape,
                           const std::vector<std::shared_ptr<TElement>>& list, Entity parent);

} // namespace lumivane
