/*
 * Runs the on-screen controls and the frame loop of a show. LayoutOSD creates the buttons and has
 * to come before BeginShow, which looks the progress bar up once and stores it in ShowState.
 * RunShow then repeats ShowFrame until running is 0; a frame takes input, updates and fades the
 * buttons, advances the scene by scaled time and draws. Shape buttons carry their shape number as
 * item id, which ties layout, clicks and highlighting together. The globals activeSet, allSets and
 * osdItemList are shared with the engine.
 */
#include "home/show.h"

#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/frame_timer.h"
#include "engine/links.h"
#include "engine/log.h"
#include "engine/osd.h"
#include "engine/set.h"
#include "engine/shapes.h"
#include "engine/sparks.h"
#include "home/config.h"
#include "platform/draw2d/draw2d.h"
#include "platform/scene/display.h"
#include "platform/scene/entity.h"
#include "platform/scene/sprite.h"
#include "platform/system/clock.h"
#include "platform/system/events.h"
#include "platform/system/input.h"

#include <cmath>

namespace lumivane
{

namespace
{

constexpr float margin = 0.01f;
constexpr float archStep = 0.075f; // half the spacing of shape buttons, and the arch's height
constexpr float exitScale = 0.65f;
constexpr float activeButtonScale = 0.075f;
constexpr float otherButtonScale = 0.045f;
constexpr float maxSpeed = 32.0f;
constexpr float minSpeed = 0.25f;
constexpr int32_t idleMs = 4000;
constexpr int32_t quickSwitchMs = 1000;
constexpr float fadeInSpeed = 0.1f;
constexpr float fadeOutSpeed = -0.05f;
constexpr int32_t burstCount = 25;
constexpr float burstSize = 0.75f;
constexpr int32_t speedFontSize = 64;
constexpr int32_t textInset = 15;

void Place(const std::shared_ptr<TOSDITem>& item, float x, float y)
{
    MoveEntity(item->sprite, x, y, 0.0f);
}

void BurstAt(const std::shared_ptr<TOSDITem>& item)
{
    SpawnSparkBurst(EntityX(item->sprite, 1), EntityY(item->sprite, 1), EntityZ(item->sprite, 1), burstCount,
                    burstSize);
}

std::shared_ptr<TOSDITem> MakeButton(const std::string& name, int32_t id)
{
    return CreateOSDItem(name, id, ButtonPicture::Embedded);
}

// Step 3 of a frame: a click goes to the button under the pointer, else into the show.
void HandleClick(ShowState& state)
{
    if (MouseHitCount(mouseLeft) == 0)
        return;
    const int32_t x = PointerX();
    const int32_t y = PointerY();
    const std::shared_ptr<TOSDITem> item = PickOSDItem(x, y);
    if (item == nullptr)
    {
        static_cast<void>(HandleShowInput(x, y));
        return;
    }
    switch (item->id)
    {
    case nextSetButton:
    case previousSetButton:
        // Both functions return 0 when they leave the buttons hidden, so no sparks fly from an
        // invisible button.
        if ((item->id == nextSetButton ? ShowNextSet() : ShowPreviousSet()) != 0)
            BurstAt(item);
        // A pointer moved during a slow switch is not a movement.
        state.lastPointerX = PointerX();
        state.lastPointerY = PointerY();
        break;
    case exitButton:
        // This holds because ShowFrame has already stored the result of HandleShowKeys; the frame
        // is still drawn, now with a red button, before the loop ends.
        state.running = 0;
        EntityColor(item->sprite, 255.0f, 0.0f, 0.0f);
        break;
    case progressBarButton:
        break;
    default:
    {
        const std::shared_ptr<TImageSet> set = activeSet;
        if (set == nullptr || item->id == set->activeShape)
            break;
        set->ForceShape(item->id);
        BurstAt(item);
        // Each queue is reduced to the chosen shape, so the choice covers the other sets as well
        // as the one on screen.
        for (const std::shared_ptr<TImageSet>& each : allSets)
        {
            each->shapesQue.clear();
            each->shapesQue.push_back(intobject::NewValue(item->id));
        }
        break;
    }
    }
}

void UpdateShapeButtons()
{
    // With no active set this is 0, a number the home table does not offer, so no button is
    // highlighted.
    const int32_t active = activeSet != nullptr ? activeSet->activeShape : 0;
    for (int32_t shape = 0; shape < shapeTableSize; ++shape)
    {
        if (shapeAvailable[static_cast<std::size_t>(shape)] == 0)
            continue;
        const std::shared_ptr<TOSDITem> button = GetOSDItem(shape);
        if (button == nullptr)
            continue;
        if (shape == active)
        {
            EntityColor(button->sprite, 255.0f, 255.0f, 0.0f);
            ScaleSprite(button->sprite, activeButtonScale, activeButtonScale);
        }
        else
        {
            EntityColor(button->sprite, 255.0f, 255.0f, 255.0f);
            ScaleSprite(button->sprite, otherButtonScale, otherButtonScale);
        }
    }
}

void UpdateProgressBar(const ShowState& state)
{
    const std::shared_ptr<TImageSet> set = activeSet;
    // A duration of 0 means unlimited time; leaving here also avoids dividing by it.
    if (state.progressBar == nullptr || set == nullptr || set->viewDuration == 0)
        return;
    // r falls from 1 to 0 as time runs out. At 0.5 the bar has half its width and the colour
    // 127.5, 50, 127.5, on the way from blue to red.
    const float r = static_cast<float>(set->timeLeft) / static_cast<float>(set->viewDuration);
    ScaleSprite(state.progressBar->sprite, r, archStep);
    EntityColor(state.progressBar->sprite, 255.0f * (1.0f - r), 100.0f * r, 255.0f * r);
}

void DrawSpeedText(ShowState& state)
{
    const std::shared_ptr<TOSDITem> exit = GetOSDItem(exitButton);
    const float a = exit != nullptr ? exit->alpha : 0.0f; // no exit button: no text
    // The exact comparison works because speed starts at 1 and moves by factors of two between
    // 0.25 and 32, which a float holds exactly.
    if (state.speed == 1.0f || a == 0.0f)
        return;
    if (state.textSpeed != state.speed)
    {
        state.speedText = SpeedText(state.speed);
        state.textSpeed = state.speed;
    }
    BeginMax2D();
    SetBlend(alphaBlend);
    SetImageFont(state.speedFont);
    const auto right = static_cast<float>(GraphicsWidth() - textInset - TextWidth(state.speedText));
    // The black copy, shifted by 2 pixels, goes first so that the white text lies over its shadow.
    // Both fade with the exit button.
    SetAlpha(0.5f * a);
    SetColor(0, 0, 0);
    DrawText(state.speedText, right + 2.0f, textInset + 2.0f);
    SetAlpha(0.9f * a);
    SetColor(255, 255, 255);
    DrawText(state.speedText, right, textInset);
    EndMax2D();
}

} // namespace

std::vector<int32_t> OfferedShapeButtons(int32_t perSet)
{
    std::vector<int32_t> shapes;
    for (int32_t shape = 0; shape < shapeTableSize; ++shape)
    {
        if (shapeAvailable[static_cast<std::size_t>(shape)] != 0 &&
            perSet >= minPictures[static_cast<std::size_t>(shape)])
            shapes.push_back(shape);
    }
    return shapes;
}

OSDPlace ShapeButtonPlace(float k, float n, float sx, float sy, float h)
{
    // t is 1 at the middle of the row and shrinks towards both ends. With n = 7, k = 3.5 gives t =
    // 1 and a lift of 0.075, while k = 0.5 gives about 0.14 and a lift near 0.011. n must not be
    // 0.
    const float t = 1.0f - std::fabs(k / n - 0.5f) * 2.0f;
    return {-n * archStep + k * sx * 2.0f, -h + sy + margin + t * archStep};
}

void LayoutOSD(int32_t perSet)
{
    const float h = aspectHW2 / 2.0f;
    if (allSets.size() > 1)
    {
        if (const auto previous = MakeButton("Bin/FFRW.png", previousSetButton))
        {
            Place(previous, -1.0f + SpriteScaleX(previous->sprite) + margin,
                  -h + SpriteScaleY(previous->sprite) + margin);
            RotateSprite(previous->sprite, 180.0f);
        }
        if (const auto next = MakeButton("Bin/FFRW.png", nextSetButton))
            Place(next, 1.0f - SpriteScaleX(next->sprite) - margin, -h + SpriteScaleY(next->sprite) + margin);
        if (const auto bar = MakeButton("Bin/BarBox.png", progressBarButton))
        {
            Place(bar, 0.0f, h);
            EntityPickMode(bar->sprite, 0, 1);
        }
    }
    if (const auto exit = MakeButton("Bin/Exit.png", exitButton))
    {
        // Scaled before placing, because the position below is worked out from the reduced size.
        ScaleSprite(exit->sprite, SpriteScaleX(exit->sprite) * exitScale,
                    SpriteScaleY(exit->sprite) * exitScale);
        Place(exit, -1.0f + SpriteScaleX(exit->sprite) + margin, h - SpriteScaleY(exit->sprite) - margin);
    }
    const std::vector<int32_t> shapes = OfferedShapeButtons(perSet);
    const auto n = static_cast<float>(shapes.size());
    // k counts button centres, 0.5, 1.5 and so on, which keeps the arch symmetric.
    float k = 0.5f;
    for (const int32_t shape : shapes)
    {
        std::shared_ptr<TOSDITem> button =
            MakeButton("Bin/ShapeButtons/" + std::to_string(shape) + ".png", shape);
        if (button == nullptr)
            button = MakeButton("Bin/ShapeButtons/Unknown.png", shape);
        if (button == nullptr)
            continue; // no picture at all: no button, and the row closes up
        const OSDPlace place =
            ShapeButtonPlace(k, n, SpriteScaleX(button->sprite), SpriteScaleY(button->sprite), h);
        Place(button, place.x, place.y);
        k += 1.0f;
    }
}

float SetOSDFade(float fadeSpeed, float alpha)
{
    // Returning early avoids a division by zero, and the 0 tells ShowFrame that nothing is left to
    // fade.
    if (osdItemList.empty())
        return 0.0f;
    float sum = 0.0f;
    // By index: a copy would allocate every frame, and Update changes no list.
    for (std::size_t i = 0; i < osdItemList.size(); ++i)
    {
        TOSDITem& item = *osdItemList[i];
        // Summed before alpha is overwritten, so the result is the mean from before the call:
        // items at 0.2 and 0.6 give 0.4 even when both are set to 0. ShowNextSet relies on this to
        // restore the brightness.
        sum += item.alpha;
        // A value of -1 or below leaves the property as it is; the same holds for fadeSpeed.
        if (alpha > -1.0f)
            item.alpha = alpha;
        if (fadeSpeed > -1.0f)
            item.alphaChange = fadeSpeed;
        item.Update(0.0001f);
    }
    return sum / static_cast<float>(osdItemList.size());
}

int ShowNextSet()
{
    const int32_t start = GetMillisecs();
    HideMousePointer();
    const float mean = SetOSDFade(0.0f, 0.0f);
    if (const std::shared_ptr<TImageSet> set = activeSet)
        set->SwitchToNextSet();
    // After a slow switch the pointer and buttons stay hidden until ShowFrame sees the pointer
    // move.
    if (MillisecsSince(start) < quickSwitchMs)
    {
        ShowMousePointer();
        SetOSDFade(fadeInSpeed, mean);
        return 1;
    }
    return 0;
}

int ShowPreviousSet()
{
    // A copy: loading a set may change the list.
    const std::vector<std::shared_ptr<TImageSet>> sets = allSets;
    if (sets.empty())
        return 0;
    // Starting from the last set makes the walk wrap round: with sets A, B and C, A leads to C,
    // and C leads to B.
    std::shared_ptr<TImageSet> previous = sets.back();
    for (const std::shared_ptr<TImageSet>& set : sets)
    {
        if (set == activeSet)
        {
            int result = 0;
            if (previous->imagesLoaded == 0)
            {
                HideMousePointer();
                SetOSDFade(0.0f, 0.0f);
            }
            else
            {
                result = 1;
            }
            previous->LoadSet();
            return result;
        }
        previous = set;
    }
    return 0;
}

int HandleShowKeys()
{
    int result = 1;
    // Escape sets the result without returning, so the events and key states below are cleared on
    // the way out too.
    if (KeyHitCount(keyEscape) != 0)
        result = 0;
    if (AppTerminateRequested())
        result = 0;
    if (KeyHitCount(keyRight) != 0 && allSets.size() > 1)
        ShowNextSet();
    if (KeyHitCount(keyLeft) != 0 && allSets.size() > 1)
        ShowPreviousSet();
    // Presses made during a slow switch are not acted on later.
    while (PollNextEvent() != 0)
    {
    }
    FlushKeyStates();
    return result;
}

float ApplySpeedKeys(float speed)
{
    // One step a frame, up before down before space. From 1, two presses down in separate frames
    // give 0.25, where it stays.
    if (KeyHitCount(keyUp) != 0)
        return std::min(speed * 2.0f, maxSpeed);
    if (KeyHitCount(keyDown) != 0)
        return std::max(speed / 2.0f, minSpeed);
    if (KeyHitCount(keySpace) != 0)
        return 1.0f;
    return speed;
}

std::string SpeedText(float speed)
{
    // A speed of 4 reads as "fast forward x4" and 0.25 as "slow 25 percent".
    if (speed > 1.0f)
        return "fast forward x" + std::to_string(static_cast<int32_t>(speed));
    if (speed < 1.0f)
        return "slow " + std::to_string(static_cast<int32_t>(speed * 100.0f)) + " percent";
    return {};
}

void BeginShow(ShowState& state)
{
    LogMessage("Starting run...", 3);
    state.progressBar = GetOSDItem(progressBarButton);
    state.speedFont = LoadEmbeddedImageFont("Bin/AIRSTREA.TTF", speedFontSize, boldFont | smoothFont);
    state.speed = 1.0f;
    state.textSpeed = 1.0f;
    state.speedText.reserve(32);
    // Taken as the starting position so that the first frame does not mistake it for a movement.
    state.lastPointerX = PointerX();
    state.lastPointerY = PointerY();
    state.lastMoveTime = GetMillisecs();
    UpdateDeltaTime();
    state.running = 1;
}

int32_t ShowFrame(ShowState& state)
{
    // Read before HandleShowKeys, which flushes the key states and would swallow these presses.
    state.speed = ApplySpeedKeys(state.speed);
    state.running = HandleShowKeys();
    HandleClick(state);
    UpdateShapeButtons();
    UpdateProgressBar(state);

    const int32_t x = PointerX();
    const int32_t y = PointerY();
    if (x != state.lastPointerX || y != state.lastPointerY)
    {
        HideMousePointer();
        ShowMousePointer();
        // The -1 keeps each button's present alpha, so a half-faded one brightens from where it
        // is.
        SetOSDFade(fadeInSpeed, -1.0f);
        state.lastMoveTime = GetMillisecs();
    }
    state.lastPointerX = x;
    state.lastPointerY = y;

    uint8_t permission = 1;
    const std::shared_ptr<TImageSet> set = activeSet;
    if ((set != nullptr && set->expired != 0) || MillisecsSince(state.lastMoveTime) > idleMs)
    {
        HideMousePointer();
        // An expired set hands over only once every button has faded out.
        if (SetOSDFade(fadeOutSpeed, -1.0f) != 0.0f)
            permission = 0;
    }

    UpdateDeltaTime();
    // Scaling comes after UpdateDeltaTime and before UpdateShow, so the chosen speed acts on this
    // frame's update.
    deltaTime *= state.speed;
    UpdateShow(permission, 0);
    RenderWorld();
    DrawSpeedText(state);
    Flip(-1);
    return state.running;
}

void RunShow()
{
    ShowState state;
    BeginShow(state);
    while (ShowFrame(state) != 0)
    {
    }
}

} // namespace lumivane
