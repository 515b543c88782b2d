// The row sink every picture reader feeds: decoded rows in, the picture at its target size out, with a
// separable tent filter, holding the output and a few rows only.
#include "platform/draw2d/detail/picture_readers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace lumivane::detail
{

namespace
{

// How the pixels of one axis of the output are made from the input: output pixel u takes `count`
// input pixels from `first` on, with the weights at weights[offset...], which add up to 1.
struct Taps
{
    std::vector<int32_t> first;
    std::vector<int32_t> count;
    std::vector<int32_t> offset;
    std::vector<float> weights;

    int32_t Last(std::size_t u) const { return first[u] + count[u] - 1; }
};

// A tent filter one output pixel wide on each side: when reducing it covers 1/scale input pixels on each
// side (every input pixel counts), when enlarging it interpolates between the two nearest. Pixel centres
// line up: output centre u + 0.5 sits at input coordinate (u + 0.5) / scale.
Taps MakeTaps(int32_t in, int32_t out)
{
    Taps taps;
    const auto n = static_cast<std::size_t>(out);
    taps.first.resize(n);
    taps.count.resize(n);
    taps.offset.resize(n);
    const double scale = static_cast<double>(out) / in;
    const double radius = scale < 1.0 ? 1.0 / scale : 1.0;
    const double squeeze = scale < 1.0 ? scale : 1.0;
    taps.weights.reserve(n * static_cast<std::size_t>(std::ceil(2 * radius) + 1));
    for (int32_t u = 0; u < out; ++u)
    {
        const double centre = (u + 0.5) / scale - 0.5;
        const auto lo = std::max<int32_t>(0, static_cast<int32_t>(std::floor(centre - radius)));
        const auto hi = std::min<int32_t>(in - 1, static_cast<int32_t>(std::ceil(centre + radius)));
        const std::size_t at = taps.weights.size();
        double sum = 0;
        int32_t firstKept = -1;
        int32_t lastKept = -1;
        for (int32_t i = lo; i <= hi; ++i)
        {
            const double w = 1.0 - std::abs(i - centre) * squeeze;
            if (w <= 0)
            {
                if (firstKept >= 0)
                    taps.weights.push_back(0.0f); // a gap inside the span cannot happen; keeps it dense
                continue;
            }
            if (firstKept < 0)
                firstKept = i;
            lastKept = i;
            taps.weights.push_back(static_cast<float>(w));
            sum += w;
        }
        if (firstKept < 0)
        {
            // Nothing under the tent (cannot happen with these radii): take the nearest pixel.
            firstKept = lastKept = std::clamp(static_cast<int32_t>(std::lround(centre)), 0, in - 1);
            taps.weights.push_back(1.0f);
            sum = 1.0;
        }
        // Trailing zero weights pushed after the last kept pixel are dropped.
        taps.weights.resize(at + static_cast<std::size_t>(lastKept - firstKept + 1));
        for (std::size_t k = at; k < taps.weights.size(); ++k)
            taps.weights[k] = static_cast<float>(taps.weights[k] / sum);
        taps.first[static_cast<std::size_t>(u)] = firstKept;
        taps.count[static_cast<std::size_t>(u)] = lastKept - firstKept + 1;
        taps.offset[static_cast<std::size_t>(u)] = static_cast<int32_t>(at);
    }
    return taps;
}

// The most output rows open at once while input rows come in order: rows whose span of input rows has
// begun and not yet ended.
int32_t MostOpenRows(const Taps& rows, int32_t inRows)
{
    const auto out = static_cast<int32_t>(rows.first.size());
    int32_t open = 0;
    int32_t emit = 0;
    int32_t most = 1;
    for (int32_t y = 0; y < inRows; ++y)
    {
        while (open < out && rows.first[static_cast<std::size_t>(open)] <= y)
            ++open;
        most = std::max(most, open - emit);
        while (emit < out && rows.Last(static_cast<std::size_t>(emit)) <= y)
            ++emit;
    }
    return most;
}

int64_t TapBytes(const Taps& taps)
{
    return static_cast<int64_t>(taps.first.size()) * 12 + static_cast<int64_t>(taps.weights.size()) * 4;
}

uint8_t ToByte(float v)
{
    return static_cast<uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f));
}

} // namespace

struct RowSink::State
{
    int32_t inWidth = 0;
    int32_t inHeight = 0;
    TargetSize out;
    bool copy = false; // same size: rows go straight to the output
    Taps columns;
    Taps rows;
    std::vector<float> scaled; // one input row at the output width
    std::vector<float> open;   // `ring` output rows being summed
    int32_t ring = 1;
    int32_t opened = 0;  // output rows started
    int32_t emitted = 0; // output rows finished
    TPixmap pixmap;
};

RowSink::~RowSink()
{
    delete state_;
}

bool RowSink::Begin(int32_t width, int32_t height)
{
    if (state_ != nullptr || width < 1 || height < 1)
        return false;
    TargetSize out = target_;
    if (out.width < 1 || out.height < 1)
        out = {width, height};
    try
    {
        auto* s = new State;
        state_ = s;
        s->inWidth = width;
        s->inHeight = height;
        s->out = out;
        s->copy = out.width == width && out.height == height;
        s->pixmap = CreatePixmap(out.width, out.height, PF_RGBA8888);
        if (!s->pixmap)
            return false;
        if (!s->copy)
        {
            s->columns = MakeTaps(width, out.width);
            s->rows = MakeTaps(height, out.height);
            s->ring = MostOpenRows(s->rows, height);
            s->scaled.resize(static_cast<std::size_t>(out.width) * 4);
            s->open.resize(static_cast<std::size_t>(s->ring) * static_cast<std::size_t>(out.width) * 4);
        }
    }
    catch (const std::bad_alloc&)
    {
        delete state_;
        state_ = nullptr;
        return false;
    }
    return true;
}

void RowSink::Row(const uint8_t* rgba)
{
    State* s = state_;
    if (s == nullptr || rowsIn_ >= s->inHeight)
        return;
    const int32_t y = rowsIn_++;
    if (s->copy)
    {
        std::memcpy(s->pixmap->PixelPtr(0, y), rgba, static_cast<std::size_t>(s->inWidth) * 4);
        return;
    }
    const auto outW = static_cast<std::size_t>(s->out.width);
    // Across: the input row at the output width.
    for (std::size_t u = 0; u < outW; ++u)
    {
        const uint8_t* p = rgba + static_cast<std::size_t>(s->columns.first[u]) * 4;
        const float* w = s->columns.weights.data() + s->columns.offset[u];
        float r = 0, g = 0, b = 0, a = 0;
        for (int32_t k = 0, n = s->columns.count[u]; k < n; ++k, p += 4)
        {
            r += w[k] * p[0];
            g += w[k] * p[1];
            b += w[k] * p[2];
            a += w[k] * p[3];
        }
        float* o = s->scaled.data() + u * 4;
        o[0] = r;
        o[1] = g;
        o[2] = b;
        o[3] = a;
    }
    // Down: into every output row whose span holds this input row; rows whose span ended are done.
    const auto outH = s->out.height;
    const auto slot = [&](int32_t v)
    { return s->open.data() + static_cast<std::size_t>(v % s->ring) * outW * 4; };
    while (s->opened < outH && s->rows.first[static_cast<std::size_t>(s->opened)] <= y)
    {
        std::fill_n(slot(s->opened), outW * 4, 0.0f);
        ++s->opened;
    }
    for (int32_t v = s->emitted; v < s->opened; ++v)
    {
        const auto vi = static_cast<std::size_t>(v);
        if (y > s->rows.Last(vi))
            continue;
        const float w = s->rows.weights[static_cast<std::size_t>(s->rows.offset[vi] + y - s->rows.first[vi])];
        float* acc = slot(v);
        for (std::size_t i = 0; i < outW * 4; ++i)
            acc[i] += w * s->scaled[i];
    }
    while (s->emitted < outH && s->rows.Last(static_cast<std::size_t>(s->emitted)) <= y)
    {
        const float* acc = slot(s->emitted);
        uint8_t* out = s->pixmap->PixelPtr(0, s->emitted);
        for (std::size_t i = 0; i < outW * 4; ++i)
            out[i] = ToByte(acc[i]);
        ++s->emitted;
    }
}

TPixmap RowSink::Finish()
{
    State* s = state_;
    if (s == nullptr || rowsIn_ < s->inHeight)
        return nullptr;
    if (!s->copy && s->emitted < s->out.height)
        return nullptr;
    return std::move(s->pixmap);
}

int64_t RowSink::PeakBytes(TargetSize decoded, TargetSize target)
{
    if (target.width < 1 || target.height < 1)
        target = decoded;
    const int64_t output = int64_t{target.width} * target.height * 4;
    if (decoded.width < 1 || decoded.height < 1 ||
        (decoded.width == target.width && decoded.height == target.height))
        return output + 256;
    // The taps are what they are; sized here without building the column ones (about two weights per
    // input pixel when reducing, three per output pixel when enlarging).
    const Taps rows = MakeTaps(decoded.height, target.height);
    const int64_t columnTaps =
        int64_t{target.width} * 12 + (int64_t{decoded.width} * 2 + int64_t{target.width} * 3) * 4;
    const int64_t ring = MostOpenRows(rows, decoded.height);
    return output + TapBytes(rows) + columnTaps + (ring + 1) * int64_t{target.width} * 16 + 256;
}

TargetSize DecodedSize(const PictureHeader& header, TargetSize target)
{
    TargetSize full{header.width, header.height};
    if (!header.scalable || target.width < 1 || target.height < 1)
        return full;
    const auto part = [](int32_t side, int32_t d) { return (side + d - 1) / d; };
    for (int32_t d = 8; d > 1; d /= 2)
    {
        if (part(full.width, d) >= target.width && part(full.height, d) >= target.height)
            return {part(full.width, d), part(full.height, d)};
    }
    return full;
}

int64_t DecodePeakBytes(const PictureHeader& header, TargetSize target)
{
    const TargetSize decoded = DecodedSize(header, target);
    return header.readerBytes + header.bytesPerColumn * decoded.width + RowSink::PeakBytes(decoded, target);
}

} // namespace lumivane::detail
