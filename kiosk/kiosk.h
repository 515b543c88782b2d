// The kiosk edition: start-up from the kiosk folder, the unattended run loop and shut-down.
#pragma once

#include "engine/element.h"
#include "engine/set.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumivane
{

// On-screen button ids of the kiosk.
constexpr int32_t hideMenusButton = 1000;
constexpr int32_t showMenusButton = 1001;

// Creates the hide-menus and show-menus buttons from "Data/Hide Menus.png" and "Data/Show Menus.png"
// (a missing picture leaves that button out), places them at the top left and slides the menus out at
// once, so the show starts with the menus hidden and the show button fading in.
void PlaceMenuToggles();

// Logs "Loading Menus", then loads every entry of "Menus/" as a menu, in listing order.
void LoadMenus();

// The operator keys: Shift+N next set, N next shape, the key left of 1 the statistics overlay, and the
// shape keys 1-9, 0, Q, W, E, R, T, Y, U, I (the first one pressed wins the frame). Drains the event
// queue.
void HandleKioskKeys();

// The statistics overlay's lines, formatted into buffers that keep their capacity between frames.
struct StatsOverlayText
{
    std::array<std::string, 11> lines;
    int count = 0;
};

// Fills `out` from the engine's figures and the active set (null: only the first four lines).
void FormatStatsOverlay(StatsOverlayText& out, const TImageSet* set);

// The run loop's state between frames.
class KioskRun
{
public:
    KioskRun();
    // One frame: keys, clicks and dragging, automatic opening, the menus and the set-switch
    // permission, UpdateShow, RenderWorld, the statistics overlay and Flip.
    void Frame();

    // For tests: the picture the last click touched, if it is still held.
    [[nodiscard]] const std::shared_ptr<TElement>& DragCandidate() const { return dragCandidate_; }

private:
    void HandleMouse();
    void AutoOpen();
    uint8_t SwitchPermission();
    void DrawStatsOverlay();
    // A set load completed since the frame last noted the count (a set reloading itself included).
    [[nodiscard]] bool SetLoadedSinceSeen() const { return setLoadCount != lastSeenLoads_; }

    uint64_t lastSeenLoads_ = 0;
    std::vector<std::shared_ptr<TElement>> autoQueue_;
    bool haveAutoQueue_ = false;
    float holdTime_ = 0.0f;
    // Held (not only referenced) so that a picture whose pool was evicted stays a harmless object.
    std::shared_ptr<TElement> dragCandidate_;
    StatsOverlayText stats_;
};

// The preview run's start, when "preview.set" is a file of the current folder: logs the banner, lists the
// preview set as the tool set's only follow-up and deletes the file, so that the next start is a normal
// run (a file that cannot be deleted is logged, with the reason, and previews again). True for a preview
// run; false when there is no preview file or it cannot be read (logged): the normal run follows.
[[nodiscard]] bool StartPreviewRun();

// The program: start-up, the run loop until the system asks the program to close, shut-down.
// Returns the exit status.
int KioskMain();

} // namespace lumivane
