#pragma once
// The home edition's main window: the picture source (a chosen folder, a dropped folder or dropped
// picture files), the shape and the time per group on a canvas, and the start of a show.

#include "platform/draw2d/image.h"
#include "platform/draw2d/image_font.h"
#include "platform/gui/gui.h"
#include "platform/system/events.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace lumivane
{

class Timer;

// The slot-th offered shape (counting from 0); 0 (no shape) for a slot outside them.
int32_t ShapeNumber(int32_t slot);

// Pictures per shape that fit the texture budget: (vramScope - dw x dh x 8 - 655360) / (edge^2 x 4)
// as a Float quotient rounded down, edge = TextureSizeForDetail(level). At least 1, so the group
// arithmetic never divides by 0 (128 MiB, 1920 x 1080, level 3: 111).
int32_t TextureCap(int64_t scope, int32_t desktopW, int32_t desktopH, int32_t level);
// Lowers maxPictures of every offered shape to cap; returns the smallest minPictures among them.
int32_t ApplyTextureCap(int32_t cap);

// Groups of count pictures for a shape holding at most maxCount: ceil(count / maxCount) in Float;
// 0 when either is below 1.
int32_t GroupsFor(int32_t count, int32_t maxCount);
// Seconds per group for a show: 0 for a track shape, else timeOptions[index] x 60.
int32_t ShowSeconds(int32_t shape, int32_t index);
// "Automatic Time" (-1), "Unlimited Time" (0), "1 Minute", "<n> Minutes".
std::string TimeOptionText(int32_t minutes);
// After a folder scan: makes count positive and gives the message to show ("" for none).
std::string FolderScanMessage(int32_t& count, int32_t fewestNeeded, const std::string& folder);

// A canvas position where a triangle was drawn.
struct CanvasSpot
{
    int32_t x = 0;
    int32_t y = 0;
};

class HomeWindow
{
public:
    // The texture cap, the gadgets, the initial source, the pulse timer; then shows the window.
    void Open();
    // Handles one event; false when the window is to close.
    bool HandleEvent(const Event& event);
    // Stops the timer and frees the window.
    void Close();

    // The canvas paint: draws everything and sets startEnabled, minusSpot, plusSpot, trianglesDrawn.
    void PaintCanvas();
    void HandleClick(int32_t x, int32_t y);
    void HandleDrop(const std::string& path);
    void HandleFolderButton();
    void HandleMenuFolder();
    // Saves the configuration, runs a show full screen and comes back.
    void StartShow();

    // State of the window, as the events and the paint use it.
    int32_t pictureCount = 0;
    int32_t fewestNeeded = 10000;
    std::vector<std::string> droppedFiles;
    float pulse = 1.0f;
    Timer* pulseTimer = nullptr;
    bool startEnabled = false;
    bool startPressed = false;
    CanvasSpot minusSpot;
    CanvasSpot plusSpot;
    bool trianglesDrawn = false; // the last paint drew the triangles (only then are they clicked)

    TGadget window;
    TGadget folderLabel;
    TGadget folderButton;
    TGadget hintLabel;
    TGadget separator;
    TGadget shapeCanvas;

private:
    void LoadArtwork();
    void ShowSource();
    void ScanWithMessages();
    void Resume();
    bool InsideStart(int32_t x, int32_t y) const;

    std::array<TImage, 7> shapeImages_;
    TImage marker_;
    TImage minusTriangle_;
    TImage plusTriangle_;
    TImage startUp_;
    TImage startDown_;
    TImage logoLine_;
    float cellW_ = 128.0f; // W and H: the size of the first shape picture
    float cellH_ = 128.0f;
    TImageFont badgeFont_;
    TImageFont regularFont_;
    TImageFont boldFont_;
    TImageFont warningFont_;
};

// The main window and every show started from it; returns 0 when the window has closed.
int32_t RunHomeWindow();

} // namespace lumivane
