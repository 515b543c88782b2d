// One libFuzzer target per hostile-input entry (entries.h): fuzz_numbers, fuzz_settings, fuzz_setfile,
// fuzz_links, fuzz_triggers, fuzz_config, fuzz_userdirs, fuzz_picture.
//
//   make fuzz        builds them with clang in build-fuzz/ (address, undefined and fuzzer sanitizers)
//                    and writes seed inputs into build-fuzz/corpus/<entry>/
//   build-fuzz/tests/fuzz/fuzz_links -rss_limit_mb=2048 -malloc_limit_mb=2048 -timeout=10 \
//       -max_total_time=600 build-fuzz/corpus/links
//
// A crash, time-out or out-of-memory leaves its input as crash-*, timeout-* or oom-*; shrink it with
// -minimize_crash=1, mend the fault, and keep the input under tests/fuzz/fixtures/<entry>/, where the
// normal suite feeds it again through the same entry.
#include "tests/fuzz/entries.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace
{

const lumivane::fuzz::Entry* entry = nullptr;

// The run reads its inputs in a show folder of its own (the current directory from here on), so the
// corpus folders, input files and path flags given relative to where it was started are made absolute,
// and crash files go where it was started unless -artifact_prefix says otherwise.
void AnchorArguments(int* argc, char*** argv)
{
    static std::vector<std::string> texts;
    static std::vector<char*> pointers;
    const std::filesystem::path start = std::filesystem::current_path();
    bool artifactsPlaced = false;
    for (int i = 0; i < *argc; ++i)
    {
        std::string arg = (*argv)[i];
        const auto absolute = [&](const std::string& path)
        { return path.empty() || path.starts_with('/') ? path : (start / path).string(); };
        if (i > 0 && !arg.starts_with('-'))
            arg = absolute(arg);
        for (const std::string_view flag : {"-artifact_prefix=", "-exact_artifact_path=", "-dict="})
        {
            if (arg.starts_with(flag))
                arg = std::string(flag) + absolute(arg.substr(flag.size()));
        }
        artifactsPlaced = artifactsPlaced || arg.starts_with("-artifact_prefix=");
        texts.push_back(arg);
    }
    if (!artifactsPlaced)
        texts.push_back("-artifact_prefix=" + start.string() + "/");
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    *argc = static_cast<int>(texts.size());
    *argv = pointers.data();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    AnchorArguments(argc, argv);
    entry = lumivane::fuzz::FindEntry(LUMIVANE_FUZZ_ENTRY);
    if (entry == nullptr)
    {
        std::fprintf(stderr, "no fuzz entry named %s\n", LUMIVANE_FUZZ_ENTRY);
        std::abort();
    }
    // For the whole run: every input is read in the same show folder, as a program reads its files. It
    // is never destroyed: at exit the scene kit's own statics may already be gone. Only its folder goes.
    static const lumivane::fuzz::Scratch* scratch = new lumivane::fuzz::Scratch;
    static const std::filesystem::path folder = scratch->Root();
    std::atexit(
        []
        {
            std::error_code error;
            std::filesystem::remove_all(folder, error);
        });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    entry->feed({data, size});
    return 0;
}
