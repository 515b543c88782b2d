// Loading folders of real photos as a set does: 100 phone-sized photos (4000 x 3000) at texture level 3
// and 1000 small pictures (256 x 192) at level 2, with the pictures decoded on the show thread alone
// (workers 0, one progress frame per picture: the single-threaded loader) and decoded ahead on the
// worker threads with progress frames paced by the display, side by side in one run. Headless always;
// with a GL display as well when one can be opened (run it under xvfb-run for that).
//
// Memory: 28 progressive 48-megapixel photos (8000 x 6000) against 28 baseline 12-megapixel ones, each
// row with the peak resident memory of its loads above what the process held before them. Time: the
// 100 photos once more with the 700 ms fade-in that opens a real load, reported beyond the fade against
// `djpeg -scale 1/4` over the same files on every CPU the process may use. Rows marked old-reader
// decode ahead with the FreeImage reader the show had before, for comparison.
//
// The corpus is made once from the wallpaper photos of the mate-backgrounds package (enlarged and saved
// as JPEG at quality 90, baseline or progressive) and kept under the build folder.
//
//   set_load_bench                    headless only (no DISPLAY)
//   xvfb-run -a set_load_bench        headless and GL
#include "bench/old_picture_reader.h"
#include "engine/decode_ahead.h"
#include "engine/element.h"
#include "engine/globals.h"
#include "engine/log.h"
#include "engine/picture.h"
#include "engine/pool.h"
#include "engine/progress.h"
#include "platform/scene/display.h"
#include "platform/scene/world.h"
#include "platform/system/cpus.h"

#include <FreeImage.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#ifndef LUMIVANE_BENCH_CORPUS_DIR
#define LUMIVANE_BENCH_CORPUS_DIR "set_load_corpus"
#endif

namespace lumivane
{
namespace
{

namespace fs = std::filesystem;

const char* const photoFolder = "/usr/share/backgrounds/mate/nature";

struct Corpus
{
    const char* folder; // under Pictures/
    int count;
    int width;
    int height;
    int level;
    bool progressive = false;
};
constexpr Corpus largeCorpus{"Large", 100, 4000, 3000, 3};
constexpr Corpus smallCorpus{"Small", 1000, 256, 192, 2};
constexpr Corpus photosCorpus{"Photos28", 28, 4000, 3000, 3};
constexpr Corpus progressiveCorpus{"Progressive48MP", 28, 8000, 6000, 3, true};

struct BitmapRelease
{
    void operator()(FIBITMAP* b) const noexcept { FreeImage_Unload(b); }
};
using BitmapPtr = std::unique_ptr<FIBITMAP, BitmapRelease>;

std::vector<std::string> SourcePhotos()
{
    std::vector<std::string> photos;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(photoFolder, ec))
    {
        if (entry.path().extension() == ".jpg")
            photos.push_back(entry.path().string());
    }
    std::sort(photos.begin(), photos.end());
    return photos;
}

// Picture i of a corpus: photo i (cycling), mirrored on alternate rounds so no two files are equal,
// scaled to the corpus size and saved as JPEG at quality 90 (baseline, or progressive as phones do).
bool MakePicture(const std::vector<std::string>& photos, const Corpus& corpus, int i, const fs::path& out)
{
    const std::string& source = photos[static_cast<std::size_t>(i) % photos.size()];
    BitmapPtr photo(FreeImage_Load(FIF_JPEG, source.c_str(), 0));
    if (!photo)
        return false;
    BitmapPtr sized(FreeImage_Rescale(photo.get(), corpus.width, corpus.height, FILTER_CATMULLROM));
    if (!sized)
        return false;
    if ((static_cast<std::size_t>(i) / photos.size()) % 2 == 1)
        FreeImage_FlipHorizontal(sized.get());
    BitmapPtr rgb(FreeImage_ConvertTo24Bits(sized.get()));
    const int flags = 90 | (corpus.progressive ? JPEG_PROGRESSIVE : JPEG_BASELINE);
    return rgb && FreeImage_Save(FIF_JPEG, rgb.get(), out.string().c_str(), flags) != 0;
}

// Makes the corpus folder once (in parallel); a folder without its "complete" mark is made again.
bool MakeCorpus(const Corpus& corpus)
{
    const fs::path folder = fs::path(LUMIVANE_BENCH_CORPUS_DIR) / "Pictures" / corpus.folder;
    const fs::path mark = folder / "complete";
    if (fs::exists(mark))
        return true;
    const std::vector<std::string> photos = SourcePhotos();
    if (photos.empty())
    {
        std::fprintf(stderr, "No photos in %s: install mate-backgrounds (tools/install-deps)\n", photoFolder);
        return false;
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder, ec);
    std::printf("Making the %s corpus (%d pictures, %d x %d) in %s ...\n", corpus.folder, corpus.count,
                corpus.width, corpus.height, folder.string().c_str());
    std::fflush(stdout);
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    std::vector<std::thread> makers;
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned t = 0; t < threads; ++t)
    {
        makers.emplace_back(
            [&]
            {
                for (int i = next++; i < corpus.count; i = next++)
                {
                    char name[32];
                    std::snprintf(name, sizeof name, "photo-%04d.jpg", i);
                    if (!MakePicture(photos, corpus, i, folder / name))
                        failed = true;
                }
            });
    }
    for (std::thread& t : makers)
        t.join();
    if (failed)
        return false;
    std::ofstream(mark) << "made from " << photoFolder << "\n";
    return true;
}

enum class Display
{
    Headless,
    Gl,
};

bool OpenDisplay(Display display)
{
    if (display == Display::Headless)
    {
        if (!NullBackendInUse() || !GraphicsOpen())
            UseNullBackend(1280, 720);
        return true;
    }
    if (GraphicsOpen() && !NullBackendInUse())
        return true;
    UseGlBackend();
    return Graphics3D(1280, 720, 0, 2, 0);
}

// Mean seconds per load, by benchmark name, for the ratios printed at the end.
std::map<std::string, double>& Seconds()
{
    static std::map<std::string, double> seconds;
    return seconds;
}

// Peak resident memory of a row's loads above the resident memory before them, in MiB, by name.
std::map<std::string, double>& PeakMiB()
{
    static std::map<std::string, double> peaks;
    return peaks;
}

// A field of /proc/self/status in KiB (VmRSS, VmHWM).
double StatusKiB(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
    {
        if (line.rfind(field + ":", 0) == 0)
            return std::strtod(line.c_str() + field.size() + 1, nullptr);
    }
    return 0.0;
}

// Starts the peak resident memory anew from the memory resident now.
void ResetPeakMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The longest time between two frames shown during a row's loads, in milliseconds: how long the
// display stood still while the show thread waited.
double longestFrameGap = 0.0;
std::chrono::steady_clock::time_point lastFrame{};
bool TimeFrame(int32_t)
{
    const auto now = std::chrono::steady_clock::now();
    if (lastFrame != std::chrono::steady_clock::time_point{})
        longestFrameGap =
            std::max(longestFrameGap, std::chrono::duration<double, std::milli>(now - lastFrame).count());
    lastFrame = now;
    return false; // the frame is shown as usual
}

// Whether loads begin with the fade-in of the progress display, as the first load of a show does.
enum class Fade
{
    None,
    In,
};
constexpr int32_t fadeInMillisecs = 700;

// One load of the corpus folder as a pool loads it; the elements are freed between iterations.
// The readers a load decodes with: the show's own, or the FreeImage reader they replaced (only on the
// workers: a load without workers always uses the show's own).
enum class Reader
{
    New,
    Old,
};

void LoadCorpus(benchmark::State& state, const Corpus& corpus, Display display, int32_t workers, bool paced,
                Fade fade, Reader reader, const std::string& name)
{
    if (!MakeCorpus(corpus))
    {
        state.SkipWithError("no corpus");
        return;
    }
    if (!OpenDisplay(display))
    {
        state.SkipWithError("no GL display");
        return;
    }
    const fs::path previous = fs::current_path();
    fs::current_path(LUMIVANE_BENCH_CORPUS_DIR);
    SetDecodeWorkers(workers);
    SetProgressPacing(paced);
    if (reader == Reader::Old)
        SetPictureDecoder(
            [](const std::string& path, int32_t limit, const DecodeAdmission& admit, const std::stop_token&)
            { return bench::OldDecodePictureFile(path, limit, admit); });
    progressShown = 1; // the one fade-in of a run is not part of a load
    const std::string folder = std::string("Pictures/") + corpus.folder;
    double total = 0.0;
    int loads = 0;
    std::size_t loaded = 0;
    const double residentBefore = StatusKiB("VmRSS");
    ResetPeakMemory();
    longestFrameGap = 0.0;
    SetFlipHook(TimeFrame);
    for (auto _ : state)
    {
        if (fade == Fade::In)
            progressShown = 0;
        lastFrame = {};
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::shared_ptr<TElement>> elements = LoadFolderElements(folder, 0, corpus.level);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++loads;
        loaded = elements.size();
        state.PauseTiming();
        for (const auto& e : elements)
            e->Free(0);
        elements.clear();
        state.ResumeTiming();
    }
    SetFlipHook(nullptr);
    SetPictureDecoder({});
    const double peakAbove = (StatusKiB("VmHWM") - residentBefore) / 1024.0;
    fs::current_path(previous);
    SetProgressPacing(true);
    SetDecodeWorkers(-1);
    progressShown = 1;
    if (loaded != static_cast<std::size_t>(corpus.count))
        state.SkipWithError("not every picture loaded");
    state.counters["pictures/s"] =
        benchmark::Counter(static_cast<double>(loaded) * loads, benchmark::Counter::kIsRate);
    state.counters["peak_MiB_above_start"] = peakAbove;
    state.counters["longest_frame_gap_ms"] = longestFrameGap;
    state.SetLabel(std::to_string(loaded) + " pictures");
    Seconds()[name] = total / std::max(loads, 1);
    PeakMiB()[name] = peakAbove;
}

std::string Name(const Corpus& corpus, Display display, int32_t workers, bool paced, Fade fade = Fade::None,
                 Reader reader = Reader::New)
{
    return std::string("Load/") + corpus.folder + (display == Display::Gl ? "/gl" : "/headless") +
           "/workers:" + std::to_string(workers) + (paced ? "/paced" : "/frame-per-picture") +
           (fade == Fade::In ? "/with-fade-in" : "") + (reader == Reader::Old ? "/old-reader" : "");
}

struct Config
{
    int32_t workers;
    bool paced;
    Fade fade = Fade::None;
    Reader reader = Reader::New;
};

void Register(const Corpus& corpus, Display display, const std::vector<Config>& configs)
{
    for (const Config& c : configs)
    {
        const std::string name = Name(corpus, display, c.workers, c.paced, c.fade, c.reader);
        benchmark::RegisterBenchmark(
            name.c_str(), [=](benchmark::State& state)
            { LoadCorpus(state, corpus, display, c.workers, c.paced, c.fade, c.reader, name); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(corpus.count >= 1000 || corpus.progressive ? 2 : 3);
    }
}

// The single-threaded loader first, then the decode ahead with paced frames; the two halves each
// change alone in between.
void RegisterSpeed(const Corpus& corpus, Display display)
{
    const int32_t n = DecodeWorkers();
    Register(corpus, display,
             {{0, false}, {0, true}, {n, false}, {n, true}, {n, true, Fade::None, Reader::Old}});
}

// The two 28-photo corpora side by side, the single-threaded loader and decoding ahead.
void RegisterMemory(Display display)
{
    const int32_t n = DecodeWorkers();
    for (const Corpus& corpus : {photosCorpus, progressiveCorpus})
        Register(corpus, display, {{0, false}, {n, true}, {n, true, Fade::None, Reader::Old}});
}

void RegisterFade(Display display)
{
    Register(largeCorpus, display, {{DecodeWorkers(), true, Fade::In}});
}

// Seconds `djpeg -scale 1/4` takes over the corpus's files with one process per usable CPU; negative
// when djpeg cannot be run.
double DjpegSeconds(const Corpus& corpus)
{
    if (std::system("command -v djpeg >/dev/null 2>&1") != 0)
        return -1.0;
    const fs::path folder = fs::path(LUMIVANE_BENCH_CORPUS_DIR) / "Pictures" / corpus.folder;
    std::ostringstream command;
    command << "ls '" << folder.string() << "'/*.jpg | xargs -P " << UsableCpus()
            << " -I{} djpeg -scale 1/4 -outfile /dev/null {}";
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.str().c_str()) != 0)
        return -1.0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void PrintFade(Display display)
{
    const auto& s = Seconds();
    const auto load = s.find(Name(largeCorpus, display, DecodeWorkers(), true, Fade::In));
    if (load == s.end())
        return;
    const double beyond = load->second * 1000.0 - fadeInMillisecs;
    const double djpeg = DjpegSeconds(largeCorpus);
    std::printf("Large    %-9s with the %d ms fade-in %8.1f ms, beyond it %8.1f ms",
                display == Display::Gl ? "gl" : "headless", fadeInMillisecs, load->second * 1000.0, beyond);
    if (djpeg >= 0.0)
        std::printf("; djpeg -scale 1/4 on %d CPUs %8.1f ms", UsableCpus(), djpeg * 1000.0);
    std::printf("\n");
}

void PrintMemory(Display display)
{
    const int32_t n = DecodeWorkers();
    const auto& peaks = PeakMiB();
    for (int32_t workers : {0, n})
    {
        const auto photos = peaks.find(Name(photosCorpus, display, workers, workers != 0));
        const auto progressive = peaks.find(Name(progressiveCorpus, display, workers, workers != 0));
        if (photos == peaks.end() || progressive == peaks.end())
            continue;
        std::printf(
            "Peak memory above the start, %-9s %2d workers: 28 baseline 12-MP %7.1f MiB, 28 progressive "
            "48-MP %7.1f MiB: %+.1f MiB\n",
            display == Display::Gl ? "gl" : "headless", workers, photos->second, progressive->second,
            progressive->second - photos->second);
    }
}

void PrintRatios(const Corpus& corpus, Display display)
{
    const int32_t n = DecodeWorkers();
    const auto& s = Seconds();
    const auto today = s.find(Name(corpus, display, 0, false));
    const auto ahead = s.find(Name(corpus, display, n, true));
    if (today == s.end() || ahead == s.end() || ahead->second <= 0.0)
        return;
    std::printf("%-8s %-9s single-threaded %8.1f ms, %d workers paced %8.1f ms: %.2fx faster\n",
                corpus.folder, display == Display::Gl ? "gl" : "headless", today->second * 1000.0, n,
                ahead->second * 1000.0, today->second / ahead->second);
}

} // namespace
} // namespace lumivane

int main(int argc, char** argv)
{
    using namespace lumivane;
    benchmark::Initialize(&argc, argv);
    logLevel = 0;
    UseNullBackend(1280, 720);
    InitPictureModule();
    InitPoolModule();
    InitProgressModule();
    const bool gl = std::getenv("DISPLAY") != nullptr;
    std::vector<Display> displays = {Display::Headless};
    if (gl)
        displays.push_back(Display::Gl);
    for (Display display : displays)
    {
        for (const Corpus& corpus : {largeCorpus, smallCorpus})
            RegisterSpeed(corpus, display);
        RegisterFade(display);
        RegisterMemory(display);
    }
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nSingle-threaded loader (workers 0, a frame per picture) against decoding ahead:\n");
    for (const Corpus& corpus : {largeCorpus, smallCorpus})
    {
        for (Display display : displays)
            PrintRatios(corpus, display);
    }
    for (Display display : displays)
    {
        PrintFade(display);
        PrintMemory(display);
    }
    ClearWorld();
    EndGraphics();
    benchmark::Shutdown();
    return 0;
}
