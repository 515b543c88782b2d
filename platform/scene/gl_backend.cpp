/*
 * Draws batched, textured quads through OpenGL and manages the textures they sample, behind the
 * RenderBackend interface. CreateGlBackend builds the object and runs Init, which makes the shader
 * program, buffers and a white fallback texture; a failed Init yields null. A texture goes through
 * CreateTexture, then UploadLevel per mip level, then FinishTexture, before a batch names it.
 * DrawFrame uploads the vertices once, then walks the passes and their batches, skipping state
 * changes that a small cache shows to be redundant. That cache is trusted only within one
 * DrawFrame call, because code outside this class also changes GL state. All of it needs the
 * context current.
 */
#include "platform/scene/detail/gl_backend.h"

#include "platform/scene/gl.h"
#include "platform/system/memory.h"

#include <glm/gtc/type_ptr.hpp>

#include <cstdint>
#include <utility>
#include <vector>

namespace lumivane::detail
{
namespace
{

// Projection is the only transform, so the vertices must already be in the space the pass's
// projection starts from.
constexpr const char* vertexSource = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec2 texCoord;
layout(location = 2) in vec4 colour;
uniform mat4 projection;
out vec2 uv;
out vec4 tint;
void main()
{
    uv = texCoord;
    tint = colour;
    gl_Position = projection * vec4(position, 1.0);
}
)";

// A discarded fragment writes neither colour nor depth, so cut-out parts of a quad do not hide
// what is drawn behind them later. With alphaRef 0.5, a texel alpha of 0.8 under a tint alpha of
// 0.5 gives 0.4 and is dropped; with alphaRef 0 nothing is dropped.
constexpr const char* fragmentSource = R"(#version 330 core
in vec2 uv;
in vec4 tint;
uniform sampler2D picture;
uniform float alphaRef;
out vec4 fragment;
void main()
{
    vec4 c = texture(picture, uv) * tint;
    if (c.a < alphaRef)
        discard;
    fragment = c;
}
)";

// Owners of the GL objects, released in the destructor (the context is current then: the display
// destroys the backend before the context).
class GlName
{
public:
    using Deleter = void (*)(GLuint);
    GlName() = default;
    GlName(GLuint name, Deleter deleter) noexcept : name_(name), deleter_(deleter) {}
    // The source is left with name 0, so its destructor deletes nothing and the GL object keeps a
    // single owner.
    GlName(GlName&& other) noexcept : name_(std::exchange(other.name_, 0)), deleter_(other.deleter_) {}
    // Taking the argument by value makes this both the move assignment and the release: after the
    // swap, the old name sits in the parameter and is deleted when that goes out of scope.
    GlName& operator=(GlName other) noexcept
    {
        std::swap(name_, other.name_);
        std::swap(deleter_, other.deleter_);
        return *this;
    }
    ~GlName()
    {
        if (name_ != 0 && deleter_ != nullptr)
            deleter_(name_);
    }
    GLuint Name() const noexcept { return name_; }

private:
    GLuint name_ = 0;
    Deleter deleter_ = nullptr;
};

void DeleteProgram(GLuint n)
{
    glDeleteProgram(n);
}
void DeleteVertexArray(GLuint n)
{
    glDeleteVertexArrays(1, &n);
}
void DeleteBuffer(GLuint n)
{
    glDeleteBuffers(1, &n);
}
void DeleteTextureName(GLuint n)
{
    glDeleteTextures(1, &n);
}

// While a buffer is bound, GL reads the pointer argument of attribute and draw calls as a byte
// offset into that buffer; this makes the conversion explicit.
const void* ByteOffset(size_t bytes)
{
    return reinterpret_cast<const void*>(static_cast<uintptr_t>(bytes));
}

class GlBackend final : public RenderBackend
{
public:
    // Must succeed before any other method is used. On failure the objects made so far are
    // released by their GlName members when the backend is destroyed.
    bool Init()
    {
        program_ = GlName(BuildShaderProgram(vertexSource, fragmentSource), DeleteProgram);
        if (program_.Name() == 0)
            return false;
        projectionLocation_ = glGetUniformLocation(program_.Name(), "projection");
        alphaRefLocation_ = glGetUniformLocation(program_.Name(), "alphaRef");
        // glUniform1i acts on the program in use, so it has to be bound first. The value stays
        // with the program, so the sampler needs no setting per frame.
        glUseProgram(program_.Name());
        glUniform1i(glGetUniformLocation(program_.Name(), "picture"), 0);
        glUseProgram(0);

        GLuint name = 0;
        glGenVertexArrays(1, &name);
        vao_ = GlName(name, DeleteVertexArray);
        glGenBuffers(1, &name);
        vbo_ = GlName(name, DeleteBuffer);
        glGenBuffers(1, &name);
        ebo_ = GlName(name, DeleteBuffer);
        // The vertex array records the element buffer binding and, for each attribute, the buffer
        // bound when its pointer is set. Both buffers must therefore be bound before the pointers,
        // and the vertex array unbound before anything else touches these bindings.
        glBindVertexArray(vao_.Name());
        glBindBuffer(GL_ARRAY_BUFFER, vbo_.Name());
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo_.Name());
        constexpr auto stride = static_cast<GLsizei>(sizeof(QuadVertex));
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, ByteOffset(offsetof(QuadVertex, x)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, ByteOffset(offsetof(QuadVertex, u)));
        glEnableVertexAttribArray(2);
        // Normalised bytes: the shader sees 255 as 1.0 and 128 as about 0.502.
        glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, ByteOffset(offsetof(QuadVertex, r)));
        glBindVertexArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);

        // Untextured sprites sample this.
        glGenTextures(1, &name);
        white_ = GlName(name, DeleteTextureName);
        const uint8_t whitePixel[4] = {255, 255, 255, 255};
        glBindTexture(GL_TEXTURE_2D, white_.Name());
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, whitePixel);
        // The default min filter expects mipmaps, which this 1x1 texture lacks; without these
        // settings it would be incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glBindTexture(GL_TEXTURE_2D, 0);

        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize_);
        // GL holds an error flag until it is read, so this one check covers the calls above.
        return glGetError() == GL_NO_ERROR;
    }

    bool IsNull() const override { return false; }

    // Passes are drawn in order into the same target, so a pass that does not clear colour draws
    // over the earlier ones. Vertices come four to a quad, and batches count in quads.
    void DrawFrame(int32_t width, int32_t height, std::span<const CameraPass> passes,
                   std::span<const QuadVertex> vertices, std::span<const DrawBatch> batches) override
    {
        // Our own growth first (counted), then the driver's work (not ours, so not counted).
        const size_t quads = vertices.size() / 4;
        if (quads > 0)
            Reserve(quads);
        const UncountedAllocations driverAllocations;
        glViewport(0, 0, width, height);
        glDisable(GL_CULL_FACE);
        glDisable(GL_SCISSOR_TEST);
        glEnable(GL_BLEND);
        glDepthFunc(GL_LESS);
        glUseProgram(program_.Name());
        glBindVertexArray(vao_.Name());
        glActiveTexture(GL_TEXTURE0);
        if (quads > 0)
        {
            glBindBuffer(GL_ARRAY_BUFFER, vbo_.Name());
            glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vertices.size_bytes()),
                            vertices.data());
        }
        // Unknown state after the 2D layer or a fresh context: set everything on first use.
        boundTexture_ = UINT32_MAX;
        blend_ = -1;
        depthTest_ = -1;
        depthWrite_ = -1;
        alphaRef_ = -1.0f;
        for (const CameraPass& pass : passes)
        {
            GLbitfield mask = 0;
            if (pass.clsColor)
            {
                glClearColor(pass.clsColour.r, pass.clsColour.g, pass.clsColour.b, 1.0f);
                mask |= GL_COLOR_BUFFER_BIT;
            }
            if (pass.clsDepth)
            {
                // glClear obeys the depth mask, so a clear after a batch without depth writes
                // would do nothing. Going through the setter keeps the cache right for the next
                // batch.
                SetDepthWrite(true);
                glClearDepth(1.0);
                mask |= GL_DEPTH_BUFFER_BIT;
            }
            if (mask != 0)
                glClear(mask);
            glUniformMatrix4fv(projectionLocation_, 1, GL_FALSE, glm::value_ptr(pass.projection));
            // Batch indices run across the whole frame's array: firstBatch 2 with batchCount 3
            // draws batches 2, 3 and 4. Their order is kept, as blending depends on it.
            for (uint32_t b = pass.firstBatch; b < pass.firstBatch + pass.batchCount; ++b)
            {
                const DrawBatch& batch = batches[b];
                SetDepthTest(batch.depthTest);
                SetDepthWrite(batch.depthWrite);
                SetBlend(batch.blend);
                SetTexture(batch.texture);
                if (batch.alphaRef != alphaRef_)
                {
                    alphaRef_ = batch.alphaRef;
                    glUniform1f(alphaRefLocation_, alphaRef_);
                }
                // Six indices per quad: firstQuad 10 and quadCount 3 draw 18 indices starting at
                // byte 10 * 6 * 4 = 240.
                glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(batch.quadCount * 6), GL_UNSIGNED_INT,
                               ByteOffset(static_cast<size_t>(batch.firstQuad) * 6 * sizeof(uint32_t)));
            }
        }
        glBindVertexArray(0);
        glUseProgram(0);
        glBindTexture(GL_TEXTURE_2D, 0);
        // The last batch may have turned depth writes off, which would also block depth clears
        // made elsewhere.
        glDepthMask(GL_TRUE);
    }

    // Only reserves a name; storage arrives with UploadLevel and sampling settings with
    // FinishTexture.
    uint32_t CreateTexture() override
    {
        const UncountedAllocations driverAllocations;
        GLuint name = 0;
        glGenTextures(1, &name);
        return name;
    }

    bool UploadLevel(uint32_t name, int32_t level, int32_t width, int32_t height, int32_t rowLength,
                     const uint8_t* rgba) override
    {
        if (width < 1 || height < 1 || width > maxTextureSize_ || height > maxTextureSize_)
            return false;
        const UncountedAllocations driverAllocations;
        // Drains errors left by earlier calls, so that the check after the upload reports this
        // upload alone.
        while (glGetError() != GL_NO_ERROR)
        {
        }
        glBindTexture(GL_TEXTURE_2D, name);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
        glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        const GLenum error = glGetError();
        // Later uploads (the 2D layer's, fonts) expect the default row length.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glBindTexture(GL_TEXTURE_2D, 0);
        return error == GL_NO_ERROR;
    }

    void FinishTexture(uint32_t name, int32_t lastLevel) override
    {
        const UncountedAllocations driverAllocations;
        glBindTexture(GL_TEXTURE_2D, name);
        // With level 0 only, a mipmapping min filter would make the texture incomplete (drawn black).
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                        lastLevel > 0 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
        // Limits completeness to the levels uploaded: a 256x256 texture with lastLevel 3 needs
        // only 256, 128, 64 and 32, not the chain down to 1x1.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, lastLevel);
        glBindTexture(GL_TEXTURE_2D, 0);
    }

    void DeleteTexture(uint32_t name) override
    {
        const UncountedAllocations driverAllocations;
        const GLuint n = name;
        glDeleteTextures(1, &n);
    }

    // Puts GL in a known state for 2D drawing: no program, vertex array or texture bound, depth
    // off, alpha blending on. EndMax2D undoes the depth part.
    void BeginMax2D(int32_t width, int32_t height) override
    {
        glBindVertexArray(0);
        glUseProgram(0);
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glViewport(0, 0, width, height);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }

    void EndMax2D() override
    {
        glBindVertexArray(0);
        glUseProgram(0);
        glBindTexture(GL_TEXTURE_2D, 0);
        glDepthMask(GL_TRUE);
        glEnable(GL_DEPTH_TEST);
    }

private:
    // Grows both buffers to hold at least this many quads, and never shrinks them. The old vertex
    // contents are lost, so it must run before the frame's upload, which writes into existing
    // storage and cannot enlarge it.
    void Reserve(size_t quads)
    {
        if (quads <= capacityQuads_)
            return;
        // Doubling keeps reallocations rare: from empty, 600 quads go 256, 512, 1024.
        size_t capacity = capacityQuads_ == 0 ? 256 : capacityQuads_;
        while (capacity < quads)
            capacity *= 2;
        // Only the upload needs the indices: kept, they would stay in the allocated-memory figure at the
        // size of the largest frame ever drawn.
        std::vector<uint32_t> indices(capacity * 6);
        for (size_t q = 0; q < capacity; ++q)
        {
            // Two triangles share the diagonal from corner 0 to corner 2: quad 1 has base 4 and
            // gets 4, 5, 6 and 4, 6, 7. The pattern never depends on the vertices, so it is
            // uploaded only on growth.
            const auto base = static_cast<uint32_t>(q * 4);
            uint32_t* i = &indices[q * 6];
            i[0] = base;
            i[1] = base + 1;
            i[2] = base + 2;
            i[3] = base;
            i[4] = base + 2;
            i[5] = base + 3;
        }
        const UncountedAllocations driverAllocations;
        glBindVertexArray(vao_.Name());
        glBindBuffer(GL_ARRAY_BUFFER, vbo_.Name());
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity * 4 * sizeof(QuadVertex)), nullptr,
                     GL_DYNAMIC_DRAW);
        // The element buffer binding is part of the vertex array, which is bound here.
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)),
                     indices.data(), GL_STATIC_DRAW);
        capacityQuads_ = capacity;
    }

    void SetDepthTest(bool on)
    {
        if (depthTest_ == static_cast<int>(on))
            return;
        depthTest_ = on;
        if (on)
            glEnable(GL_DEPTH_TEST);
        else
            glDisable(GL_DEPTH_TEST);
    }

    void SetDepthWrite(bool on)
    {
        if (depthWrite_ == static_cast<int>(on))
            return;
        depthWrite_ = on;
        glDepthMask(on ? GL_TRUE : GL_FALSE);
    }

    void SetBlend(int32_t blend)
    {
        if (blend_ == blend)
            return;
        blend_ = blend;
        switch (blend)
        {
        case blendMultiply:
            // Source times destination: 0.5 over 0.8 gives 0.4. Source alpha does not affect the
            // colour.
            glBlendFunc(GL_DST_COLOR, GL_ZERO);
            break;
        case blendAdd:
            glBlendFunc(GL_SRC_ALPHA, GL_ONE);
            break;
        default:
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            break;
        }
    }

    void SetTexture(uint32_t texture)
    {
        if (boundTexture_ == texture)
            return;
        boundTexture_ = texture;
        // Name 0 stands for untextured; sampling white leaves just the vertex tint.
        glBindTexture(GL_TEXTURE_2D, texture != 0 ? texture : white_.Name());
    }

    GlName program_;
    GlName vao_;
    GlName vbo_;
    GlName ebo_;
    GlName white_;
    GLint projectionLocation_ = -1;
    GLint alphaRefLocation_ = -1;
    GLint maxTextureSize_ = 0;
    size_t capacityQuads_ = 0;
    // The cache starts at values a batch is not expected to carry, so the first setter call
    // reaches GL. Texture 0 cannot serve as that marker because it means the white texture.
    uint32_t boundTexture_ = UINT32_MAX;
    int32_t blend_ = -1;
    int depthTest_ = -1;
    int depthWrite_ = -1;
    float alphaRef_ = -1.0f;
};

} // namespace

std::unique_ptr<RenderBackend> CreateGlBackend()
{
    auto backend = std::make_unique<GlBackend>();
    bool ok = false;
    {
        const UncountedAllocations driverAllocations;
        ok = backend->Init();
    }
    if (!ok)
        return nullptr;
    return backend;
}

} // namespace lumivane::detail
