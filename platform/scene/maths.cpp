#include "platform/scene/detail/maths.h"

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include <cmath>
#include <numbers>

namespace lumivane::detail
{
namespace
{

constexpr double degToRad = std::numbers::pi / 180.0;
constexpr double radToDeg = 180.0 / std::numbers::pi;

// Sine and cosine of an angle in degrees, exact at multiples of 90: std::sin(pi) is 1.2e-16, not 0,
// and that error would leak into positions a quarter turn away. Values within 1e-12 of 0 or of +-1
// can only come from quarter turns (or angles a hair away from them) and are snapped.
double Snap(double v)
{
    if (std::fabs(v) < 1e-12)
        return 0.0;
    if (std::fabs(v - 1.0) < 1e-12)
        return 1.0;
    if (std::fabs(v + 1.0) < 1e-12)
        return -1.0;
    return v;
}

void SinCos(float degrees, double& s, double& c)
{
    if (degrees == 0.0f)
    {
        s = 0.0;
        c = 1.0;
        return;
    }
    const double r = static_cast<double>(degrees) * degToRad;
    s = Snap(std::sin(r));
    c = Snap(std::cos(r));
}

float ToDegrees(double radians)
{
    return static_cast<float>(radians * radToDeg);
}

} // namespace

glm::mat3 RotationMatrix(float pitch, float yaw, float roll)
{
    double sp = 0, cp = 1, sy = 0, cy = 1, sr = 0, cr = 1;
    SinCos(pitch, sp, cp);
    SinCos(yaw, sy, cy);
    SinCos(roll, sr, cr);
    // Columns are the images of the unit axes under Ry * Rx * Rz:
    //   Rz: x -> (cr, sr, 0), y -> (-sr, cr, 0)
    //   Rx: (a, b, c) -> (a, b cp - c sp, b sp + c cp)
    //   Ry: (a, b, c) -> (a cy - c sy, b, a sy + c cy)
    const auto apply = [&](double a, double b, double c)
    {
        const double xa = a;
        const double xb = b * cp - c * sp;
        const double xc = b * sp + c * cp;
        return glm::vec3(static_cast<float>(xa * cy - xc * sy), static_cast<float>(xb),
                         static_cast<float>(xa * sy + xc * cy));
    };
    glm::mat3 r;
    r[0] = apply(cr, sr, 0.0);
    r[1] = apply(-sr, cr, 0.0);
    r[2] = apply(0.0, 0.0, 1.0);
    return r;
}

glm::vec3 DecomposeRotation(const glm::mat3& r)
{
    // Third column = R * ez = (-sy cp, -sp, cy cp); the y row of the first two columns is
    // (sr cp, cr cp).
    const double zx = r[2].x;
    const double zy = r[2].y;
    const double zz = r[2].z;
    const double horizontal = std::sqrt(zx * zx + zz * zz);
    const double pitch = std::atan2(-zy, horizontal);
    double yaw = 0.0;
    double roll = 0.0;
    if (horizontal > 1e-6)
    {
        yaw = std::atan2(-zx, zz);
        roll = std::atan2(static_cast<double>(r[0].y), static_cast<double>(r[1].y));
    }
    else
    {
        // Looking straight up or down: with roll 0 the x axis is (cy, 0, sy).
        yaw = std::atan2(static_cast<double>(r[0].z), static_cast<double>(r[0].x));
    }
    return {ToDegrees(pitch), ToDegrees(yaw), ToDegrees(roll)};
}

glm::mat4 LocalMatrix(const glm::vec3& position, const glm::vec3& angles, const glm::vec3& scale)
{
    const glm::mat3 r = RotationMatrix(angles.x, angles.y, angles.z);
    glm::mat4 m(1.0f);
    m[0] = glm::vec4(r[0] * scale.x, 0.0f);
    m[1] = glm::vec4(r[1] * scale.y, 0.0f);
    m[2] = glm::vec4(r[2] * scale.z, 0.0f);
    m[3] = glm::vec4(position, 1.0f);
    return m;
}

glm::mat3 RotationPart(const glm::mat4& m)
{
    glm::mat3 r(1.0f);
    for (int i = 0; i < 3; ++i)
    {
        const glm::vec3 axis(m[i]);
        const float len = glm::length(axis);
        if (len > 0.0f && std::isfinite(len))
            r[i] = axis / len;
    }
    return r;
}

glm::vec3 ScalePart(const glm::mat4& m)
{
    return {glm::length(glm::vec3(m[0])), glm::length(glm::vec3(m[1])), glm::length(glm::vec3(m[2]))};
}

glm::mat4 AffineInverse(const glm::mat4& m)
{
    const glm::mat3 linear(m);
    const float det = glm::determinant(linear);
    glm::mat3 inv(0.0f);
    if (det != 0.0f && std::isfinite(det))
        inv = glm::inverse(linear);
    glm::mat4 out(inv);
    out[3] = glm::vec4(-(inv * glm::vec3(m[3])), 1.0f);
    return out;
}

glm::mat4 ProjectionMatrix(float aspectWH, float nearClip, float farClip)
{
    glm::mat4 p(0.0f);
    p[0][0] = 1.0f;
    p[1][1] = aspectWH;
    p[2][2] = (farClip + nearClip) / (farClip - nearClip);
    p[2][3] = 1.0f;
    p[3][2] = -2.0f * farClip * nearClip / (farClip - nearClip);
    return p;
}

} // namespace lumivane::detail
