/*
 * Runs the main window, in which the user picks a folder or drops pictures, chooses a shape and a
 * time, and starts the show. RunHomeWindow opens the window and feeds each event to HandleEvent
 * until that returns false. Clicks, drops and folder choices update the shared selection and
 * picture count and request a repaint of the canvas. StartShow hides the window, opens the 3D
 * display, builds the sets, runs the show to its end and brings the window back. Open must come
 * first, because it loads the artwork that sizes the layout and applies the texture cap that later
 * folder checks rely on.
 */
#include "home/window.h"

#include "engine/display.h"
#include "engine/engine.h"
#include "engine/globals.h"
#include "engine/picture.h"
#include "engine/quit_keys.h"
#include "engine/shapes.h"
#include "home/collect.h"
#include "home/config.h"
#include "home/show.h"
#include "platform/gui/gui.h"
#include "platform/system/app.h"
#include "platform/system/events.h"
#include "platform/system/input.h"
#include "platform/system/numbers.h"
#include "platform/system/paths.h"

#include <algorithm>
#include <cmath>

namespace lumivane
{

namespace
{

constexpr int32_t windowStyle =
    windowTitleBar | windowClientCoords | windowHidden | windowAcceptFiles | windowCenter; // 737
constexpr int32_t gap = 30;
constexpr int32_t clientHeight = 319; // down to the canvas's bottom edge (98 + 221)
constexpr int32_t buttonWidth = 128;
constexpr int32_t rowHeight = 35;
constexpr double pulseHz = 30.0;
// The pulse covers a range of 2, so a full cycle takes 80 ticks, about 2.7 seconds at 30 Hz.
constexpr float pulseStep = 0.025f;
constexpr int32_t selectFolderTag = 150;
constexpr int32_t keyO = 79;
// The start button's top left corner in canvas coordinates, not window coordinates.
constexpr float startX = 576.0f;
constexpr float startY = 140.0f;

constexpr const char* selectFolderText = "Select Folder";
constexpr const char* clearPicturesText = "Clear Pictures";
constexpr const char* defaultLabelText = "View pictures from the";
constexpr const char* chooserTitle = "Choose the folder with the pictures you would like to use...";
constexpr const char* cannotStartText = "Need a picture path and a display shape to start";

std::string Quoted(std::string_view text)
{
    return "\"" + std::string(text) + "\"";
}

// StartShow also passes a text such as "3 Drag & Drop files" instead of a folder.
std::string NoSetMessage(const std::string& folder)
{
    return "No usable pictures could be found in " + Quoted(StripPathAndExtension(folder)) +
           ". Please try another location.";
}

} // namespace

// Turns a position in the shape row into a shape number by counting the available shapes in
// ascending order. If shapes 1, 3 and 4 are available, slot 2 gives 4. A result of 0 means no
// shape, and HandleClick refuses to start on it.
int32_t ShapeNumber(int32_t slot)
{
    if (slot < 0)
        return 0;
    int32_t seen = 0;
    for (int32_t shape = 0; shape < static_cast<int32_t>(shapeAvailable.size()); ++shape)
    {
        if (shapeAvailable[static_cast<std::size_t>(shape)] != 1)
            continue;
        if (seen == slot)
            return shape;
        ++seen;
    }
    return 0;
}

// Estimates how many textures fit into the video memory left after a reserve for the desktop. For
// 256 MiB, a 1920 x 1080 desktop and an edge of 512, 268435456 - 17244160 leaves 251191296 bytes;
// divided by 1048576 that is 239.55, so the cap is 239.
int32_t TextureCap(int64_t scope, int32_t desktopW, int32_t desktopH, int32_t level)
{
    // The first operand is widened so that the product is formed in 64 bits. The reserve may
    // exceed scope, and the negative quotient that follows ends up as 1.
    const int64_t reserve = int64_t{desktopW} * desktopH * 8 + 655360;
    const int64_t budget = scope - reserve;
    const int64_t edge = TextureSizeForDetail(level);
    const float quotient = static_cast<float>(budget) / static_cast<float>(edge * edge * 4);
    // Below one texture the shapes would hold no picture and every group sum would divide by 0.
    return std::max(TruncToInt(std::floor(quotient)), 1);
}

// Lowers the shared maximum of each offered shape to cap and never raises one. Returns the
// smallest minimum among the offered shapes, which the cap does not alter, or at most 10000.
int32_t ApplyTextureCap(int32_t cap)
{
    int32_t fewest = 10000;
    for (std::size_t shape = 0; shape < shapeAvailable.size(); ++shape)
    {
        if (shapeAvailable[shape] == 0)
            continue;
        fewest = std::min(fewest, minPictures[shape]);
        if (maxPictures[shape] > cap)
            maxPictures[shape] = cap;
    }
    return fewest;
}

// Rounds up so that a partly filled group counts: 10 pictures at 4 each give 2.5, so 3 groups. A
// maximum below 1 is caught before it could become a divisor.
int32_t GroupsFor(int32_t count, int32_t maxCount)
{
    if (count < 1 || maxCount < 1)
        return 0;
    return static_cast<int32_t>(std::ceil(static_cast<float>(count) / static_cast<float>(maxCount)));
}

// A table shape with tracking on has no time of its own and gives 0, the same value as the
// unlimited option. Otherwise minutes become seconds: 5 gives 300, and the automatic marker -1
// gives -60.
int32_t ShowSeconds(int32_t shape, int32_t index)
{
    if (IsTableShape(shape) && trackShape[static_cast<std::size_t>(shape)] != 0)
        return 0;
    // An index outside the list, whatever its origin, falls back to the first option.
    if (index < 0 || index >= static_cast<int32_t>(timeOptions.size()))
        index = 0;
    return timeOptions[static_cast<std::size_t>(index)] * 60;
}

std::string TimeOptionText(int32_t minutes)
{
    if (minutes == -1)
        return "Automatic Time";
    if (minutes == 0)
        return "Unlimited Time";
    if (minutes == 1)
        return "1 Minute";
    return std::to_string(minutes) + " Minutes";
}

// Also repairs count, so it must run before the count is used. A count of -120 becomes 120 with no
// message: the scan stopped early, so even a small number does not prove that the folder holds too
// few.
std::string FolderScanMessage(int32_t& count, int32_t fewestNeeded, const std::string& folder)
{
    const std::string name = StripPathAndExtension(folder);
    if (count < 0)
    {
        count = -count; // cut by the time limit: what was counted stands
        return {};
    }
    if (count == 0)
        return "No usable pictures could be found in " + Quoted(name) + ". Please try another location.";
    if (count < fewestNeeded)
        return "Fewer than the required " + std::to_string(fewestNeeded) +
               " usable pictures could be found in " + Quoted(name) + ". Please Try another location.";
    return {};
}

void HomeWindow::LoadArtwork()
{
    static constexpr std::array<const char*, 7> shapePictureNames = {
        "Bin/ShapeButtons/1.png", "Bin/ShapeButtons/3.png", "Bin/ShapeButtons/4.png",
        "Bin/ShapeButtons/7.png", "Bin/ShapeButtons/8.png", "Bin/ShapeButtons/14.png",
        "Bin/ShapeButtons/17.png"};
    // The position in the list is the slot, the same numbering that HandleClick derives from x and
    // ShapeNumber resolves, so the order has to follow the available shapes.
    for (std::size_t i = 0; i < shapePictureNames.size(); ++i)
        shapeImages_[i] = LoadEmbeddedImage(shapePictureNames[i], -1);
    marker_ = LoadEmbeddedImage("Bin/ShapeButtons/SelectedShape.png", -1);
    minusTriangle_ = LoadEmbeddedImage("Bin/TriangleMinus.png", -1);
    plusTriangle_ = LoadEmbeddedImage("Bin/TrianglePlus.png", -1);
    startUp_ = LoadEmbeddedImage("Bin/StartButton.png", -1);
    startDown_ = LoadEmbeddedImage("Bin/StartButtonDown.png", -1);
    logoLine_ = LoadEmbeddedImage("Bin/LumivaneLogoLine.png", -1);
    // The layout follows the first shape picture; its intended size when it is missing.
    if (shapeImages_[0] != nullptr)
    {
        cellW_ = static_cast<float>(ImageWidth(shapeImages_[0]));
        cellH_ = static_cast<float>(ImageHeight(shapeImages_[0]));
    }
    constexpr int32_t fontStyle = boldFont | smoothFont;
    badgeFont_ = LoadEmbeddedImageFont("Bin/AIRSTREA.TTF", 20, fontStyle);
    regularFont_ = LoadEmbeddedImageFont("Bin/LiberationSans-Regular.ttf", 22, fontStyle);
    boldFont_ = LoadEmbeddedImageFont("Bin/LiberationSans-Bold.ttf", 22, fontStyle);
    warningFont_ = LoadEmbeddedImageFont("Bin/LiberationSans-BoldItalic.ttf", 28, fontStyle);
}

// The artwork is loaded first because cellW_ and cellH_ determine the sizes below. The cap comes
// before any folder scan, since fewestNeeded decides which warning a scan gives.
void HomeWindow::Open()
{
    LoadArtwork();
    fewestNeeded = ApplyTextureCap(TextureCap(vramScope, DisplayWidth(0), DisplayHeight(0), textureLevel));

    // Seven cells at three quarters of their size plus a gap on both sides: a cell width of 128
    // gives 672 + 60 = 732.
    const auto clientW = static_cast<int32_t>(cellW_ * 0.75f * 7.0f + gap + gap);
    window = CreateWindow(AppTitle(), 0, 0, clientW, clientHeight, nullptr, windowStyle);
    SetGadgetColor(window, 255, 255, 255, true);
    const int32_t cw = ClientWidth(window);

    // The label takes the width left beside the button: with a client width of 732 it is 544 wide,
    // and the button starts at 30 + 544 + 5 = 579.
    folderLabel = CreateLabel(defaultLabelText, gap, gap, cw - buttonWidth - gap - gap, rowHeight, window,
                              labelCenter | labelSunkenFrame);
    SetGadgetFont(folderLabel, GuiLibraryFont(guiFontSerif, 20, guiFontBold));

    folderButton = CreateButton(selectFolderText, GadgetX(folderLabel) + GadgetWidth(folderLabel) + 5, gap,
                                buttonWidth, rowHeight, window, buttonOk);
    SetGadgetToolTip(folderButton, "Select the folder with the pictures you would like to view");
    SetGadgetFont(folderButton, GuiLibraryFont(guiFontSerif, 12, 0));

    hintLabel =
        CreateLabel("Drag & Drop a folder or files into this window", 0, 10, cw, 15, window, labelCenter);
    SetGadgetFont(hintLabel, GuiLibraryFont(guiFontSerif, 10, 0));
    SetGadgetTextColor(hintLabel, 125, 125, 125);

    separator =
        CreateLabel("", gap, gap + GadgetHeight(folderButton) + 20, cw - 60, 3, window, labelSeparator);

    // A cell height of 128 gives 96 + 125 = 221, the canvas height that clientHeight counts on. A
    // picture of another height changes the canvas but not the window.
    const auto canvasH = static_cast<int32_t>(cellH_ * 0.75f + 10.0f + 85.0f + 30.0f);
    shapeCanvas = CreateCanvas(gap, GadgetY(separator) + GadgetHeight(separator) + 20 - 10, cw - gap, canvasH,
                               window, 0);

    const TGadget fileMenu = CreateMenu("&File", 0, WindowMenu(window));
    CreateMenu("&Select Folder...", selectFolderTag, fileMenu, keyO, modSuper);

    // The labels, count and timer are set up while the window is still hidden, so it first appears
    // complete.
    ShowSource();
    pulse = 1.0f;
    pulseTimer = CreateTimer(pulseHz);
    RedrawGadget(shapeCanvas);
    ShowGadget(window);
}

// Shows the stored folder without any message box, even when the folder is gone. With no folder
// stored, the default label stays.
void HomeWindow::ShowSource()
{
    if (pictureFolder.empty())
        return;
    const std::string name = Quoted(StripDirectory(pictureFolder));
    if (GetPathKind(pictureFolder) == pathFolder)
    {
        SetGadgetText(folderLabel, "Selected folder is " + name);
        SetGadgetToolTip(folderLabel, pictureFolder);
        // CountPictures returns a negative count when its time limit cut the scan short; the sign
        // is dropped because no message is needed here.
        pictureCount = std::abs(CountPictures(pictureFolder, 1, 0, 0));
    }
    else
    {
        SetGadgetText(folderLabel, "Could not find " + name);
        SetGadgetToolTip(folderLabel, pictureFolder + " could not be found");
        pictureCount = 0;
    }
}

void HomeWindow::Close()
{
    StopTimer(pulseTimer);
    pulseTimer = nullptr;
    FreeGadget(window);
}

// The edges themselves do not count: with the fallback size, x runs from 577 to 671 and y from 141
// to 187.
bool HomeWindow::InsideStart(int32_t x, int32_t y) const
{
    const float w = startUp_ != nullptr ? static_cast<float>(ImageWidth(startUp_)) : 96.0f;
    const float h = startUp_ != nullptr ? static_cast<float>(ImageHeight(startUp_)) : 48.0f;
    const auto fx = static_cast<float>(x);
    const auto fy = static_cast<float>(y);
    return startX < fx && fx < startX + w && startY < fy && fy < startY + h;
}

// Returns false when the window should close. A click on the start button runs the entire show
// inside this call, so no other window event is handled here until it is over.
bool HomeWindow::HandleEvent(const Event& event)
{
    const bool fromCanvas = event.source == shapeCanvas.get();
    switch (event.id)
    {
    case eventTimerTick:
        pulse -= pulseStep;
        // Adding 2 instead of resetting keeps the steps even: about -1.025 becomes 0.975.
        if (!(pulse >= -1.0f))
            pulse += 2.0f;
        RedrawGadget(shapeCanvas);
        break;
    case eventAppTerminate:
    case eventWindowClose:
        return false;
    case eventGadgetPaint:
        if (fromCanvas)
            PaintCanvas();
        break;
    case eventMouseDown:
        if (fromCanvas)
            startPressed = InsideStart(event.x, event.y);
        break;
    case eventMouseMove:
        if (fromCanvas && startPressed && !InsideStart(event.x, event.y))
            startPressed = false; // moving back in does not press it again
        break;
    case eventMouseUp:
        if (fromCanvas)
        {
            // Must run before startPressed is cleared, because the start test in HandleClick reads
            // it.
            HandleClick(event.x, event.y);
            startPressed = false;
        }
        break;
    case eventWindowAccept:
        HandleDrop(event.extra);
        break;
    case eventGadgetAction:
        if (event.source == folderButton.get())
            HandleFolderButton();
        break;
    case eventMenuAction:
        if (event.data == selectFolderTag)
            HandleMenuFolder();
        break;
    default:
        break;
    }
    // A terminate request during a show was taken by the show's key handling; it still ends the
    // program (a logout must not leave it running).
    return !AppTerminateRequested();
}

// The areas are tested from the shape row to the triangles to the start button, and a hit on an
// earlier one ends the handling.
void HomeWindow::HandleClick(int32_t x, int32_t y)
{
    const auto fx = static_cast<float>(x);
    const auto fy = static_cast<float>(y);
    if (10.0f < fy && fy < 10.0f + 0.75f * cellH_)
    {
        // Cells are drawn at three quarters of their size, so a width of 128 makes 96-pixel slots
        // and x = 200 falls in slot 2. floor sends a negative x to slot -1, where plain truncation
        // would give 0.
        const auto slot = static_cast<int32_t>(std::floor(fx / (0.75f * cellW_)));
        if (slot >= 0 && slot < 7)
        {
            selectedShapeSlot = slot;
            RedrawGadget(shapeCanvas);
        }
        return;
    }
    // Triangles count only where the last paint drew them: their spots are stale otherwise.
    const int32_t triangleH = minusTriangle_ != nullptr ? ImageHeight(minusTriangle_) : 25;
    // Both triangles use the minus picture's height and a fixed width of 40.
    const auto onTriangle = [&](const CanvasSpot& spot)
    { return trianglesDrawn && spot.x < x && x < spot.x + 40 && spot.y < y && y < spot.y + triangleH; };
    if (onTriangle(minusSpot))
    {
        // The choice stops at either end of the list and does not wrap round.
        if (timeOptionIndex > 0)
        {
            --timeOptionIndex;
            RedrawGadget(shapeCanvas);
        }
        return;
    }
    if (onTriangle(plusSpot))
    {
        if (timeOptionIndex < static_cast<int32_t>(timeOptions.size()) - 1)
        {
            ++timeOptionIndex;
            RedrawGadget(shapeCanvas);
        }
        return;
    }
    // A start needs the button pressed and released on the start picture without leaving it in
    // between.
    if (startEnabled && startPressed && InsideStart(x, y))
    {
        // Dropped pictures are a source of their own: they need no folder.
        if ((!pictureFolder.empty() || !droppedFiles.empty()) && ShapeNumber(selectedShapeSlot) != 0)
            StartShow();
        else
            Notify(cannotStartText);
    }
}

// The path for a folder the user has just chosen, where an empty or too small one is reported.
// FolderScanMessage takes the count by reference and makes it positive before the repaint is
// requested.
void HomeWindow::ScanWithMessages()
{
    pictureCount = CountPictures(pictureFolder, 1, 0, 0);
    const std::string message = FolderScanMessage(pictureCount, fewestNeeded, pictureFolder);
    if (!message.empty())
        Notify(message);
    RedrawGadget(shapeCanvas);
}

void HomeWindow::HandleFolderButton()
{
    // The button's own text is the mode: it reads "Clear Pictures" while dropped files are in use.
    // Code that changes the text or empties droppedFiles must keep the two in step.
    if (GadgetText(folderButton) == clearPicturesText)
    {
        droppedFiles.clear();
        SetGadgetText(folderButton, selectFolderText);
        SetGadgetText(folderLabel, "Selected folder is " + Quoted(StripDirectory(pictureFolder)));
        SetGadgetToolTip(folderLabel, pictureFolder);
        // Going back to the earlier folder recounts it quietly, without the warnings of
        // ScanWithMessages.
        pictureCount = std::abs(CountPictures(pictureFolder, 1, 0, 0));
        RedrawGadget(shapeCanvas);
        return;
    }
    const std::string folder = RequestDir(chooserTitle, pictureFolder);
    // An empty result means nothing was chosen, and the current folder stays.
    if (folder.empty() || GetPathKind(folder) != pathFolder)
        return;
    pictureFolder = folder;
    SetGadgetText(folderLabel, "Selected folder is " + Quoted(StripDirectory(folder)));
    SetGadgetToolTip(folderLabel, folder);
    ScanWithMessages();
}

void HomeWindow::HandleMenuFolder()
{
    const std::string folder = RequestDir(chooserTitle, pictureFolder);
    if (folder.empty() || GetPathKind(folder) != pathFolder)
        return;
    pictureFolder = folder;
    SetGadgetText(folderLabel, "View pictures in " + Quoted(StripDirectory(folder)));
    SetGadgetToolTip(folderLabel, folder);
    ScanWithMessages();
}

// Takes one path per call, so several dropped files add up over several calls. A folder replaces
// the collected files and becomes the source; a file that cannot be loaded as a picture changes
// nothing.
void HomeWindow::HandleDrop(const std::string& path)
{
    if (path.empty())
        return;
    if (GetPathKind(path) == pathFolder)
    {
        droppedFiles.clear();
        SetGadgetText(folderButton, selectFolderText);
        pictureFolder = path;
        SetGadgetText(folderLabel, "Selected folder is " + Quoted(StripDirectory(path)));
        SetGadgetToolTip(folderLabel, path);
        ScanWithMessages();
        return;
    }
    if (IsLoadablePicture(path) == 0)
        return;
    SetGadgetText(folderButton, clearPicturesText);
    // Dropping the same file again does not add it twice, so the count shown is that of distinct
    // paths.
    if (std::find(droppedFiles.begin(), droppedFiles.end(), path) == droppedFiles.end())
        droppedFiles.push_back(path);
    SetGadgetText(folderLabel, std::to_string(droppedFiles.size()) + " Drag & Drop files");
    SetGadgetToolTip(folderLabel, "");
    pictureCount = static_cast<int32_t>(droppedFiles.size());
    RedrawGadget(shapeCanvas);
}

// Undoes what StartShow did to the window, pointer and timer. It needs a new timer because the old
// one was stopped.
void HomeWindow::Resume()
{
    ShowGadget(window);
    ShowMousePointer();
    pulseTimer = CreateTimer(pulseHz);
}

// Saves the settings before the display changes, then stops the pulse and hides the window and
// pointer. Every way out below goes through Resume, which brings them back.
void HomeWindow::StartShow()
{
    SaveConfig();
    StopTimer(pulseTimer);
    pulseTimer = nullptr;
    HideGadget(window);
    HideMousePointer();
    // A stored mode is used only when width, height and rate are all set; otherwise the desktop's
    // current mode is taken.
    const bool configured = screenWidth != 0 && screenHeight != 0 && screenHertz != 0;
    const bool opened =
        configured ? Start3D(screenWidth, screenHeight, 32, 1, screenHertz, "")
                   : Start3D(DisplayWidth(0), DisplayHeight(0), DisplayDepth(0), 1, DisplayHertz(0), "");
    if (!opened)
    {
        Resume();
        Notify("The show could not be started: no OpenGL 3.3 display could be opened.", true);
        return;
    }
    AddHookFunction(QuitKeyHook, nullptr, 0);
    const int32_t shape = ShapeNumber(selectedShapeSlot);
    const int32_t seconds = ShowSeconds(shape, timeOptionIndex);
    std::vector<std::string> collected;
    // Dropped files take precedence over the folder. This is a reference, so GenerateSets receives
    // the list itself and not a copy, and collected must stay alive as long as it is used.
    std::vector<std::string>& pictures =
        droppedFiles.empty() ? CollectPictures(pictureFolder, 1, 0, 0, collected) : droppedFiles;
    bool cancelled = false;
    const int32_t perSet = GenerateSets(pictures, shape, seconds, 1, &cancelled);
    // A result of 0 means that no set was made. Otherwise it decides which shape buttons LayoutOSD
    // creates, so the buttons must be laid out before the show runs.
    if (perSet != 0)
    {
        LayoutOSD(perSet);
        RunShow();
    }
    // Reached with or without a show. The hook is removed before the display closes, and messages
    // wait until the window is back.
    RemoveHookFunction(QuitKeyHook, nullptr);
    End3D();
    Resume();
    // Escape before the first set was made means "never mind": back to the window without a word.
    if (perSet == 0 && !cancelled)
        Notify(NoSetMessage(droppedFiles.empty()
                                ? pictureFolder
                                : std::to_string(droppedFiles.size()) + " Drag & Drop files"));
}

// Both a refused event and a return of 0 from WaitNextEvent lead to Close, which stops the timer
// and frees the window.
int32_t RunHomeWindow()
{
    HomeWindow home;
    home.Open();
    while (WaitNextEvent() != 0)
    {
        if (!home.HandleEvent(CurrentEvent()))
            break;
    }
    home.Close();
    return 0;
}

} // namespace lumivane
