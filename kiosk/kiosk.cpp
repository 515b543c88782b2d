// The kiosk edition: start-up, the unattended run loop with its keys, menus and statistics, shut-down.
#include "kiosk/kiosk.h"

#include "engine/backgrounds.h"
#include "engine/camera.h"
#include "engine/display.h"
#include "engine/engine.h"
#include "engine/frame_timer.h"
#include "engine/globals.h"
#include "engine/lists.h"
#include "engine/log.h"
#include "engine/menus.h"
#include "engine/osd.h"
#include "engine/quit_keys.h"
#include "engine/shapes.h"
#include "kiosk/settings.h"
#include "platform/draw2d/draw2d.h"
#include "platform/draw2d/image_font.h"
#include "platform/scene/display.h"
#include "platform/scene/entity.h"
#include "platform/scene/sprite.h"
#include "platform/system/app.h"
#include "platform/system/error_text.h"
#include "platform/system/events.h"
#include "platform/system/input.h"
#include "platform/system/memory.h"
#include "platform/system/numbers.h"
#include "platform/system/paths.h"
#include "platform/system/text_file.h"

#include <charconv>
#include <iterator>
#include <string_view>

namespace lumivane
{

namespace
{

constexpr int keyN = keyA + ('N' - 'A');
const char* const previewFile = "preview.set";
constexpr float dragDelayMs = 150.0f;
constexpr float dragSpeed = 10.0f;
constexpr float buttonFadeOut = -0.05f;

// Pairs a key with the shape it forces. Letters are offsets from keyA, so keyA + 16 is Q and gives
// shape 11, while the 0 key stands for shape 10.
struct ShapeKey
{
    int key;
    int shape;
};
// Asked in this order; the first key pressed wins the frame, the others keep their presses.
constexpr ShapeKey shapeKeys[] = {
    {key0 + 1, 1},  {key0 + 2, 2},   {key0 + 3, 3},   {key0 + 4, 4},   {key0 + 5, 5},   {key0 + 6, 6},
    {key0 + 7, 7},  {key0 + 8, 8},   {key0 + 9, 9},   {key0, 10},      {keyA + 16, 11}, {keyA + 22, 12},
    {keyA + 4, 13}, {keyA + 17, 14}, {keyA + 19, 15}, {keyA + 24, 16}, {keyA + 20, 17}, {keyA + 8, 18},
};

// Appends to a line without building temporaries, so a line that fits its capacity allocates nothing.
class LineBuilder
{
public:
    // Clearing keeps the string's capacity, which is what makes reuse free of allocation. The
    // builder only refers to the line, so the line must outlive it.
    explicit LineBuilder(std::string& line) : line_(line) { line_.clear(); }
    LineBuilder& operator<<(std::string_view text)
    {
        line_.append(text);
        return *this;
    }
    LineBuilder& operator<<(int64_t value)
    {
        // The longest int64_t, its minimum, takes 20 characters, so the conversion always fits and
        // its error code needs no check.
        char buffer[24];
        const auto result = std::to_chars(std::begin(buffer), std::end(buffer), value);
        line_.append(buffer, result.ptr);
        return *this;
    }

private:
    std::string& line_;
};

// A preview file that cannot be read (a mode the kiosk's user may not read, a name that is not a plain
// file) is passed over for the normal run; the line says why the preview did not come.
bool UnreadablePreview()
{
    LogMessage(std::string("Preview set ") + previewFile + " cannot be read; starting the normal run", 1);
    return false;
}

// The integer part of part / whole x 100; 0 when there is no whole to compare with. A limit of 0 or
// below (a negative picture limit from the settings file is taken as given) has no share to show.
int64_t Percent(double part, double whole)
{
    // The division is done in double, so integer arguments keep their fraction until the end: 1 of
    // 3 gives 33.33 and returns 33.
    return whole > 0.0 ? TruncToLong(part / whole * 100.0) : 0;
}

} // namespace

void PlaceMenuToggles()
{
    if (auto hide = CreateOSDItem("Data/Hide Menus.png", hideMenusButton, ButtonPicture::Disk))
    {
        const float sx = SpriteScaleX(hide->sprite);
        const float sy = SpriteScaleY(hide->sprite);
        MoveEntity(hide->sprite, -aspectWH2 / aspectMax2 + sx * 1.25f * 2.25f, aspectHW2 / 2.0f - sy * 1.25f,
                   0.0f);
    }
    if (auto show = CreateOSDItem("Data/Show Menus.png", showMenusButton, ButtonPicture::Disk))
    {
        const float sx = SpriteScaleX(show->sprite);
        const float sy = SpriteScaleY(show->sprite);
        MoveEntity(show->sprite, -1.0f + sx * 1.25f, aspectHW2 / 2.0f - sy * 1.25f, 0.0f);
        show->alphaChange = 0.05f;
        // SwitchPermission takes only an alpha of exactly 0 as faded out, so the button counts as
        // visible from this first value on.
        show->alpha = 0.001f;
    }
    SlideMenusOut(1, 1);
}

void LoadMenus()
{
    LogMessage("Loading Menus", 3);
    for (const std::string& name : ListFolder("Menus"))
        LoadMenu("Menus/" + name);
}

void HandleKioskKeys()
{
    // The set may switch inside these calls: hold it for the call.
    const std::shared_ptr<TImageSet> set = activeSet;
    // The key is asked before the set, so a press made while no set is active is used up instead
    // of acting later.
    if (KeyHitCount(keyN) != 0 && set)
    {
        if (IsKeyDown(keyLShift) || IsKeyDown(keyRShift))
            set->SwitchToNextSet();
        else
            set->AdvanceShape(1, 0);
    }
    if (KeyHitCount(keyTilde) != 0)
        statsOverlay = statsOverlay == 0 ? 1 : 0;
    for (const ShapeKey& k : shapeKeys)
    {
        if (KeyHitCount(k.key) != 0)
        {
            // Reads activeSet again instead of the held set, because the N key above may have
            // switched it in this same call.
            if (activeSet)
                activeSet->ForceShape(k.shape);
            break;
        }
    }
    while (PollNextEvent() != 0)
    {
    }
}

void FormatStatsOverlay(StatsOverlayText& out, const TImageSet* set)
{
    // Read once, so that the amount and its percentage on the same line agree.
    const int64_t allocated = AllocatedBytes();
    int n = 0;
    LineBuilder(out.lines[n++]) << "Total Elements: " << int64_t{totalElements} << "/"
                                << int64_t{pictureLimit} << " - " << Percent(totalElements, pictureLimit)
                                << "%";
    LineBuilder(out.lines[n++]) << "Target Mem: " << allocated << "/" << int64_t{memoryLimit} << " - "
                                << Percent(static_cast<double>(allocated), memoryLimit) << "%";
    LineBuilder(out.lines[n++]) << "Loaded RAM: " << TruncToLong(loadedRam) << "b - "
                                << TruncToLong(loadedRam / 1024.0 / 1024.0) << "Mb";
    LineBuilder(out.lines[n++]) << "Reserved VRAM: " << vramReserved << "/" << vramScope << " - "
                                << Percent(static_cast<double>(vramReserved), static_cast<double>(vramScope))
                                << "%";
    // Four lines are written so far and at most seven follow, which fills the array of 11 exactly.
    // Another line here needs a larger array in StatsOverlayText.
    if (set != nullptr)
    {
        LineBuilder(out.lines[n++]) << "--------------------------------";
        LineBuilder(out.lines[n++]) << "Set: " << set->name;
        LineBuilder(out.lines[n++]) << "Est. VRAM: " << int64_t{set->vramsize};
        LineBuilder(out.lines[n++]) << "Elements: " << static_cast<int64_t>(set->sprites.size()) << " - "
                                    << static_cast<int64_t>(set->pictures.size()) << " reserved";
        LineBuilder(out.lines[n++]) << "Backgrounds: " << static_cast<int64_t>(set->backgrounds.size())
                                    << " - " << static_cast<int64_t>(set->bgpictures.size()) << " reserved";
        // A shape number without an entry in shapeNames leaves this line out, and the count is
        // then 10.
        if (set->activeShape >= 0 && set->activeShape < static_cast<int32_t>(std::size(shapeNames)))
            LineBuilder(out.lines[n++])
                << "Active Shape: " << int64_t{set->activeShape} << " - "
                << std::string_view(shapeNames[static_cast<size_t>(set->activeShape)]);
        LineBuilder(out.lines[n++]) << "Time Left: " << int64_t{set->timeLeft} << "/"
                                    << int64_t{set->viewDuration};
    }
    // Lines from this index on may still hold text from an earlier frame, so readers must stop at
    // count.
    out.count = n;
}

KioskRun::KioskRun() : lastSeenLoads_(setLoadCount)
{
    for (std::string& line : stats_.lines)
        line.reserve(96);
}

void KioskRun::HandleMouse()
{
    // A picture touched under the set that was on show does not outlive it as a drag candidate.
    if (SetLoadedSinceSeen())
        dragCandidate_.reset();

    const int x = MouseX();
    const int y = MouseY();
    if (MouseHitCount(mouseLeft) != 0)
    {
        if (const std::shared_ptr<TOSDITem> button = PickOSDItem(x, y))
        {
            if (button->id == hideMenusButton)
                SlideMenusOut(0, 1);
            else if (button->id == showMenusButton)
                SlideMenusIn(0);
        }
        else
        {
            // The touch is handled once; the element it hit is the drag candidate.
            std::shared_ptr<TElement> hit;
            const int result = HandleShowInput(x, y, &hit);
            dragCandidate_ = result != 0 ? std::move(hit) : nullptr;
        }
        holdTime_ = 0.0f;
    }
    else if (IsMouseDown(mouseLeft))
    {
        holdTime_ += deltaTime * 60.0f;
        if (holdTime_ >= dragDelayMs && dragCandidate_ && dragElements != 0)
        {
            if (const std::shared_ptr<TElement> top = dragCandidate_->TopParentElement())
            {
                top->nextUpdateSpeed = dragSpeed;
                PositionAtScreen(top->destination, static_cast<float>(x), static_cast<float>(y), 1);
            }
        }
    }
    else
    {
        dragCandidate_.reset();
    }
}

void KioskRun::AutoOpen()
{
    const std::shared_ptr<TImageSet> set = activeSet;
    if (autoActivateMs == 0 || !set)
        return;
    // A set that reloaded itself starts its queue anew too: its pictures were staged again.
    if (SetLoadedSinceSeen() || !haveAutoQueue_)
    {
        autoQueue_ = set->sprites;
        haveAutoQueue_ = true;
        set->viewDuration = 0;
        set->timeLeft = 0;
        if (set->randomize != 0)
            ShuffleList(autoQueue_);
        return;
    }
    if (set->GetActiveElement() || set->activeShape == 100)
        return;
    if (autoQueue_.empty())
    {
        set->DeactivateAllElements();
        if (allSets.size() > 1)
            set->AdvanceShape(1, 0);
        else
            haveAutoQueue_ = false;
        return;
    }
    const std::shared_ptr<TElement> next = autoQueue_.front();
    autoQueue_.erase(autoQueue_.begin());
    next->MakeActive(cam, nullptr, 0);
    next->changeTime = static_cast<float>(autoActivateMs);
}

uint8_t KioskRun::SwitchPermission()
{
    if (!activeSet)
        return 0;
    const std::shared_ptr<TOSDITem> hide = GetOSDItem(hideMenusButton);
    const std::shared_ptr<TOSDITem> show = GetOSDItem(showMenusButton);
    if (activeSet->expired != 0)
    {
        // An expired set waits until both toggles have faded out and the menus are still.
        if (hide && hide->alpha != 0.0f)
        {
            hide->alphaChange = buttonFadeOut;
            SlideMenusOut(0, 0);
        }
        else if (show && show->alpha != 0.0f)
        {
            show->alphaChange = buttonFadeOut;
        }
        else if (AnyMenuBusy() == 0)
        {
            return 1;
        }
    }
    else if (SetLoadedSinceSeen())
    {
        // Also after a set that follows itself: the show button, faded out for the expiry, comes back.
        SlideMenusOut(0, 1);
    }
    return 0;
}

void KioskRun::DrawStatsOverlay()
{
    FormatStatsOverlay(stats_, activeSet.get());
    BeginMax2D();
    SetBlend(3);
    SetColor(0, 0, 0);
    SetAlpha(0.5f);
    DrawRect(140, 5, 330, 185);
    SetColor(255, 255, 255);
    SetAlpha(1.0f);
    // Eleven lines put the last one at y = 15 + 15 x 10 = 165, inside the panel, which ends at 5 +
    // 185 = 190. More lines or wider spacing need a taller panel.
    for (int i = 0; i < stats_.count; ++i)
        DrawText(stats_.lines[static_cast<size_t>(i)], 150, static_cast<float>(15 + 15 * i));
    EndMax2D();
}

void KioskRun::Frame()
{
    HandleKioskKeys();
    HandleMouse();
    AutoOpen();
    const uint8_t permission = SwitchPermission();
    lastSeenLoads_ = setLoadCount;
    UpdateShow(permission, 1);
    RenderWorld();
    // Left out in the frame in which a set was loaded.
    if (statsOverlay != 0 && !SetLoadedSinceSeen())
        DrawStatsOverlay();
    Flip(-1);
}

bool StartPreviewRun()
{
    if (GetPathKind(previewFile) != pathFile)
        return false;
    // Read before the banner: a preview that cannot be read leaves a normal run with one line about it.
    if (!TextReader(previewFile).IsOpen())
        return UnreadablePreview();
    LogMessage("************* Preview Set *************", 2);
    auto preview = std::make_shared<TImageSet>();
    if (preview->Init(previewFile, 0) == 0)
        return UnreadablePreview(); // gone or changed in the moment since it was read
    // Loading it must never look for a set file of that name under "Sets/".
    preview->changeTime.clear();
    toolSet->nextSet = preview->name;
    int error = 0;
    if (!DeleteFile(previewFile, &error))
        LogMessage(std::string("Preview set ") + previewFile + " cannot be deleted (" + ErrorText(error) +
                       "); the next start shows it again",
                   1);
    return true;
}

int KioskMain()
{
    InitDisplayModule();
    InitEngineModule();
    SetAppTitle("Lumivane Kiosk");
    logLevel = 10;
    StartEngine();
    AddHookFunction(QuitKeyHook, nullptr, 0);
    backgroundChangeTime = 7000;
    if (!LoadSettings())
    {
        RemoveHookFunction(QuitKeyHook, nullptr);
        StopEngine();
        return 1;
    }

    if (!StartPreviewRun())
    {
        PlaceMenuToggles();
        LoadMenus();
        LogMessage("Loading Tools...", 3);
        toolSet->Init("Tools.set", 1);
        AddFollowupSets(toolSet);
    }

    // Without a follow-up set this logs the fatal line and ends the program with status 1.
    toolSet->SwitchToNextSet();
    LogMessage("Starting run...", 3);
    UpdateDeltaTime();

    KioskRun run;
    while (!AppTerminateRequested())
        run.Frame();

    RemoveHookFunction(QuitKeyHook, nullptr);
    End3D();
    StopEngine();
    return 0;
}

} // namespace lumivane
