// Makes the pictures of the sample kiosk folder (examples/kiosk): procedural landscapes, sea views,
// night skies and tiles, so the sample shows something worth looking at without shipping photos.
//
//   g++ -std=c++20 -O2 -I. -o /tmp/gen_sample_pictures tools/gen_sample_pictures.cpp
//       tests/support/picture_writer{,_jpeg,_png}.cpp -ljpeg -lpng                (one command line)
//   /tmp/gen_sample_pictures examples/kiosk
//
// The output is checked in; the build does not run this tool.
#include "tests/support/picture_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

// Channels run from 0 to 255 but stay fractional, so several blends in a row do not round each
// time. Save turns them into bytes.
struct Rgb
{
    double r = 0, g = 0, b = 0;
};

Rgb Mix(Rgb a, Rgb b, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// A repeatable value from 0 to 1, both ends included, with no state behind it: the same arguments
// give the same picture on every run. The arithmetic is unsigned so that overflow wraps instead of
// being undefined.
double Hash(int x, int y, int seed)
{
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
                 static_cast<uint32_t>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<double>(h ^ (h >> 16)) / 4294967295.0;
}

// Smooth noise from 0 to 1: the hashes of the four surrounding grid points, blended by position
// within the cell. floor, unlike a plain cast, also finds the right cell for negative coordinates.
double Noise(double x, double y, int seed)
{
    const int xi = static_cast<int>(std::floor(x));
    const int yi = static_cast<int>(std::floor(y));
    const double fx = x - xi, fy = y - yi;
    // These weights are flat at 0 and 1, so cell borders do not show as creases. For example, 0.25
    // becomes 0.0625 * 2.5 = 0.15625.
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const double a = Hash(xi, yi, seed), b = Hash(xi + 1, yi, seed);
    const double c = Hash(xi, yi + 1, seed), d = Hash(xi + 1, yi + 1, seed);
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

// Adds five layers of noise, each about twice as fine and half as strong as the one before. The
// strengths sum to 0.96875, so the result stays just below 1; thresholds in the painters depend on
// that range.
double Fbm(double x, double y, int seed)
{
    double sum = 0, amp = 0.5;
    for (int o = 0; o < 5; ++o)
    {
        sum += amp * Noise(x, y, seed + o * 17);
        // With a factor of exactly 2, grid lines of one layer would fall on those of the next and
        // could show.
        x *= 2.03;
        y *= 2.03;
        amp *= 0.5;
    }
    return sum;
}

// Pixels lie row by row in one vector. Sizes and indexes are widened before multiplying, so the
// product does not overflow int. At checks no bounds: x must be below W() and y below H(), neither
// negative.
class Canvas
{
public:
    Canvas(int w, int h) : w_(w), h_(h), px_(static_cast<size_t>(w) * static_cast<size_t>(h)) {}
    int W() const { return w_; }
    int H() const { return h_; }
    Rgb& At(int x, int y)
    {
        return px_[static_cast<size_t>(y) * static_cast<size_t>(w_) + static_cast<size_t>(x)];
    }

    // A 24-bit PNG, or a JPEG at quality 75 with 4:2:0 sampling.
    bool Save(const std::string& path, bool png) const
    {
        lumivane::test::TestPicture picture = lumivane::test::SolidPicture(w_, h_, 0, 0, 0);
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x)
            {
                const Rgb& c = px_[static_cast<size_t>(y) * static_cast<size_t>(w_) + static_cast<size_t>(x)];
                uint8_t* p = picture.At(x, y);
                // Converting a double outside the byte's range is undefined, so it is clamped
                // first. The cast then drops the fraction.
                p[0] = static_cast<uint8_t>(std::clamp(c.r, 0.0, 255.0));
                p[1] = static_cast<uint8_t>(std::clamp(c.g, 0.0, 255.0));
                p[2] = static_cast<uint8_t>(std::clamp(c.b, 0.0, 255.0));
            }
        const lumivane::test::Bytes bytes =
            png ? lumivane::test::EncodePng(picture) : lumivane::test::EncodeJpeg(picture, {.quality = 75});
        return lumivane::test::WriteBytes(path, bytes);
    }

private:
    int w_, h_;
    std::vector<Rgb> px_;
};

// Sunset over layered mountains.
void Mountains(Canvas& c, int seed, Rgb skyTop, Rgb skyLow, Rgb rock)
{
    // The sun lies between 0.25 and 0.75 of the width and 0.45 and 0.55 of the height, so the
    // ridges painted after it can cover it.
    const double sunX = 0.25 + 0.5 * Hash(seed, 1, 3), sunY = 0.45 + 0.1 * Hash(seed, 2, 3);
    for (int y = 0; y < c.H(); ++y)
        for (int x = 0; x < c.W(); ++x)
        {
            const double u = double(x) / c.W(), v = double(y) / c.H();
            Rgb col = Mix(skyTop, skyLow, v * 1.4);
            // Scaling by the aspect ratio measures both directions in picture heights and keeps
            // the sun round. At 640 rows, the radius of 0.06 is about 38 pixels.
            const double d = std::hypot((u - sunX) * c.W() / c.H(), v - sunY);
            col = Mix(col, {255, 240, 200}, std::exp(-d * 9.0));
            if (d < 0.06)
                col = {255, 246, 220};
            // Ranges go from back to front, each painting over the last, so the order matters.
            // Their bases sit at 0.55, 0.66, 0.77 and 0.88, and nearer ones take more rock colour
            // and darken more.
            for (int layer = 0; layer < 4; ++layer)
            {
                const double base = 0.55 + 0.11 * layer;
                // The second noise argument is fixed within a layer, which makes the ridge a curve
                // over u alone. Subtracting raises it, as v grows downwards.
                const double ridge = base - 0.18 * Fbm(u * (2.0 + layer), layer * 3.1, seed + layer);
                if (v > ridge)
                {
                    const double shade = 0.35 + 0.18 * layer;
                    col = Mix(Mix(skyLow, rock, shade), Rgb{10, 10, 20}, layer * 0.22);
                }
            }
            c.At(x, y) = col;
        }
}

// A calm sea with a glittering sun path.
void Sea(Canvas& c, int seed, Rgb sky, Rgb water)
{
    // Between 0.42 and 0.52, so neither division below, by horizon or by 1 - horizon, meets zero.
    const double horizon = 0.42 + 0.1 * Hash(seed, 5, 1);
    for (int y = 0; y < c.H(); ++y)
        for (int x = 0; x < c.W(); ++x)
        {
            const double u = double(x) / c.W(), v = double(y) / c.H();
            Rgb col;
            if (v < horizon)
            {
                col = Mix(sky, {255, 230, 210}, v / horizon);
                const double cloud = Fbm(u * 4.0, v * 10.0, seed);
                col = Mix(col, {250, 250, 255}, (cloud - 0.55) * 3.0);
            }
            else
            {
                const double depth = (v - horizon) / (1 - horizon);
                col = Mix({255, 220, 190}, water, depth * 2.0);
                const double wave = Noise(u * 60.0, depth * depth * 300.0, seed + 9);
                // A bell around the middle that widens towards the viewer: it falls to 1/e at 0.05
                // of the width from the centre at the horizon, and at about 0.22 at the bottom
                // edge.
                const double path = std::exp(-std::pow((u - 0.5) * 6.0 / (0.3 + depth), 2.0));
                // In the middle of the path the threshold drops from 0.78 to 0.58, so glints are
                // denser there, and brighter as well: a blend of 0.95 against 0.15 far outside.
                if (wave > 0.78 - 0.2 * path)
                    col = Mix(col, {255, 255, 240}, 0.8 * path + 0.15);
            }
            c.At(x, y) = col;
        }
}

// A night sky with stars and a soft aurora band.
void Night(Canvas& c, int seed, Rgb glow)
{
    for (int y = 0; y < c.H(); ++y)
        for (int x = 0; x < c.W(); ++x)
        {
            const double u = double(x) / c.W(), v = double(y) / c.H();
            Rgb col = Mix({5, 8, 30}, {20, 30, 70}, v);
            // The band's centre swings between 0.2 and 0.5 of the height, and the seed shifts the
            // phase of the wave.
            const double band = std::exp(-std::pow((v - 0.35 - 0.15 * std::sin(u * 5 + seed)) * 6.0, 2.0));
            col = Mix(col, glow, band * (0.4 + 0.6 * Fbm(u * 8.0, v * 2.0, seed)));
            // About 0.15 percent of pixels become stars, near 980 on a canvas of 1024 by 640. The
            // ground is painted afterwards so that it hides those below its edge.
            if (Hash(x, y, seed) > 0.9985)
                col = {255, 255, 255};
            if (v > 0.82 - 0.05 * Fbm(u * 6.0, 1.0, seed + 4))
                col = {4, 6, 12};
            c.At(x, y) = col;
        }
}

// Bright tiles, the kind of picture a menu or a poster wall uses.
void Tiles(Canvas& c, int seed, Rgb a, Rgb b)
{
    // Gives 4 to 7 tiles a side for a seed that is not negative: 91 gives 7, 92 gives 4.
    const int cells = 4 + seed % 4;
    for (int y = 0; y < c.H(); ++y)
        for (int x = 0; x < c.W(); ++x)
        {
            const double u = double(x) / c.W() * cells, v = double(y) / c.H() * cells;
            const int cx = static_cast<int>(u), cy = static_cast<int>(v);
            const double fx = u - cx - 0.5, fy = v - cy - 0.5;
            const double t = Hash(cx, cy, seed);
            Rgb col = Mix(a, b, t);
            // Swapping the cell coordinates draws a different hash than the tile's tone for cells
            // off the diagonal, so spot size and colour vary separately.
            if (std::hypot(fx, fy) < 0.3 + 0.1 * Hash(cy, cx, seed))
                col = Mix(col, {255, 255, 255}, 0.55);
            if (std::abs(fx) > 0.47 || std::abs(fy) > 0.47)
                col = {30, 30, 40};
            c.At(x, y) = col;
        }
}

// A big caption-free badge for the menu pictures: a coloured disc on a soft ground.
void Badge(Canvas& c, Rgb ground, Rgb disc)
{
    for (int y = 0; y < c.H(); ++y)
        for (int x = 0; x < c.W(); ++x)
        {
            // There is no aspect correction here, so the disc is round only on a square canvas,
            // such as the 512 by 512 one main passes.
            const double u = double(x) / c.W() - 0.5, v = double(y) / c.H() - 0.5;
            const double d = std::hypot(u, v);
            Rgb col = Mix(ground, {255, 255, 255}, 0.3 - v * 0.4);
            if (d < 0.36)
                col = Mix(disc, {255, 255, 255}, (0.36 - d) * 1.2);
            if (d > 0.36 && d < 0.39)
                col = {255, 255, 255};
            c.At(x, y) = col;
        }
}

// The two menu toggle buttons: a rounded light square with a chevron pointing left (hide) or right (show).
bool Toggle(const std::string& path, bool hide)
{
    const int n = 128;
    // Starts fully transparent and bypasses Canvas, whose pixels have no alpha.
    lumivane::test::TestPicture picture = lumivane::test::SolidPicture(n, n, 0, 0, 0, 0);
    for (int y = 0; y < n; ++y)
    {
        for (int x = 0; x < n; ++x)
        {
            // Sampling pixel centres, from -1 to 1, keeps the grid symmetric, so the two buttons
            // are exact mirror images.
            const double u = (x + 0.5) / n * 2 - 1, v = (y + 0.5) / n * 2 - 1;
            const double qx = std::max(std::abs(u) - 0.7, 0.0), qy = std::max(std::abs(v) - 0.7, 0.0);
            // Distance to the edge of the rounded square, negative inside: a core reaching 0.7
            // plus a corner radius of 0.25 puts the sides at 0.95.
            const double box = std::hypot(qx, qy) - 0.25;
            // One unit is n / 2 = 64 pixels, so the edge fades over one pixel, with half coverage
            // right on it. The factor 0.85 leaves the square slightly see-through.
            double alpha = std::clamp(0.5 - box * n / 2, 0.0, 1.0) * 0.85;
            double shade = 235 - 40 * (v + 1) / 2;
            const double cu = hide ? -u : u;
            // The stroke's centre is at 0.3 for v = 0 and falls back to -0.15 at |v| = 0.5, so the
            // tip points towards positive cu. Negating u for hide turns it left.
            const double chevron = std::abs(cu - 0.3 + std::abs(v) * 0.9) - 0.12;
            if (chevron < 0 && std::abs(v) < 0.5)
            {
                shade = 40;
                alpha = 1.0;
            }
            uint8_t* p = picture.At(x, y);
            p[0] = static_cast<uint8_t>(shade);
            p[1] = static_cast<uint8_t>(shade);
            p[2] = static_cast<uint8_t>(std::min(255.0, shade + 15));
            p[3] = static_cast<uint8_t>(alpha * 255);
        }
    }
    const bool ok = lumivane::test::WriteBytes(
        path, lumivane::test::EncodePng(picture, {.colour = lumivane::test::PngColour::Rgba}));
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", path.c_str());
    return ok;
}

// Makes the target folder if needed and lets the extension choose the format: exactly ".png" gives
// a PNG, anything else a JPEG.
bool Write(Canvas& c, const std::filesystem::path& file)
{
    std::filesystem::create_directories(file.parent_path());
    const bool ok = c.Save(file.string(), file.extension() == ".png");
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", file.string().c_str());
    return ok;
}

} // namespace

// Returns 0 when all pictures were written, 1 when any write failed and 2 for a wrong argument
// count.
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <kiosk folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path root = argv[1];
    // The &= below always evaluates its right side, so one failed picture does not stop the rest
    // from being made.
    bool ok = true;

    // Entries with the same index in these three tables form one colour scheme for Mountains.
    const Rgb skies[] = {{40, 60, 140}, {90, 40, 120}, {20, 90, 150}, {120, 50, 60}};
    const Rgb lows[] = {{250, 150, 90}, {250, 120, 140}, {180, 220, 240}, {255, 190, 80}};
    const Rgb rocks[] = {{60, 50, 90}, {70, 40, 70}, {40, 70, 90}, {90, 50, 40}};
    for (int i = 0; i < 8; ++i)
    {
        // The fourth and eighth pictures are upright. Colours repeat after four, but the seed goes
        // on, so the shapes differ.
        Canvas c(i % 4 == 3 ? 768 : 1024, i % 4 == 3 ? 1024 : 640);
        Mountains(c, 11 + i, skies[i % 4], lows[i % 4], rocks[i % 4]);
        ok &= Write(c, root / "Pictures/Mountains" / ("mountain-" + std::to_string(i + 1) + ".jpg"));
    }
    for (int i = 0; i < 8; ++i)
    {
        Canvas c(1024, i % 3 == 2 ? 1024 : 576);
        Sea(c, 31 + i, skies[(i + 2) % 4], {20, 60.0 + 10.0 * i, 110});
        ok &= Write(c, root / "Pictures/Seaside" / ("sea-" + std::to_string(i + 1) + ".jpg"));
    }
    const Rgb glows[] = {{60, 220, 140}, {140, 90, 230}, {60, 180, 230}};
    for (int i = 0; i < 6; ++i)
    {
        Canvas c(1024, 640);
        Night(c, 51 + i, glows[i % 3]);
        ok &= Write(c, root / "Pictures/Night Sky" / ("night-" + std::to_string(i + 1) + ".jpg"));
    }
    for (int i = 0; i < 4; ++i)
    {
        Canvas c(1024, 576);
        // These seeds do not overlap those of the night pictures above, 51 to 56, so no background
        // repeats one of them.
        Night(c, 71 + i, glows[(i + 1) % 3]);
        ok &= Write(c, root / "Pictures/Backgrounds" / ("background-" + std::to_string(i + 1) + ".jpg"));
    }
    const Rgb tileA[] = {{240, 90, 60}, {60, 160, 220}, {250, 200, 60}};
    const Rgb tileB[] = {{250, 200, 60}, {120, 60, 200}, {60, 200, 120}};
    for (int i = 0; i < 6; ++i)
    {
        Canvas c(768, 768);
        Tiles(c, 91 + i, tileA[i % 3], tileB[i % 3]);
        ok &= Write(c, root / "Pictures/Tiles" / ("tiles-" + std::to_string(i + 1) + ".jpg"));
    }
    const Rgb discs[] = {{230, 110, 60}, {40, 140, 210}, {120, 70, 190}, {60, 170, 110}};
    // Paired by index with discs, so both tables must keep the same length as the loop.
    const char* menuNames[] = {"1-mountains.jpg", "2-seaside.jpg", "3-night-sky.jpg", "4-tiles.jpg"};
    for (int i = 0; i < 4; ++i)
    {
        Canvas c(512, 512);
        Badge(c, {200, 205, 215}, discs[i]);
        ok &= Write(c, root / "Menus/Galleries" / menuNames[i]);
    }
    // Toggle makes no folder itself, unlike Write, so this has to come first.
    std::filesystem::create_directories(root / "Data");
    ok &= Toggle((root / "Data/Hide Menus.png").string(), true);
    ok &= Toggle((root / "Data/Show Menus.png").string(), false);
    return ok ? 0 : 1;
}
