// Element pools: the picture elements loaded from one folder under "Pictures/" (with its subfolders), and
// the registry that shares them between sets and evicts them under the engine's limits. Also the
// recursive folder loader that pools and menu folders are loaded with.
#pragma once

#include "engine/element.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumivane
{

class TElementPool
{
public:
    std::string name;                                // folder name under "Pictures/", as a set file gives it
    std::vector<std::shared_ptr<TElement>> elements; // in loading order; emptied once the pool is freed
    uint8_t background = 0;                          // 1 for a pool of background pictures
    int32_t inSets = 0;                              // listed sets whose sources name this pool
    uint8_t locked = 0;                              // a locked pool is never evicted
    int32_t loadTime = 0;                            // ms the load took (folder and links)

    // Loads "Pictures/" + name (making room first), links the stacks of a picture pool from its
    // "links.vnl" (refusing links that would close a loop, with a level-1 line) and locks the pool.
    // level is the texture detail level (negative: textureLevel). Returns 0.
    int init(const std::string& name, int level, int background);
    // Frees every element of the pool (each with Free(0)) and empties the list. Returns 0.
    int Free();
};

// The registry: loaded pools that GetPool finds and EvictPools may evict; new pools go to the front.
extern std::vector<std::shared_ptr<TElementPool>>& poolList;
// Pools evicted since the last purge (already freed).
extern std::vector<std::shared_ptr<TElementPool>>& freedPools;
// Set to 1 whenever a pool is loaded or evicted; nothing sets it back.
extern int32_t poolsChanged;

// Sets the registries up empty (engine start-up). Calling it again empties them without freeing.
void InitPoolModule();

// The first registered pool of that name (exact) and kind; the level plays no part. With load non-zero a
// missing pool is loaded, registered at the front and returned; else null.
std::shared_ptr<TElementPool> GetPool(const std::string& name, int level, int background, int load);

// Evicts unlocked pools (fewest inSets, then smallest loadTime, then nearest the front) while
// totalElements + count > pictureLimit or the allocated memory > memoryLimit + bytes; pictureLimit 0 turns
// eviction off. Stops when no unlocked pool is left. Returns 0.
int EvictPools(int32_t count, int64_t bytes);

// Frees every registered pool and empties poolList and freedPools. Returns 0.
int FreeAllPools();

// Loads every loadable picture of the folder path and its subfolders (sorted listing; a folder already
// being walked is not entered again) into elements appended to list, drawing the progress display.
// Esc stops the folder being walked; a terminate request ends the program. Texture flags are 5 for the
// pictures of a folder whose own name contains "masked" (any case), else 0.
void LoadFolderElements(const std::string& path, int background, std::vector<std::shared_ptr<TElement>>& list,
                        int level);
// The same into a new list, which is returned.
std::vector<std::shared_ptr<TElement>> LoadFolderElements(const std::string& path, int background, int level);

} // namespace lumivane
