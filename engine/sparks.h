// Sparks: short-lived coloured glows. A burst flies out where a picture (or a home button) is touched, and
// a trail of small ones follows the pointer while the mouse button is held. Every spark is a copy of one
// template sprite with a random colour, heading, speed and brightness; it fades, slows, moves straight on
// and is freed once it is nearly invisible.
#pragma once

#include "platform/scene/entity.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumivane
{

class TSpark : public std::enable_shared_from_this<TSpark>
{
public:
    Entity sprite;      // this spark's copy of sparkTemplate, without a parent (world position)
    float alpha = 0.0f; // brightness, 0.85 to 1.0 at birth; finished once not above 0.01
    float speed = 0.0f; // distance moved forward per Update call

    // Copies the template at (x, y, z) in the world, size x size, with a random colour and heading,
    // speed 0.1 .. 0.25 x speedFactor and alpha 0.85 .. 1.0, and appends itself to sparkList. Returns 0.
    // Call it on a spark held in a shared_ptr (SpawnSpark does), since the list keeps that pointer.
    int init(float x, float y, float z, float size, float speedFactor);
    // One frame: fades (alpha loses a tenth per delta unit), slows and moves on. Returns 1 once finished
    // (the sprite is then left as it was), else 0. Allocates nothing.
    int Update(float delta);
    // Frees the sprite and removes the spark from sparkList. Returns 0.
    int Free();
};

// The live sparks, in creation order. A set that ends waits until it is empty.
extern std::vector<std::shared_ptr<TSpark>> sparkList;
// The sprite every spark copies: under overlayCam, 20 units ahead, alpha 0.0001, additive. Null when no
// spark picture could be loaded (spawning then does nothing).
extern Entity sparkTemplate;
// A pivot under overlayCam that is moved under the pointer to place trail sparks.
extern Entity sparkParent;

// Engine start-up: registers the embedded "Data/spark.png" (a second call changes nothing) and empties
// sparkList without freeing.
void InitSparkModule();

// Builds sparkParent and the template (after the cameras exist). path names a disk picture (the kiosk's
// "Data/spark.png"); when it is empty, not an existing file, or cannot be read, the embedded
// "Data/spark.png" is used. vramReserved grows by the template's texture bytes only when one loaded.
void LoadSparkTemplate(const std::string& path);

// One spark at world (x, y, z); does nothing without a template.
void SpawnSpark(float x, float y, float z, float size, float speedFactor);
// count + 1 sparks at one point (26 for count 25), speed factor 1.0.
void SpawnSparkBurst(float x, float y, float z, int32_t count, float size);
// One small, slow spark under screen pixel (x, y) (origin top-left), at depth aspectMax2 in front of
// overlayCam, where a landscape screen is 4 units high.
void SpawnSparkAtScreen(float x, float y);

// One frame for every spark; frees at most one finished spark per call (the last finished in list
// order). Allocates nothing.
void UpdateSparks(float delta);
// Frees every spark and empties sparkList.
void FreeAllSparks();
// FreeAllSparks, then frees sparkParent (End3D).
void FreeSparkSystem();

} // namespace lumivane
