#pragma once
// Decoding pictures ahead of the show thread. A load that takes many pictures in a row (a folder, a
// set's single picture files) names them first, in the order it will reach them; worker threads decode
// and scale them into pixmaps ahead, within one memory budget for the whole process, and the show
// thread takes each pixmap at its turn and does everything else itself: the ignore list, the log
// lines, textures and elements. Workers touch no engine or scene-kit state and log nothing.
//
// Every decode runs under the same limits, planned or not: it is admitted by the bytes its reader says
// it will hold at its peak, given up by the CPU time its own thread has used (or, when it uses almost
// none, by wall-clock time), and a decode given up or no longer wanted is cancelled through its stop
// token, so its thread ends and its memory comes back.

#include "engine/picture.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

namespace lumivane
{

// Worker threads a load uses. By default (a negative count) the CPUs the process may use (UsableCpus:
// its affinity mask and cgroup quota) less one for the show thread, at least 1. 0 decodes every
// picture on the show thread when it is reached, without limits, as the single-threaded loader did (a
// reference for measuring).
void SetDecodeWorkers(int32_t workers);
int32_t DecodeWorkers();

// The limits every decode runs under. A decode is given up once its thread has used
// cpuMillisecs + cpuMillisecsPerMiB x (the MiB its reader states it holds at its peak) of CPU time, so
// a readable picture at the pixel cap is not given up on a machine ten times slower than a desktop,
// and a decoder that loops is still stopped. The floor alone covers a picture at the cap whose reader
// streams it through a few rows (an 11500 x 11500 PNG takes 2.2 s of CPU on a 2026 desktop core); the
// part per MiB covers readers that must hold the whole picture (a progressive JPEG's coefficients). A
// decode that has taken wallMillisecs of wall-clock time while using under a hundredth of that in CPU
// time is blocked in the kernel (a hung network mount) and is given up too; one that only waits for a
// CPU keeps getting some. The wait for room in the budget counts in neither; the header read counts in
// both.
struct DecodeLimits
{
    int32_t cpuMillisecs = 30000;
    int32_t cpuMillisecsPerMiB = 100;
    int32_t wallMillisecs = 60000;
    // Bytes that decodes in flight (at their stated peak) and finished pixmaps waiting for the show
    // thread hold together. A decode that does not fit waits; the one the show thread needs next runs
    // when it fits or when no other decode runs, so a decode larger than the budget runs alone.
    int64_t budgetBytes = int64_t{384} << 20;
};
// Installs `limits`; values below 1 (below 0 for cpuMillisecsPerMiB) take the default. A load in
// progress keeps the bounds it began with; the budget changes at once.
void SetDecodeLimits(const DecodeLimits& limits);
DecodeLimits GetDecodeLimits();

// The decode the workers run (by default DecodePictureFile): it must touch no global state, should ask
// `admit` before it holds any pixels and should stop early once `cancel` is set. Installing an empty
// function restores the default. Read when a load starts, so a load keeps the one it began with.
using PictureDecoder = std::function<DecodedPicture(
    const std::string& path, int32_t limit, const DecodeAdmission& admit, const std::stop_token& cancel)>;
void SetPictureDecoder(PictureDecoder decoder);

// Worker threads alive in the process: those of the load in progress, and those of earlier loads still
// returning from a cancelled decode (or held in a decoder that ignores its cancellation).
int32_t LiveDecodeWorkers();

// Bytes the decode budget holds now (for tests).
int64_t ClaimedDecodeBytes();

// Waits up to `ms` milliseconds for every worker thread to end. True when none is left: the
// libraries' teardown at the end of the program then runs under no decode.
[[nodiscard]] bool AwaitDecodeWorkers(int32_t ms);

// What the show thread does while it waits for a picture: present a progress frame when one is due and
// answer Esc and the terminate request. Called every few milliseconds while the wait lasts; false stops
// waiting, and the picture is dropped (its decode cancelled, nothing logged).
using DecodeWait = std::function<bool()>;

namespace detail
{
struct DecodeState;
}

// One load's decoding ahead; lives on the show thread, for the length of the load. A load started
// while another one is in progress (a pool loaded among a set's single picture files) joins it: its
// pictures are decoded next, by the same workers, within the same budget.
class DecodeAhead
{
public:
    // Starts decoding `paths` at detail level `level` (negative: textureLevel), in that order, which
    // should be the order the load reaches them. Paths already on the ignore list are left out. With
    // DecodeWorkers() 0 nothing starts: every picture is then decoded when taken.
    DecodeAhead(std::vector<std::string> paths, int32_t level);
    // Stop().
    ~DecodeAhead();
    DecodeAhead(const DecodeAhead&) = delete;
    DecodeAhead& operator=(const DecodeAhead&) = delete;

    // The pixmap of `path` as LoadPicturePixmap(path, level) gives it: the same ignore list, log line
    // and lastPictureWidth/Height. The decode made ahead is used when `path` is among the paths still
    // ahead; the ones before it are dropped (the load has skipped them). A path not planned is decoded
    // by a worker of its own under the same limits. While the picture is not ready, `whileWaiting`
    // runs every few milliseconds; null when it says to stop. A decode given up logs "Gave up decoding
    // file <path> after <bound> ms of CPU time, added to ignore list" (or "... ms of wall-clock
    // time, ...") at level 1 and puts the path on the ignore list.
    TPixmap LoadPicturePixmap(const std::string& path, const DecodeWait& whileWaiting = {});

    // Drops every pixmap made ahead and cancels the decodes still running, without waiting for them
    // (their threads end as their decoders return). A decode given up whose turn never came is logged
    // and ignored here. Later calls of LoadPicturePixmap decode each path on a worker of its own.
    // Calling it again does nothing.
    void Stop();

private:
    std::shared_ptr<detail::DecodeState> state_;
    uint64_t batch_ = 0;  // which of the state's pictures are this load's
    bool joined_ = false; // a load joined to one in progress: its Stop leaves the workers running
    bool stopped_ = false;
    int32_t level_ = -1;
};

} // namespace lumivane
