// The 2D state, the targets, the GL 3.3 core pipeline and the shapes.
#include "platform/draw2d/draw2d.h"

#include "platform/draw2d/detail/renderer2d.h"
#include "platform/scene/gl.h"
#include "platform/system/memory.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace lumivane
{

namespace
{

// Turns shapes and ready-made quads into coloured triangles and draws them with one shader in
// whichever GL context is current. The setters keep one global state in range; shapes read colour,
// scale and line width while building vertices, but the blend mode is read only at submission. A
// shape fills the shared scratch list and hands it to SubmitTriangles, which finds or builds the
// context's pipeline, appends to its vertex buffer and draws. The upload and per-context name
// cache at the end serve the white texture used here and images drawn elsewhere. All GL work
// depends on GlContextGeneration, where 0 means no context.
detail::State2D state;

// While this is false the two sizes below are ignored and the display is asked for its size at
// each call, so no stale copy can be used.
bool targetSelected = false;
int32_t targetWidth = 0;
int32_t targetHeight = 0;
// Counts clears and submitted triangle lists, not triangles: an oval of 256 segments adds one.
int64_t drawCalls = 0;

int32_t ClampByte(int32_t v)
{
    return std::clamp(v, 0, 255);
}

// --- GL pipeline, one per context ---

constexpr const char* vertexShader = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColour;
uniform vec2 uTarget;
out vec2 vUv;
out vec4 vColour;
void main()
{
    vUv = aUv;
    vColour = aColour;
    gl_Position = vec4(aPos.x * 2.0 / uTarget.x - 1.0, 1.0 - aPos.y * 2.0 / uTarget.y, 0.0, 1.0);
}
)";

// uMode: 0 as is, 1 opaque (alpha written as 1), 2 colour premultiplied by alpha (the multiply blend).
constexpr const char* fragmentShader = R"(#version 330 core
in vec2 vUv;
in vec4 vColour;
uniform sampler2D uTexture;
uniform float uAlphaCut;
uniform int uMode;
out vec4 fragColour;
void main()
{
    vec4 c = texture(uTexture, vUv) * vColour;
    if (c.a < uAlphaCut)
        discard;
    if (uMode == 1)
        c.a = 1.0;
    else if (uMode == 2)
        c.rgb *= c.a;
    fragColour = c;
}
)";

// Vertices of the first buffer; it doubles when one draw needs more.
constexpr std::size_t initialVertexCapacity = 16384;

// The GL objects and buffer position for one context. Generation 0 marks a slot not yet used; a
// generation with program 0 records a build that failed there.
struct Pipeline
{
    uint32_t generation = 0;
    GLuint program = 0;
    GLuint vao = 0;
    GLuint vbo = 0;
    GLuint white = 0;
    GLint targetUniform = -1;
    GLint alphaCutUniform = -1;
    GLint modeUniform = -1;
    std::size_t capacity = 0; // vertices the buffer holds
    std::size_t used = 0;     // vertices written since the buffer was last orphaned
    uint64_t lastUse = 0;
};

std::array<Pipeline, 4> pipelines{};
// Advances at each lookup before it is stored, so a used slot has at least 1 and an unused one,
// still at 0, is taken first.
uint64_t useClock = 0;

// Fills the slot's GL names in the current context and succeeds only when both the program and the
// white texture exist. The caller resets the slot first and sets its generation.
bool BuildPipeline(Pipeline& p)
{
    // The driver's own allocations while compiling are not the program's memory.
    const UncountedAllocations uncounted;
    p.program = BuildShaderProgram(vertexShader, fragmentShader);
    if (p.program == 0)
        return false;
    p.targetUniform = glGetUniformLocation(p.program, "uTarget");
    p.alphaCutUniform = glGetUniformLocation(p.program, "uAlphaCut");
    p.modeUniform = glGetUniformLocation(p.program, "uMode");
    glUseProgram(p.program);
    // glUniform acts on the program in use, hence the surrounding glUseProgram calls. The sampler
    // stays on unit 0, the unit SubmitTriangles binds to.
    glUniform1i(glGetUniformLocation(p.program, "uTexture"), 0);
    glUseProgram(0);

    glGenVertexArrays(1, &p.vao);
    glGenBuffers(1, &p.vbo);
    // The vertex array records which buffer feeds each attribute at the moment of
    // glVertexAttribPointer, so both must be bound before the layout is described.
    glBindVertexArray(p.vao);
    glBindBuffer(GL_ARRAY_BUFFER, p.vbo);
    p.capacity = initialVertexCapacity;
    p.used = 0;
    // Null data only reserves storage: 16384 vertices of 20 bytes, 327680 bytes in all.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(p.capacity * sizeof(detail::Vertex2D)), nullptr,
                 GL_STREAM_DRAW);
    constexpr auto stride = static_cast<GLsizei>(sizeof(detail::Vertex2D));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(detail::Vertex2D, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(detail::Vertex2D, u)));
    glEnableVertexAttribArray(2);
    // Normalised, so a byte of 255 reaches the shader as 1.0 and 128 as about 0.502.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<const void*>(offsetof(detail::Vertex2D, r)));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    // Untextured shapes sample this single white pixel, which leaves the vertex colour unchanged,
    // so one program serves both cases. If the pixmap cannot be made, the upload returns 0 and the
    // build fails.
    const TPixmap white = CreatePixmap(1, 1, PF_RGBA8888);
    if (white)
        ClearPixels(white, 0xFFFFFFFFu);
    p.white = detail::UploadTexture2D(white, false);
    return p.white != 0;
}

// The pipeline of the current context, built on first use there. Contexts that ended leave their
// slot behind; the least recently used slot is taken over (its GL names died with their context, or
// belong to a context left unused longest).
Pipeline* CurrentPipeline()
{
    const uint32_t generation = GlContextGeneration();
    if (generation == 0)
        return nullptr;
    ++useClock;
    for (Pipeline& p : pipelines)
    {
        if (p.generation == generation)
        {
            p.lastUse = useClock;
            // A slot without a program means the build failed earlier; returning null here avoids
            // compiling the shaders again at every draw.
            return p.program != 0 ? &p : nullptr;
        }
    }
    Pipeline& slot =
        *std::min_element(pipelines.begin(), pipelines.end(),
                          [](const Pipeline& a, const Pipeline& b) { return a.lastUse < b.lastUse; });
    // The old names are dropped without deleting them: in the current context the same numbers may
    // belong to unrelated objects.
    slot = Pipeline{};
    slot.generation = generation;
    slot.lastUse = useClock;
    // A program whose white texture is missing also counts as failed, and clearing the name makes
    // later lookups see that.
    if (!BuildPipeline(slot))
        slot.program = 0;
    return slot.program != 0 ? &slot : nullptr;
}

// Sets the blend function and the fragment uniforms for the current mode. The pipeline's program
// must already be in use.
void ApplyBlend(const Pipeline& p, bool text)
{
    float alphaCut = 0.0f;
    int mode = 0;
    switch (state.blend)
    {
    // The cut applies after the vertex alpha is multiplied in: a texel of alpha 0.8 drawn under
    // SetAlpha(0.6) comes to 0.48 and is discarded.
    case maskBlend:
        glDisable(GL_BLEND);
        alphaCut = 0.5f;
        mode = 1;
        break;
    case solidBlend:
        glDisable(GL_BLEND);
        alphaCut = text ? 0.5f : 0.0f;
        mode = 1;
        break;
    // The separate alpha factors leave the destination's alpha alone. Colour 0.8 at alpha 0.5 over
    // 0.3 gives 0.7.
    case lightBlend:
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
        break;
    // With the colour premultiplied in the shader, the result is dst * (src * a + 1 - a), so alpha
    // 0 leaves the destination unchanged. For src 0.5, a 0.5 and dst 0.8 it is 0.6.
    case shadeBlend:
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
        mode = 2;
        break;
    // Alpha blending. The source alpha gets factor one so that coverage adds up: 0.5 over an
    // opaque target stays 1.0, where the colour factors would leave 0.75.
    default:
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        break;
    }
    glBlendEquation(GL_FUNC_ADD);
    glUniform1f(p.alphaCutUniform, alphaCut);
    glUniform1i(p.modeUniform, mode);
}

} // namespace

// --- State ---

void SetColor(int32_t red, int32_t green, int32_t blue)
{
    // Clamping here is what lets CurrentVertexColour cast to a byte without wrapping: 300 is
    // stored as 255, not 44.
    state.red = ClampByte(red);
    state.green = ClampByte(green);
    state.blue = ClampByte(blue);
}

void GetColor(int32_t& red, int32_t& green, int32_t& blue)
{
    red = state.red;
    green = state.green;
    blue = state.blue;
}

void SetAlpha(float alpha)
{
    // NaN fails the comparison and takes the zero branch, so lround in CurrentVertexColour does
    // not receive it.
    state.alpha = alpha >= 0.0f ? std::min(alpha, 1.0f) : 0.0f;
}

float GetAlpha()
{
    return state.alpha;
}

void SetBlend(int32_t blend)
{
    // The range test relies on the mode constants being consecutive.
    if (blend >= maskBlend && blend <= shadeBlend)
        state.blend = blend;
}

int32_t GetBlend()
{
    return state.blend;
}

void SetScale(float scaleX, float scaleY)
{
    // An infinite or NaN scale becomes 0 and collapses the shape. Negative values are kept and
    // mirror it about its drawing position.
    state.scaleX = std::isfinite(scaleX) ? scaleX : 0.0f;
    state.scaleY = std::isfinite(scaleY) ? scaleY : 0.0f;
}

void GetScale(float& scaleX, float& scaleY)
{
    scaleX = state.scaleX;
    scaleY = state.scaleY;
}

void SetLineWidth(float width)
{
    // NaN fails the comparison and becomes 1, like widths below 1.
    state.lineWidth = width >= 1.0f ? std::min(width, 1024.0f) : 1.0f;
}

float GetLineWidth()
{
    return state.lineWidth;
}

void SetClsColor(int32_t red, int32_t green, int32_t blue)
{
    state.clsRed = ClampByte(red);
    state.clsGreen = ClampByte(green);
    state.clsBlue = ClampByte(blue);
}

void Reset2DState()
{
    // The font is not part of State2D, so it needs its own reset. The selected target and the call
    // count are left as they are.
    state = detail::State2D{};
    SetImageFont(nullptr);
}

// --- Targets ---

void Set2DTarget(int32_t width, int32_t height)
{
    targetSelected = true;
    // A negative size becomes 0, which makes Can2DDraw false: drawing stops, but the target stays
    // selected and does not fall back to the display.
    targetWidth = std::max(width, 0);
    targetHeight = std::max(height, 0);
}

void Clear2DTarget()
{
    targetSelected = false;
    targetWidth = 0;
    targetHeight = 0;
}

int32_t TargetWidth()
{
    return targetSelected ? targetWidth : GraphicsWidth();
}

int32_t TargetHeight()
{
    return targetSelected ? targetHeight : GraphicsHeight();
}

int64_t Draw2DCallCount()
{
    return drawCalls;
}

// --- Drawing ---

void Cls()
{
    if (!detail::Can2DDraw())
        return;
    // glClear obeys the scissor box and the write masks, so these are opened to reach the whole
    // target. The caller's depth mask is put back afterwards; scissoring stays off and colour
    // writes stay on.
    GLboolean depthMask = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glClearColor(static_cast<float>(state.clsRed) / 255.0f, static_cast<float>(state.clsGreen) / 255.0f,
                 static_cast<float>(state.clsBlue) / 255.0f, 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDepthMask(depthMask);
    ++drawCalls;
}

void DrawRect(float x, float y, float w, float h)
{
    if (!detail::Can2DDraw())
        return;
    uint8_t r = 0, g = 0, b = 0, a = 0;
    detail::CurrentVertexColour(r, g, b, a);
    std::vector<detail::Vertex2D>& v = detail::ScratchVertices();
    // The texture coordinates have no effect here, since texture 0 selects the one-pixel white
    // texture.
    detail::AppendQuad(v, x, y, x + w * state.scaleX, y + h * state.scaleY, 0, 0, 1, 1, r, g, b, a);
    detail::SubmitTriangles(v, 0, false);
}

// Builds a fan of triangles around the centre of the scaled box. A negative size or scale gives a
// negative radius, which still traces the same outline.
void DrawOval(float x, float y, float w, float h)
{
    if (!detail::Can2DDraw())
        return;
    const float rx = w * state.scaleX * 0.5f;
    const float ry = h * state.scaleY * 0.5f;
    // Nothing is drawn for a non-finite radius; converting a NaN outline length to int below would
    // be undefined.
    if (!std::isfinite(rx) || !std::isfinite(ry))
        return;
    const float cx = x + rx;
    const float cy = y + ry;
    // About one segment per 3 pixels of outline, so edges stay round at any size.
    const float around = 2.0f * std::numbers::pi_v<float> * std::max(std::fabs(rx), std::fabs(ry));
    // A circle 100 pixels across has an outline of about 314 and gets 104 segments; one 10 across
    // would get 10 and is raised to 12. The upper bound limits an oval to 768 vertices.
    const int segments = std::clamp(static_cast<int>(around / 3.0f), 12, 256);
    uint8_t r = 0, g = 0, b = 0, a = 0;
    detail::CurrentVertexColour(r, g, b, a);
    std::vector<detail::Vertex2D>& v = detail::ScratchVertices();
    float px = cx + rx;
    float py = cy;
    // Counting from 1 up to and including the segment count makes the last angle a full turn,
    // which closes the fan at its starting point.
    for (int i = 1; i <= segments; ++i)
    {
        const float t =
            2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(segments);
        const float qx = cx + rx * std::cos(t);
        const float qy = cy + ry * std::sin(t);
        v.push_back({cx, cy, 0.5f, 0.5f, r, g, b, a});
        v.push_back({px, py, 0.5f, 0.5f, r, g, b, a});
        v.push_back({qx, qy, 0.5f, 0.5f, r, g, b, a});
        px = qx;
        py = qy;
    }
    detail::SubmitTriangles(v, 0, false);
}

// Draws a rectangle around the line. The direction, scaled to half the line width, extends both
// ends; turned by a quarter it gives the offset to the two sides.
void DrawLine(float x1, float y1, float x2, float y2)
{
    if (!detail::Can2DDraw())
        return;
    // Pixel centres: a line between integer points covers the pixels it names.
    x1 += 0.5f;
    y1 += 0.5f;
    x2 += 0.5f;
    y2 += 0.5f;
    float dx = x2 - x1;
    float dy = y2 - y1;
    const float length = std::sqrt(dx * dx + dy * dy);
    const float half = state.lineWidth * 0.5f;
    if (!std::isfinite(length))
        return;
    // A zero length cannot be normalised. Using the x direction instead turns a single point into
    // a square as wide as the line.
    if (length > 0.0f)
    {
        dx = dx / length * half;
        dy = dy / length * half;
    }
    else
    {
        dx = half;
        dy = 0.0f;
    }
    // Square ends, so joined lines meet without a notch at the corner.
    const float ax = x1 - dx, ay = y1 - dy, bx = x2 + dx, by = y2 + dy;
    // A one-pixel line from (2, 5) to (6, 5) has centres at x 2.5 and 6.5, is extended to x 2 and
    // 7, and has its sides at y 5 and 6, so it fills pixels 2 to 6 of row 5.
    const float nx = -dy, ny = dx;
    uint8_t r = 0, g = 0, b = 0, a = 0;
    detail::CurrentVertexColour(r, g, b, a);
    std::vector<detail::Vertex2D>& v = detail::ScratchVertices();
    const detail::Vertex2D c0{ax + nx, ay + ny, 0.5f, 0.5f, r, g, b, a};
    const detail::Vertex2D c1{bx + nx, by + ny, 0.5f, 0.5f, r, g, b, a};
    const detail::Vertex2D c2{bx - nx, by - ny, 0.5f, 0.5f, r, g, b, a};
    const detail::Vertex2D c3{ax - nx, ay - ny, 0.5f, 0.5f, r, g, b, a};
    v.insert(v.end(), {c0, c1, c2, c0, c2, c3});
    detail::SubmitTriangles(v, 0, false);
}

// --- Internals ---

namespace detail
{

const State2D& Current2DState()
{
    return state;
}

// The size test also keeps the vertex shader from dividing by a zero target size.
bool Can2DDraw()
{
    return GlContextGeneration() != 0 && TargetWidth() > 0 && TargetHeight() > 0;
}

void CurrentVertexColour(uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a)
{
    r = static_cast<uint8_t>(state.red);
    g = static_cast<uint8_t>(state.green);
    b = static_cast<uint8_t>(state.blue);
    // Rounded, not truncated: alpha 0.5 gives 127.5, which becomes 128.
    a = static_cast<uint8_t>(std::lround(state.alpha * 255.0f));
}

// Hands out the same list each time, emptied, so a caller must submit its vertices before anything
// else asks for the list.
std::vector<Vertex2D>& ScratchVertices()
{
    // Allocated once and not destroyed, so it stays usable while other static objects are torn
    // down at exit.
    static std::vector<Vertex2D>& scratch = *[]
    {
        auto* v = new std::vector<Vertex2D>;
        v->reserve(4096);
        return v;
    }();
    scratch.clear();
    return scratch;
}

// Two corners are repeated because drawing uses no index buffer. x1 may lie left of x0: the quad
// is then mirrored, and it still shows because SubmitTriangles turns culling off.
void AppendQuad(std::vector<Vertex2D>& out, float x0, float y0, float x1, float y1, float u0, float v0,
                float u1, float v1, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    const Vertex2D tl{x0, y0, u0, v0, r, g, b, a};
    const Vertex2D tr{x1, y0, u1, v0, r, g, b, a};
    const Vertex2D br{x1, y1, u1, v1, r, g, b, a};
    const Vertex2D bl{x0, y1, u0, v1, r, g, b, a};
    out.insert(out.end(), {tl, tr, br, tl, br, bl});
}

// Appends the vertices behind those of earlier draws and draws just that range. Viewport, tests,
// program and blending are set on each call instead of being assumed; the bindings return to 0 at
// the end, but viewport, blending and the disabled tests stay as set.
void SubmitTriangles(std::span<const Vertex2D> vertices, uint32_t texture, bool text)
{
    if (vertices.empty() || !Can2DDraw())
        return;
    Pipeline* p = CurrentPipeline();
    if (p == nullptr)
        return;
    glBindVertexArray(p->vao);
    glBindBuffer(GL_ARRAY_BUFFER, p->vbo);
    const std::size_t count = vertices.size();
    // With 16000 of 16384 vertices used, a draw of 600 starts again at 0 in fresh storage of the
    // same size. A draw of 40000 doubles the capacity twice, to 65536.
    if (p->used + count > p->capacity)
    {
        // Orphan the storage (the driver keeps the old block for draws still in flight); grow by
        // doubling when one draw alone does not fit.
        while (count > p->capacity)
            p->capacity *= 2;
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(p->capacity * sizeof(Vertex2D)), nullptr,
                     GL_STREAM_DRAW);
        p->used = 0;
    }
    // Writes only behind the used part, so vertices that pending draws may still read are not
    // overwritten.
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(p->used * sizeof(Vertex2D)),
                    static_cast<GLsizeiptr>(count * sizeof(Vertex2D)), vertices.data());

    glViewport(0, 0, TargetWidth(), TargetHeight());
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glUseProgram(p->program);
    // The shader maps pixels to clip space and flips y: in an 800 x 600 target, (400, 150) becomes
    // (0, 0.5).
    glUniform2f(p->targetUniform, static_cast<float>(TargetWidth()), static_cast<float>(TargetHeight()));
    ApplyBlend(*p, text);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture != 0 ? texture : p->white);
    glDrawArrays(GL_TRIANGLES, static_cast<GLint>(p->used), static_cast<GLsizei>(count));
    p->used += count;
    ++drawCalls;

    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

uint32_t UploadTexture2D(const TPixmap& rgba, bool filtered)
{
    if (!rgba || GlContextGeneration() == 0)
        return 0;
    const UncountedAllocations uncounted;
    TPixmap pixels = rgba->Format() == PF_RGBA8888 ? rgba : ConvertPixmap(rgba, PF_RGBA8888);
    GLint limit = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
    if (limit > 0 && (pixels->Width() > limit || pixels->Height() > limit))
    {
        // Drawn at the same size; only the stored detail is less.
        const double k = static_cast<double>(limit) / std::max(pixels->Width(), pixels->Height());
        // With a limit of 4096, an 8192 x 2048 picture has k = 0.5 and is stored as 4096 x 1024.
        // The lower clamp keeps a very thin picture at least one pixel wide.
        pixels = ResizePixmap(pixels, std::clamp(static_cast<int32_t>(pixels->Width() * k), 1, limit),
                              std::clamp(static_cast<int32_t>(pixels->Height() * k), 1, limit));
        if (!pixels)
            return 0;
    }
    // Errors left by earlier GL calls are drained first, so the check after the upload speaks for
    // this texture alone.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, name);
    const GLint filter = filtered ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // GL counts the row length in pixels and Pitch is in bytes, hence the division by four. A
    // pitch of 416 under a width of 100 gives 104, so the padding is skipped. It is set back to 0
    // below so that later uploads are not read with this length.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, pixels->Pitch() / 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, pixels->Width(), pixels->Height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 pixels->Pixels());
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (glGetError() != GL_NO_ERROR)
    {
        glDeleteTextures(1, &name);
        return 0;
    }
    return name;
}

void DeleteTexture2D(uint32_t name)
{
    if (name != 0 && GlContextGeneration() != 0)
        glDeleteTextures(1, &name);
}

// Names from other contexts are left alone, since the same number may name an unrelated texture in
// the current one.
ContextTextures::~ContextTextures()
{
    const uint32_t generation = GlContextGeneration();
    for (const Slot& s : slots_)
    {
        if (s.name != 0 && s.generation == generation)
            DeleteTexture2D(s.name);
    }
}

uint32_t ContextTextures::Get(const TPixmap& rgba, bool filtered, uint32_t version)
{
    const uint32_t generation = GlContextGeneration();
    if (generation == 0)
        return 0;
    // Shared by all pictures; only the order of its values matters, for finding a picture's least
    // recently used slot.
    static uint64_t clock = 0;
    ++clock;
    Slot* target = nullptr;
    for (Slot& s : slots_)
    {
        if (s.generation == generation)
        {
            s.lastUse = clock;
            // A picture GL refused is not tried again at every draw.
            if (s.version == version && (s.name != 0 || s.failed))
                return s.name;
            // This slot belongs to the current context, so its outdated name can be deleted here;
            // a slot taken over below may hold a name from another context, which is only
            // overwritten.
            DeleteTexture2D(s.name);
            s.name = 0;
            target = &s;
            break;
        }
    }
    if (target == nullptr)
    {
        // The slot used least recently: a context that ended, or the one left unused longest.
        target = &*std::min_element(slots_.begin(), slots_.end(),
                                    [](const Slot& a, const Slot& b) { return a.lastUse < b.lastUse; });
    }
    target->generation = generation;
    target->version = version;
    target->lastUse = clock;
    target->name = UploadTexture2D(rgba, filtered);
    // The failure holds for this context and version: a new version, or losing the slot to another
    // context, leads to a fresh try.
    target->failed = target->name == 0;
    return target->name;
}

} // namespace detail

} // namespace lumivane
