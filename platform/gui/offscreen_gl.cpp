/*
 * Keeps one OpenGL 3.3 core context, made through EGL, for drawing that needs no window.
 * MakeToolkitContextCurrent creates it on the first call and binds it; ReleaseToolkitContext
 * unbinds it. Both also switch the GL context generation number, so the number in force before the
 * bind comes back after the release. All state sits in one function-local object shared by these
 * calls.
 */
#include "platform/gui/detail/offscreen_gl.h"

#include "platform/scene/gl.h"
#include "platform/system/console.h"
#include "platform/system/memory.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstring>
#include <string_view>

namespace lumivane::detail
{

namespace
{

struct ToolkitContext
{
    bool tried = false;
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface surface = EGL_NO_SURFACE; // a 1 x 1 pbuffer where surfaceless contexts are not offered
    uint32_t generation = 0;
    bool current = false;
    uint32_t previousGeneration = 0;
    bool reported = false;
};

ToolkitContext& TheContext()
{
    static ToolkitContext context;
    return context;
}

// Compares whole space-separated names, so "EGL_KHR_image" is not found in a list holding only
// "EGL_KHR_image_base". A null list, which eglQueryString gives on failure, counts as empty.
bool HasExtension(const char* list, std::string_view name)
{
    if (list == nullptr)
        return false;
    std::string_view rest(list);
    while (!rest.empty())
    {
        const std::size_t end = rest.find(' ');
        if (rest.substr(0, end) == name)
            return true;
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
    return false;
}

EGLDisplay OpenDisplay()
{
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (HasExtension(clientExtensions, "EGL_MESA_platform_surfaceless"))
    {
        EGLDisplay display =
            eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        // A display that opens but does not initialise is passed over too, and the default display
        // is tried instead.
        if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr) == EGL_TRUE)
            return display;
    }
    EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr) == EGL_TRUE)
        return display;
    return EGL_NO_DISPLAY;
}

bool Create(ToolkitContext& c)
{
    // The driver's allocations are not the program's.
    const UncountedAllocations driverAllocations;
    c.display = OpenDisplay();
    if (c.display == EGL_NO_DISPLAY || eglBindAPI(EGL_OPENGL_API) != EGL_TRUE)
        return false;
    const char* extensions = eglQueryString(c.display, EGL_EXTENSIONS);
    const bool surfaceless = HasExtension(extensions, "EGL_KHR_surfaceless_context");
    const bool configless = HasExtension(extensions, "EGL_KHR_no_config_context") ||
                            HasExtension(extensions, "EGL_MESA_configless_context");

    EGLConfig config = EGL_NO_CONFIG_KHR;
    // Only a context that needs neither a surface nor a config can go without one. Otherwise
    // eglCreateContext or the pbuffer below needs a real config, so finding none is a failure.
    if (!surfaceless || !configless)
    {
        const EGLint wanted[] = {EGL_SURFACE_TYPE,
                                 EGL_PBUFFER_BIT,
                                 EGL_RENDERABLE_TYPE,
                                 EGL_OPENGL_BIT,
                                 EGL_RED_SIZE,
                                 8,
                                 EGL_GREEN_SIZE,
                                 8,
                                 EGL_BLUE_SIZE,
                                 8,
                                 EGL_NONE};
        EGLint found = 0;
        if (eglChooseConfig(c.display, wanted, &config, 1, &found) != EGL_TRUE || found < 1)
            return false;
    }
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                 3,
                                 EGL_CONTEXT_MINOR_VERSION,
                                 3,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                 EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                 EGL_NONE};
    c.context = eglCreateContext(c.display, config, EGL_NO_CONTEXT, attributes);
    if (c.context == EGL_NO_CONTEXT)
        return false;
    if (!surfaceless)
    {
        const EGLint size[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        c.surface = eglCreatePbufferSurface(c.display, config, size);
        if (c.surface == EGL_NO_SURFACE)
            return false;
    }
    return true;
}

} // namespace

bool MakeToolkitContextCurrent()
{
    ToolkitContext& c = TheContext();
    if (c.current)
        return true;
    if (!c.tried)
    {
        // Set before the attempt, so a failed creation is neither retried nor reported again.
        c.tried = true;
        if (!Create(c))
        {
            // Create can fail at the pbuffer with c.context already set; clearing it makes the
            // test below refuse every later call as well.
            c.context = EGL_NO_CONTEXT;
            PrintLine("Canvases cannot be drawn: no OpenGL 3.3 context could be made for them");
        }
    }
    if (c.context == EGL_NO_CONTEXT)
        return false;
    if (eglMakeCurrent(c.display, c.surface, c.surface, c.context) != EGL_TRUE)
    {
        // Unlike creation, binding is tried again on each call; only the message is limited to
        // one.
        if (!c.reported)
        {
            c.reported = true;
            PrintLine("A canvas was not drawn: another OpenGL context is in use");
        }
        return false;
    }
    c.current = true;
    // Must be read before the generation changes below, or the release would restore the toolkit's
    // own number.
    c.previousGeneration = GlContextGeneration();
    // Zero means no number has been taken yet. The first bind takes a new one, and later binds set
    // that same number again because the context is still the same.
    if (c.generation == 0)
        c.generation = NewGlContextGeneration();
    else
        SetGlContextGeneration(c.generation);
    return true;
}

void ReleaseToolkitContext()
{
    ToolkitContext& c = TheContext();
    // Without this check a release with no matching bind would put back a stale generation number.
    if (!c.current)
        return;
    eglMakeCurrent(c.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    c.current = false;
    SetGlContextGeneration(c.previousGeneration);
}

bool ToolkitContextCurrent()
{
    return TheContext().current;
}

} // namespace lumivane::detail
