#pragma once
// The kit's transform maths, shared by the entity calls, picking and the renderer.
// Matrices are glm's column-major 4x4 floats acting on column vectors: v' = M * v.

#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace lumivane::detail
{

// R = Ry(yaw) * Rx(pitch) * Rz(roll), angles in degrees, left-handed: Ry(90) sends +z to -x,
// Rx(90) sends +z to -y, Rz(90) sends +x to +y. Sines and cosines are taken in double precision so that
// quarter turns come out exact.
glm::mat3 RotationMatrix(float pitch, float yaw, float roll);

// Canonical angles of a pure rotation (pitch -90..90, yaw and roll -180..180, degrees). At pitch +-90
// the roll is folded into the yaw (roll 0).
glm::vec3 DecomposeRotation(const glm::mat3& r);

// T(position) * R(angles) * S(scale).
glm::mat4 LocalMatrix(const glm::vec3& position, const glm::vec3& angles, const glm::vec3& scale);

// The rotation part of an affine matrix with its axes normalised (scale removed); axes of zero length
// are left as the unit axes.
glm::mat3 RotationPart(const glm::mat4& m);
// Lengths of the three axes of an affine matrix.
glm::vec3 ScalePart(const glm::mat4& m);

// Inverse of an affine matrix (rotation, scale, translation); zero scales give a zero inverse block.
glm::mat4 AffineInverse(const glm::mat4& m);

// Camera projection for a W x H drawable (90 degrees horizontal): clip = P * viewPoint, with
// P[0][0] = 1, P[1][1] = W / H, depth near..far mapped to -1..1, w = view z.
glm::mat4 ProjectionMatrix(float aspectWH, float nearClip, float farClip);

} // namespace lumivane::detail
