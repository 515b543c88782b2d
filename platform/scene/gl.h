#pragma once
// OpenGL access for the kit and the layers above it (the 2D layer draws with GL over the 3D frame).
//
// Functions are the GL 3.3 core prototypes, linked directly against OpenGL::GL (GLVND on Linux exports
// every core 3.3 entry point), so no loader is used. Include this header instead of <GL/gl.h>,
// <GL/glext.h> or <SDL_opengl.h> (they clash with glcorearb.h), and link OpenGL::GL in the layer that
// includes it. Calls need a current context: the display's (Graphics3D) or one the layer made itself.

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/glcorearb.h>

#include <cstdint>

namespace lumivane
{

// A number that changes whenever a GL context is created, naming the context current for drawing
// (0: none). GL objects belong to one context: a layer keeps the generation it uploaded under and
// re-uploads when the number differs. Graphics3D makes a new one; EndGraphics sets 0.
uint32_t GlContextGeneration();
// For a layer that creates a GL context of its own: returns a fresh generation and makes it current.
uint32_t NewGlContextGeneration();
// For a layer that switches between contexts: records which generation is current now.
void SetGlContextGeneration(uint32_t generation);

// Compiles a vertex and a fragment shader from GLSL source and links them into a program in the current
// context. Returns the program (the caller owns it: glDeleteProgram), or 0 when a shader does not compile
// or the program does not link; nothing is left behind then. The shaders are released either way.
GLuint BuildShaderProgram(const char* vertexSource, const char* fragmentSource);

} // namespace lumivane
