// One picture from its file to a texture pixmap, the work a set does for every picture it loads, by
// the show's readers and by the FreeImage reader it had before, side by side: time per picture and the
// most memory a decode held (counted allocations, `peak_MB`). Then, once, how far the textures of real
// photos differ between the two (mean absolute difference per channel, 0-255).
//
// The pictures are made here, once, in the temporary folder; the real photos are the wallpapers of
// the mate-backgrounds package.
//
//   picture_bench --benchmark_filter=Jpeg12
#include "bench/old_picture_reader.h"
#include "engine/picture.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/picture_writer.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace lumivane
{
namespace
{

namespace fs = std::filesystem;

const fs::path& Folder()
{
    static const fs::path folder =
        fs::temp_directory_path() / ("lumivane-picture-bench-" + std::to_string(::getpid()));
    return folder;
}

// A picture of the bench, made on first use.
struct BenchPicture
{
    const char* name;
    int32_t width;
    int32_t height;
    test::Bytes (*encode)(const test::TestPicture&);
    int32_t level;
};

const BenchPicture benchPictures[] = {
    {"Jpeg12Mp.jpg", 4000, 3000,
     [](const test::TestPicture& p) { return test::EncodeJpeg(p, {.quality = 92}); }, 3},
    {"JpegProgressive48Mp.jpg", 8000, 6000,
     [](const test::TestPicture& p) { return test::EncodeJpeg(p, {.quality = 90, .progressive = true}); }, 3},
    {"Png6Mp.png", 3000, 2000, [](const test::TestPicture& p) { return test::EncodePng(p); }, 3},
    {"Png16Bit6Mp.png", 3000, 2000,
     [](const test::TestPicture& p)
     { return test::EncodePng(p, {.colour = test::PngColour::Rgb, .bitDepth = 16}); },
     3},
    {"Tiff6Mp.tif", 3000, 2000, [](const test::TestPicture& p) { return test::EncodeTiff(p); }, 3},
    {"WebpLossy6Mp.webp", 3000, 2000, [](const test::TestPicture& p) { return test::EncodeWebp(p); }, 3},
    {"JpegSmall.jpg", 256, 192, [](const test::TestPicture& p) { return test::EncodeJpeg(p); }, 2},
};

const std::string& PathOf(const BenchPicture& picture)
{
    static std::vector<std::string> paths(std::size(benchPictures));
    const auto index = static_cast<std::size_t>(&picture - benchPictures);
    if (paths[index].empty())
    {
        const fs::path path = Folder() / picture.name;
        test::WriteBytes(path.string(),
                         picture.encode(test::GradientPicture(picture.width, picture.height, 5)));
        paths[index] = path.string();
    }
    return paths[index];
}

using Reader = DecodedPicture (*)(const std::string& path, int32_t limit);

DecodedPicture OldReader(const std::string& path, int32_t limit)
{
    return bench::OldDecodePictureFile(path, limit);
}

DecodedPicture NewReader(const std::string& path, int32_t limit)
{
    return DecodePictureFile(path, limit);
}

void BM_Picture(benchmark::State& state, const BenchPicture* picture, Reader read)
{
    const std::string& path = PathOf(*picture);
    const int32_t limit = TextureSizeForDetail(picture->level);
    int64_t peak = 0;
    for (auto _ : state)
    {
        test::ResetAllocationPeak();
        const int64_t before = test::AllocatedBytes();
        DecodedPicture decoded = read(path, limit);
        peak = std::max(peak, test::AllocationPeak() - before);
        if (!decoded.pixmap)
            state.SkipWithError("the picture did not load");
        benchmark::DoNotOptimize(decoded);
    }
    state.counters["peak_MB"] = static_cast<double>(peak) / (1 << 20);
}

void RegisterAll()
{
    for (const BenchPicture& picture : benchPictures)
    {
        const std::string base = std::string(picture.name).substr(0, std::string(picture.name).find('.'));
        benchmark::RegisterBenchmark(("BM_" + base + "/old").c_str(), BM_Picture, &picture, OldReader)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_" + base + "/new").c_str(), BM_Picture, &picture, NewReader)
            ->Unit(benchmark::kMillisecond);
    }
}

// How far the two readers' textures of the same photo differ, per channel on average.
void CompareRealPhotos()
{
    const fs::path folder = "/usr/share/backgrounds/mate/nature";
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return;
    std::printf("Texture difference old/new reader (mean absolute per channel, level 3):\n");
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec))
    {
        const std::string path = entry.path().string();
        const DecodedPicture a = bench::OldDecodePictureFile(path, TextureSizeForDetail(3));
        const DecodedPicture b = DecodePictureFile(path, TextureSizeForDetail(3));
        if (!a.pixmap || !b.pixmap || a.pixmap->Width() != b.pixmap->Width() ||
            a.pixmap->Height() != b.pixmap->Height())
        {
            std::printf("  %-20s not comparable\n", entry.path().filename().c_str());
            continue;
        }
        double sum = 0;
        int most = 0;
        const int32_t w = a.pixmap->Width();
        const int32_t h = a.pixmap->Height();
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w * 4; ++x)
            {
                const int d = std::abs(a.pixmap->PixelPtr(0, y)[x] - b.pixmap->PixelPtr(0, y)[x]);
                sum += d;
                most = std::max(most, d);
            }
        std::printf("  %-20s %4d x %-4d  mean %.2f  most %d\n", entry.path().filename().c_str(), w, h,
                    sum / (static_cast<double>(w) * h * 4), most);
    }
}

} // namespace
} // namespace lumivane

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    lumivane::CompareRealPhotos();
    lumivane::RegisterAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(lumivane::Folder(), ec);
    return 0;
}
