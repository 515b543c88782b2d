#pragma once
// Decoding pictures ahead of the show thread. A load that takes many pictures in a row (a folder, a
// set's single picture files) names them first, in the order it will reach them; a few worker threads
// decode and scale them into pixmaps a bounded window ahead, and the show thread takes each pixmap at
// its turn and does everything else itself: the ignore list, the log lines, textures and elements.
// Workers touch no engine or scene-kit state and log nothing.

#include "engine/picture.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lumivane
{

// Worker threads a load uses. The default is the hardware threads less one (at least 1); 0 decodes
// every picture on the show thread when it is reached, as a single-threaded loader does. A negative
// count restores the default.
void SetDecodeWorkers(int32_t workers);
int32_t DecodeWorkers();

// A decode that has run this long (default 10000 ms) is given up: the picture joins the ignore list
// with a level-1 log line and its worker is left to itself and replaced. Below 1 restores the default.
void SetDecodeGiveUpMillisecs(int32_t ms);

// The decode the workers run (by default DecodePictureFile): it must touch no global state. Installing
// an empty function restores the default. Read when a load starts, so a load keeps the one it began with.
using PictureDecoder =
    std::function<DecodedPicture(const std::string& path, int32_t limit, const DecodeAdmission& admit)>;
void SetPictureDecoder(PictureDecoder decoder);

// Worker threads alive in the process, given-up ones included (for tests).
int32_t LiveDecodeWorkers();

namespace detail
{
struct DecodeState;
}

// One load's decoding ahead; lives on the show thread, for the length of the load.
class DecodeAhead
{
public:
    // Starts decoding `paths` at detail level `level` (negative: textureLevel), in that order, which
    // should be the order the load reaches them. Paths already on the ignore list are left out. With
    // DecodeWorkers() 0 or no paths nothing starts: every picture is then decoded when taken.
    DecodeAhead(std::vector<std::string> paths, int32_t level);
    // Stop().
    ~DecodeAhead();
    DecodeAhead(const DecodeAhead&) = delete;
    DecodeAhead& operator=(const DecodeAhead&) = delete;

    // The pixmap of `path` as LoadPicturePixmap(path, level) gives it: the same ignore list, log line
    // and lastPictureWidth/Height. The decode made ahead is used when `path` is among the paths still
    // ahead; the ones before it are dropped (the load has skipped them). A path not planned is decoded
    // here and now.
    TPixmap LoadPicturePixmap(const std::string& path);

    // Stops the workers and drops every pixmap they made. Waits for the decodes in progress; one that
    // has run past the give-up time is given up and its worker left to itself. Later calls of
    // LoadPicturePixmap decode on the show thread. Calling it again does nothing.
    void Stop();

private:
    std::shared_ptr<detail::DecodeState> state_;
    int32_t level_ = -1;
};

} // namespace lumivane
