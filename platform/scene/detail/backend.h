#pragma once
// The seam between the kit and what draws: the GL 3.3 core backend of an open display, or the null
// backend (headless). The renderer hands over one frame at a time, fully sorted and batched.

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <span>
#include <vector>

namespace lumivane::detail
{

// One corner of a sprite quad, in the camera's view space.
struct QuadVertex
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float u = 0.0f;
    float v = 0.0f;
    uint8_t r = 255;
    uint8_t g = 255;
    uint8_t b = 255;
    uint8_t a = 255;
};
static_assert(sizeof(QuadVertex) == 24);

constexpr int32_t blendAlpha = 1;
constexpr int32_t blendMultiply = 2;
constexpr int32_t blendAdd = 3;

// Consecutive quads drawn with one state.
struct DrawBatch
{
    uint32_t firstQuad = 0;
    uint32_t quadCount = 0;
    uint32_t texture = 0; // GL name; 0 draws untextured (white)
    int32_t blend = blendAlpha;
    bool depthTest = true;
    bool depthWrite = true;
    float alphaRef = 0.0f; // fragments with alpha below this are discarded
};

struct CameraPass
{
    glm::mat4 projection{1.0f};
    bool clsColor = true;
    bool clsDepth = true;
    glm::vec3 clsColour{0.0f}; // 0..1
    uint32_t firstBatch = 0;
    uint32_t batchCount = 0;
};

class RenderBackend
{
public:
    virtual ~RenderBackend() = default;
    virtual bool IsNull() const = 0;

    // Draws the passes in order over the whole drawable; the vertices hold 4 per quad.
    virtual void DrawFrame(int32_t width, int32_t height, std::span<const CameraPass> passes,
                           std::span<const QuadVertex> vertices, std::span<const DrawBatch> batches) = 0;

    // Texture names: 0 when none can be made.
    virtual uint32_t CreateTexture() = 0;
    // One mip level of RGBA8 pixels, rows `rowLength` pixels apart. False when the upload was refused.
    [[nodiscard]] virtual bool UploadLevel(uint32_t name, int32_t level, int32_t width, int32_t height,
                                           int32_t rowLength, const uint8_t* rgba) = 0;
    // Sets the sampling state for levels 0..lastLevel (no mipmap filter when lastLevel is 0).
    virtual void FinishTexture(uint32_t name, int32_t lastLevel) = 0;
    virtual void DeleteTexture(uint32_t name) = 0;

    virtual void BeginMax2D(int32_t width, int32_t height) = 0;
    virtual void EndMax2D() = 0;
};

// The backend of the open display, or nullptr when none is open.
RenderBackend* ActiveBackend();
// Changes with every display opened (GL or null); 0 while none is open. Texture names made under one
// generation are meaningless under another.
uint32_t BackendGeneration();
// Zeroes the GL names of every listed texture (their context is gone).
void ForgetTextureNames();

// The headless backend. Hands out fake texture names and records what it was given, for tests.
class NullBackend final : public RenderBackend
{
public:
    struct Level
    {
        uint32_t name = 0;
        int32_t level = 0;
        int32_t width = 0;
        int32_t height = 0;
        int32_t rowLength = 0;
        std::vector<uint8_t> pixels; // packed RGBA
    };

    bool IsNull() const override { return true; }
    void DrawFrame(int32_t width, int32_t height, std::span<const CameraPass> passes,
                   std::span<const QuadVertex> vertices, std::span<const DrawBatch> batches) override;
    uint32_t CreateTexture() override;
    bool UploadLevel(uint32_t name, int32_t level, int32_t width, int32_t height, int32_t rowLength,
                     const uint8_t* rgba) override;
    void FinishTexture(uint32_t name, int32_t lastLevel) override;
    void DeleteTexture(uint32_t name) override;
    void BeginMax2D(int32_t, int32_t) override {}
    void EndMax2D() override {}

    // Test knobs and records. Recording uploads allocates, so it is off unless a test turns it on.
    int32_t maxTextureSize = 16384;
    bool recordUploads = false;
    std::vector<Level> uploads; // every level uploaded, when recording
    int32_t liveTextures = 0;   // names created and not deleted
    uint32_t nextName = 1;
    int32_t frames = 0;
    size_t lastQuadCount = 0;
    size_t lastBatchCount = 0;
    size_t lastPassCount = 0;
};

NullBackend& TheNullBackend();

} // namespace lumivane::detail
