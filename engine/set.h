// Sets: one group of the show. A set names the pictures and backgrounds it shows (pools under
// "Pictures/" or single picture files), the shapes it shows them in, how long each timed shape lasts and
// which sets may follow it. The kiosk reads sets from set files ("Tools.set", "Sets/<name>.set",
// "preview.set"); the home edition builds them in memory.
//
// A set file is six text lines (LF, CR dropped, later lines ignored, a missing line is empty):
//   1 picture sources (a list)   2 background pool names (a list)   3 shape numbers 1-18 (a list)
//   4 view time in seconds (0: no limit)   5 follow-up set names (a list)   6 1 shuffle, 0 keep order
// In a list every ", " and then every "," becomes a NUL byte; nothing else is trimmed.
//
// Sets live in std::shared_ptr. A set lists shared references to its elements: pool elements belong to
// their pool, elements loaded from single picture files belong to the set and are freed as soon as the
// set lets them go. The tool set takes its pools out of the pool registry and owns their elements.
#pragma once

#include "engine/element.h"
#include "engine/links.h"
#include "engine/pool.h"
#include "platform/scene/entity.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lumivane
{

class TImageSet : public std::enable_shared_from_this<TImageSet>
{
public:
    TImageSet() = default;
    TImageSet(const TImageSet&) = delete;
    TImageSet& operator=(const TImageSet&) = delete;

    std::string changeTime;     // modification time of the set file as decimal text; "" when built in memory
    std::string name;           // file name without folder and extension ("Tools" for the tool set)
    std::string picturePath;    // picture sources, NUL-separated: a picture file path or a pool name
    std::string backgroundPath; // background pool names, NUL-separated
    int32_t viewDuration = 0;   // ms each timed shape is shown; 0 = no time limit
    int32_t timeLeft = 0;       // ms left of the current shape
    std::string nextSet;        // follow-up set names, NUL-separated
    uint8_t randomize = 0;      // non-zero: shuffle pictures and backgrounds at every preparation
    Entity anchorPivot;         // parent of the shape's destinations; made by LoadSet, freed by DeactivateSet
    int64_t vramsize = 0;       // texture bytes chosen by the last preparation (64-bit: sums overflow 32)
    uint8_t imagesLoaded = 0;   // the element lists hold the set's sources
    std::vector<std::shared_ptr<TElement>> pictures;    // pictures held back (over budget, stack children)
    std::vector<std::shared_ptr<TElement>> bgpictures;  // backgrounds held back
    std::vector<std::shared_ptr<TElement>> sprites;     // pictures on show; position = index in the shape
    std::vector<std::shared_ptr<TElement>> backgrounds; // backgrounds in rotation
    int32_t activeShape = 0;          // the shape on show (1-18); 100 during the leaving move
    std::deque<intobject> shapesQue;  // the set's shapes, in order
    std::deque<intobject> stepShapes; // shapes still to come in this showing, taken from the front
    uint8_t expired = 0;              // finished; waits to hand over to a follow-up

    // --- Set file (set_file.cpp) ---

    // Reads the set file at path into this set, takes the set off the screen and empties its element
    // lists. isTool non-zero: this becomes toolSet, loads every source at once (its pools leave the
    // registry), is trimmed to vramScope / 4 - vramReserved and reserves its texture bytes. Any other set
    // is appended to allSets unless listed. Returns 1 when the file was read; 0 when it could not be read
    // (nothing changed, nothing listed).
    int Init(const std::string& path, int isTool);

    // --- Loading and the texture budget (set_load.cpp) ---

    // Hides every element of the four lists that still has a sprite and detaches it. Returns 0.
    int HideContents();
    // Takes the set off the screen (not the tool set: its elements and locks stay), unlocks its pools and
    // frees anchorPivot. Returns 0.
    int DeactivateSet();
    // Adds the bytes of sprites and backgrounds to vramsize, then drops elements from the ends (the last
    // two backgrounds last) while vramsize > budget. The tool set frees what it drops. Logs the count at
    // level 4. Returns 0.
    int TrimToVram(int64_t budget);
    // Empties the four lists (single-file elements are freed with them) and clears imagesLoaded. Returns 0.
    int UnloadPools();
    // 1 when the set's sources of the pool's kind name the pool, else 0.
    int UsingPool(const TElementPool& pool) const;
    // The same test by name and kind.
    int IncludesPool(std::string_view poolName, int background) const;
    // Fills sprites and backgrounds from the sources (single files, then pools); Esc after a single file
    // stops the picture sources. The tool set's picture pools, and background pools when detach is
    // non-zero, leave the pool registry. Returns 0.
    int LoadPools(int detach);
    // Sets `locked` of the set's registered pools. Returns 0.
    int SetPoolLocks(int lock);
    // Loads (when needed), budgets and stages the set's elements: backgrounds up to 15 % of
    // B = vramScope - vramReserved, pictures up to B, then backgrounds into what is left. Returns 0.
    int PrepPictures();
    // Makes this set the one on show (re-reading a changed set file; a set whose file is gone is unlisted,
    // switched away from and let go). Returns 0.
    int LoadSet();

    // --- Show cycle (set_cycle.cpp) ---

    // Starts the next queued shape (the leaving move when none is left). Returns 0.
    int AdvanceShape(int reposition, int instant);
    // Shows `shape` at once; the queue continues behind it. Returns 0.
    int ForceShape(int shape);
    // One frame of the set. Returns the number of open elements counted before their update.
    // Allocates nothing unless it starts a shape or switches sets.
    int Update(float delta, int autoSwitch);
    // Starts the leaving move (shape 100): the nearest picture leaves first. Returns 0.
    int Deconstruct();
    // Opens the stack whose picture is under screen pixel (x, y) of cam; picking nothing closes every
    // open picture. Returns the touched element, or null.
    std::shared_ptr<TElement> HandleInputHit(int x, int y);
    // The first open element of sprites, or null.
    std::shared_ptr<TElement> GetActiveElement() const;
    // Closes every open element and places it back into the shape. Returns 0.
    int DeactivateAllElements();
    // Places every closed element of sprites into the shape. Returns 0.
    int RepositionAllElements();
    // Shows the element and starts its flight to its place `index` in the current shape. Returns 0.
    int RepositionElement(const std::shared_ptr<TElement>& element, int index);
    // Marks the set expired; brings in a tool-set background, or hands over when autoSwitch is non-zero,
    // every showing background is the tool set's and fully visible, and no spark is alive. Returns 0.
    int ExpireSet(int autoSwitch);
    // Loads a follow-up drawn at random; without a listed one, falls back to the tool set's follow-ups.
    // The tool set without one logs the fatal line and ends the program with status 1. Returns 0.
    int SwitchToNextSet();
    // freeElements non-zero: frees every listed element first; then empties the lists. Returns 0.
    int Free(int freeElements);

private:
    // The set file this set was read from ("" when built in memory); LoadSet checks it for changes.
    std::string setFile_;
};

// Every listed set, in the order added; the tool set is not listed.
extern std::vector<std::shared_ptr<TImageSet>> allSets;
// The tool set: an empty set at start and after FreeAllSets. Never null.
extern std::shared_ptr<TImageSet> toolSet;
// The set on show; null at start and after FreeAllSets.
extern std::shared_ptr<TImageSet> activeSet;
// Set loads completed since the program started, counted by LoadSet as it finishes. A set that follows
// itself is reloaded as the same object: comparing this count, not activeSet, tells every load apart.
extern uint64_t setLoadCount;

// Engine start-up: empties allSets, clears activeSet and makes a fresh empty tool set. Frees nothing.
void InitImageSetModule();

// Reads "Sets/" + name + ".set" as a listed set, then its follow-ups. Returns 0 when there is no such
// file or it cannot be read, 2 when a set of the name it would get is listed already, 1 when read.
int AddSetByName(const std::string& name);
// AddSetByName for every non-empty follow-up name of set. Returns 0.
int AddFollowupSets(const std::shared_ptr<TImageSet>& set);
// The first listed set named exactly name, or null.
std::shared_ptr<TImageSet> FindSet(std::string_view name);
// The name a set read for follow-up name gets: the file name of "Sets/" + name + ".set" without folder
// and extension ("sub/x" gives "x"; "Night Sky" stays "Night Sky").
std::string SetNameForFollowup(std::string_view name);
// Lets every listed set go (its single-file elements are freed), frees the tool set's elements, and
// leaves no listed set, no active set and a fresh tool set. Returns 0.
int FreeAllSets();
// Unloads listed sets whose pools were evicted, recounts inSets and frees the registered pools no listed
// set names (one level-3 line each). Does nothing until a pool has been loaded or evicted. Returns 0.
int PurgeUnneededPools();

} // namespace lumivane
