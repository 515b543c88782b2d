#pragma once
// The GL 3.3 core backend: one program for every sprite (unlit, texture times vertex colour, alpha
// discard), one vertex array, a vertex buffer and an index buffer grown by doubling.

#include "platform/scene/detail/backend.h"

#include <memory>

namespace lumivane::detail
{

// Builds the backend in the current context; nullptr (with nothing left behind) when the program or
// the buffers cannot be made.
std::unique_ptr<RenderBackend> CreateGlBackend();

} // namespace lumivane::detail
