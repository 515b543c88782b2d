// Loading a 12-megapixel photo into a level-3 texture pixmap (512 x 512), the work a set does for every
// picture it loads. The JPEG is made here, once, in the temporary folder.
//
//   picture_bench --benchmark_filter=Jpeg
#include "engine/picture.h"

#include <FreeImage.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

namespace lumivane
{
namespace
{

// 4000 x 3000 with smooth gradients and fine detail, saved at the quality a camera uses.
const std::string& TwelveMegapixelJpeg()
{
    static const std::string path = []
    {
        const std::string file = (std::filesystem::temp_directory_path() /
                                  ("lumivane-bench-12mp-" + std::to_string(::getpid()) + ".jpg"))
                                     .string();
        constexpr int w = 4000, h = 3000;
        FIBITMAP* b = FreeImage_Allocate(w, h, 24);
        for (int y = 0; y < h; ++y)
        {
            BYTE* row = FreeImage_GetScanLine(b, y);
            for (int x = 0; x < w; ++x)
            {
                row[x * 3 + FI_RGBA_RED] = static_cast<BYTE>(x * 255 / w);
                row[x * 3 + FI_RGBA_GREEN] = static_cast<BYTE>(y * 255 / h);
                row[x * 3 + FI_RGBA_BLUE] = static_cast<BYTE>(((x / 7) ^ (y / 5)) & 0xFF);
            }
        }
        FreeImage_Save(FIF_JPEG, b, file.c_str(), JPEG_QUALITYSUPERB);
        FreeImage_Unload(b);
        return file;
    }();
    return path;
}

void RemoveJpeg()
{
    std::error_code ec;
    std::filesystem::remove(TwelveMegapixelJpeg(), ec);
}

// The whole road: header, decode (at the reduced JPEG scale the texture allows), rescale, RGBA pixmap.
void BM_Jpeg12MpToLevel3Pixmap(benchmark::State& state)
{
    const std::string& path = TwelveMegapixelJpeg();
    for (auto _ : state)
    {
        TPixmap pixmap = LoadPicturePixmap(path, 3.0f);
        if (!pixmap || pixmap->Width() != 512)
            state.SkipWithError("the picture did not load at 512 x 512");
        benchmark::DoNotOptimize(pixmap);
    }
    state.SetLabel("4000 x 3000 JPEG -> 512 x 512 RGBA");
}
BENCHMARK(BM_Jpeg12MpToLevel3Pixmap)->Unit(benchmark::kMillisecond);

// For comparison: decoding the same file at full size, as a loader without the reduced scale would.
void BM_Jpeg12MpFullDecode(benchmark::State& state)
{
    const std::string& path = TwelveMegapixelJpeg();
    for (auto _ : state)
    {
        TFreeImage image = DecodePicture(PictureSource{path, {}, false});
        if (image.width != 4000)
            state.SkipWithError("the picture did not decode");
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_Jpeg12MpFullDecode)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace lumivane

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    lumivane::RemoveJpeg();
    return 0;
}
