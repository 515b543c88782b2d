#pragma once
// Internals shared by the 2D layer's sources: the drawing state, the GL pipeline that draws triangle
// lists, and the per-context texture names of images and glyph atlases.

#include "platform/scene/pixmap.h"

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace lumivane::detail
{

// One corner of a 2D triangle, in target pixels.
struct Vertex2D
{
    float x = 0.0f;
    float y = 0.0f;
    float u = 0.0f;
    float v = 0.0f;
    uint8_t r = 255;
    uint8_t g = 255;
    uint8_t b = 255;
    uint8_t a = 255;
};
static_assert(sizeof(Vertex2D) == 20);

struct State2D
{
    int32_t red = 255;
    int32_t green = 255;
    int32_t blue = 255;
    float alpha = 1.0f;
    int32_t blend = 3;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float lineWidth = 1.0f;
    int32_t clsRed = 0;
    int32_t clsGreen = 0;
    int32_t clsBlue = 0;
};
const State2D& Current2DState();

// True when draw calls reach GL now: a GL context is current and the target has a size.
bool Can2DDraw();

// The current colour and alpha as vertex bytes.
void CurrentVertexColour(uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a);

// Draws the triangles (3 vertices each) with `texture` (0: plain white) under the current blend mode.
// `text` keeps letter shapes in the opaque modes (alpha test at one half). Needs Can2DDraw().
void SubmitTriangles(std::span<const Vertex2D> vertices, uint32_t texture, bool text);

// Appends the two triangles of an axis-aligned quad.
void AppendQuad(std::vector<Vertex2D>& out, float x0, float y0, float x1, float y1, float u0, float v0,
                float u1, float v1, uint8_t r, uint8_t g, uint8_t b, uint8_t a);

// A vertex buffer reused by every draw call (cleared, never shrunk).
std::vector<Vertex2D>& ScratchVertices();

// Uploads a format-6 pixmap as a new GL texture in the current context (shrunk first when larger than
// the context's texture limit); 0 when GL refuses it. `filtered` chooses linear or nearest sampling.
uint32_t UploadTexture2D(const TPixmap& rgba, bool filtered);
// Deletes a texture name of the current context (0 is ignored).
void DeleteTexture2D(uint32_t name);

// GL names of one picture in the contexts it was uploaded to (a few at once: the display and the
// window canvases). A name is deleted only while its own context is current; names of contexts that
// ended went with them.
class ContextTextures
{
public:
    ContextTextures() = default;
    ContextTextures(const ContextTextures&) = delete;
    ContextTextures& operator=(const ContextTextures&) = delete;
    ~ContextTextures();

    // The name in the current context whose content version is `version`, uploading `rgba` when there
    // is none yet (or an older version, which is deleted first). 0 when nothing can be uploaded.
    uint32_t Get(const TPixmap& rgba, bool filtered, uint32_t version = 0);

private:
    struct Slot
    {
        uint32_t generation = 0;
        uint32_t name = 0;
        uint32_t version = 0;
        bool failed = false;
        uint64_t lastUse = 0;
    };
    std::array<Slot, 4> slots_{};
};

} // namespace lumivane::detail
