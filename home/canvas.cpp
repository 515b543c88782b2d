// The main window's canvas: the seven shape cells with their group badges, the two sentences with
// the time box and its triangles, the warnings, the start button and the logo line.
#include "platform/gui/canvas.h"

#include "engine/shapes.h"
#include "home/config.h"
#include "home/window.h"
#include "platform/draw2d/draw2d.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace lumivane
{

namespace
{

// The trailing space here and the leading one in groupsText make room for the count, which is
// drawn between the two as a separate text in the bold font.
constexpr const char* splitText = "The pictures will be split into ";
constexpr const char* groupsText = " groups.";
constexpr const char* showForText = "Each group will be shown for ";
constexpr const char* timeBoxText = " Automatic Time "; // the widest time text, with a space each side
constexpr const char* shapeWarning = "Not enough pictures to use this shape";
constexpr const char* anyShapeWarning = "Not enough pictures to use any shape";

// Sets the font for measuring as well as drawing: TextWidth and TextHeight take no font, so each
// switch has to come before the measurements that depend on it.
void UseFont(const TImageFont& font)
{
    if (font != nullptr)
        SetImageFont(font); // a font that failed to load is skipped: the current one stays
}

float F(int32_t value)
{
    return static_cast<float>(value);
}

// A number outside the tables gives 0, so no picture count is too small for it and the table is
// never indexed out of bounds.
int32_t MinFor(int32_t shape)
{
    return IsTableShape(shape) ? minPictures[static_cast<std::size_t>(shape)] : 0;
}

// Read again on every paint, so an entry of maxPictures lowered at run time shows up in the group
// counts.
int32_t MaxFor(int32_t shape)
{
    return IsTableShape(shape) ? maxPictures[static_cast<std::size_t>(shape)] : 0;
}

// The draw calls, made only while the canvas is the 2D target: the paint still works out the state
// the clicks read when the canvas cannot be drawn.
struct Pen
{
    // Guards the draw calls only; colour, alpha, font and measuring calls run either way.
    bool drawing = false;
    void Image(const TImage& image, float x, float y) const
    {
        if (drawing)
            DrawImage(image, x, y);
    }
    void ImageRect(const TImage& image, float x, float y, float w, float h) const
    {
        if (drawing)
            DrawImageRect(image, x, y, w, h);
    }
    void Text(const std::string& text, float x, float y) const
    {
        if (drawing)
            DrawText(text, x, y);
    }
    void Rect(float x, float y, float w, float h) const
    {
        if (drawing)
            DrawRect(x, y, w, h);
    }
    void Oval(float x, float y, float w, float h) const
    {
        if (drawing)
            DrawOval(x, y, w, h);
    }
    void Line(float x1, float y1, float x2, float y2) const
    {
        if (drawing)
            DrawLine(x1, y1, x2, y2);
    }
};

} // namespace

// Paints from back to front and, on the way, works out trianglesDrawn, minusSpot, plusSpot and
// startEnabled. Colour, alpha and font carry over from one draw to the next, so each step sets
// what it needs first; moving a block can change the look of those after it.
void HomeWindow::PaintCanvas()
{
    Pen pen;
    pen.drawing = SelectGraphics(CanvasGraphics(shapeCanvas));
    SetBlend(alphaBlend);
    SetClsColor(255, 255, 255);
    if (pen.drawing)
        Cls();

    const float cell = 0.75f * cellW_;
    const int32_t selectedShape = ShapeNumber(selectedShapeSlot);
    // Cleared first because minusSpot and plusSpot keep their values from an earlier paint; it
    // turns true again only when this paint reaches the triangles.
    trianglesDrawn = false;
    for (int32_t i = 0; i < 7; ++i)
    {
        const int32_t shape = ShapeNumber(i);
        if (i == selectedShapeSlot)
        {
            // The sign of pulse is dropped, so the highlight swings evenly about 0: p = 0 gives
            // (255, 255, 0), p = 0.5 gives (242, 242, 64) and p = 1 gives (230, 230, 128).
            const float p = std::fabs(pulse);
            const auto yellow = static_cast<int32_t>(230.0f + 25.0f * (1.0f - p));
            SetColor(yellow, yellow, static_cast<int32_t>(128.0f * p));
        }
        else
        {
            SetColor(255, 255, 255);
        }
        // Exactly the minimum number of pictures is enough for full strength; one fewer dims the
        // cell.
        SetAlpha(pictureCount < MinFor(shape) ? 0.25f : 1.0f);
        pen.ImageRect(shapeImages_[static_cast<std::size_t>(i)], F(i) * cellW_ * 0.75f, 10.0f, cell,
                      0.75f * cellH_);

        // 0 for no pictures and for a shape without a maximum: never a division by 0.
        const int32_t groups = pictureCount != 0 ? GroupsFor(pictureCount, MaxFor(shape)) : 0;
        // A single group needs no badge. For the selected shape this also skips the sentences and
        // the time box, which leaves trianglesDrawn false.
        if (groups <= 1)
            continue;
        UseFont(badgeFont_);
        const std::string badge = "x" + std::to_string(groups);
        // Right-aligned, 13 pixels in from the cell's right edge, and cut to whole pixels: with
        // cell = 100, i = 2 and a badge 20 wide, bx = 200 + 100 - 20 - 13 = 267.
        auto bx = static_cast<int32_t>(F(i) * cell + cell - F(TextWidth(badge)) - 13.0f);
        auto by = static_cast<int32_t>(0.75f * cellH_ - F(TextHeight(badge) / 2) - 10.0f);
        SetColor(255, 255, 255);
        SetAlpha(0.85f);
        pen.Oval(F(bx - 5), F(by - 1), F(TextWidth(badge) + 10), F(TextHeight(badge)));
        // A half-transparent grey copy one pixel right and down serves as a shadow, so it must be
        // drawn before the blue text.
        SetColor(75, 75, 75);
        SetAlpha(0.5f);
        pen.Text(badge, F(bx + 1), F(by + 1));
        SetColor(50, 50, 200);
        SetAlpha(1.0f);
        pen.Text(badge, F(bx), F(by));
        if (i != selectedShapeSlot)
            continue;

        SetColor(255, 255, 255);
        SetAlpha(0.05f);
        pen.Image(logoLine_, 0.0f, 140.0f);
        SetColor(50, 50, 200);
        SetAlpha(1.0f);

        // A connector from the badge's bottom centre to the middle of the group count below.
        bx += TextWidth(badge) / 2;
        by += TextHeight(badge);
        UseFont(regularFont_);
        SetLineWidth(3.0f);
        const std::string count = std::to_string(groups);
        const int32_t splitWidth = TextWidth(splitText);
        const int32_t numberMiddle = splitWidth + TextWidth(count) / 2;
        pen.Line(F(bx), F(by), F(bx), F(by + 14));
        pen.Line(F(bx), F(by + 14), F(numberMiddle), F(by + 14));
        pen.Line(F(numberMiddle), F(by + 14), F(numberMiddle), F(by + 28));
        by += 28;

        SetColor(0, 0, 0);
        pen.Text(splitText, 0.0f, F(by));
        SetColor(50, 50, 200);
        UseFont(boldFont_);
        pen.Text(count, F(splitWidth), F(by));
        const int32_t countWidth = TextWidth(count);
        UseFont(regularFont_);
        SetColor(0, 0, 0);
        pen.Text(groupsText, F(splitWidth + countWidth), F(by));

        by += TextHeight(std::string(splitText) + count + " groups") + 5;
        pen.Text(showForText, 0.0f, F(by));
        int32_t tx = TextWidth(showForText);

        // Green while there is an earlier time option to step to, grey at the first one; the plus
        // triangle does the same at the last.
        if (timeOptionIndex > 0)
            SetColor(0, 200, 0);
        else
            SetColor(128, 128, 128);
        minusSpot = {tx, by};
        pen.Image(minusTriangle_, F(tx), F(by));
        // Without the image, 25 pixels stand in for its width, so the time box and plusSpot still
        // land to the right of minusSpot.
        tx += minusTriangle_ != nullptr ? ImageWidth(minusTriangle_) : 25;

        SetColor(0, 0, 0);
        SetLineWidth(1.0f);
        UseFont(boldFont_);
        // Measured from the widest text, not the current one, so the box and the plus triangle
        // stay put when the time changes.
        const int32_t boxWidth = TextWidth(timeBoxText);
        const int32_t boxHeight = TextHeight(timeBoxText);
        // The black rectangle is one pixel larger on each side than the white one drawn over it,
        // which leaves a thin frame.
        pen.Rect(F(tx + 4), F(by - 4), F(boxWidth - 8), F(boxHeight + 8));
        SetColor(255, 255, 255);
        pen.Rect(F(tx + 5), F(by - 3), F(boxWidth - 10), F(boxHeight + 6));

        SetColor(50, 50, 200);
        // An index outside the list shows the first option instead of reading past the end, so
        // timeOptions must hold at least one entry.
        const bool indexInside =
            timeOptionIndex >= 0 && timeOptionIndex < static_cast<int32_t>(timeOptions.size());
        const std::string time =
            TimeOptionText(timeOptions[static_cast<std::size_t>(indexInside ? timeOptionIndex : 0)]);
        pen.Text(time, F(tx + boxWidth / 2 - TextWidth(time) / 2), F(by));

        tx += boxWidth;
        UseFont(regularFont_);
        if (timeOptionIndex < static_cast<int32_t>(timeOptions.size()) - 1)
            SetColor(0, 200, 0);
        else
            SetColor(128, 128, 128);
        plusSpot = {tx, by};
        pen.Image(plusTriangle_, F(tx), F(by));
        trianglesDrawn = true;
    }

    const int32_t g = GroupsFor(pictureCount, MaxFor(selectedShape));
    const float warningY = 0.75f * cellH_ + 10.0f + 5.0f;
    const auto canvasWidth = F(GadgetWidth(shapeCanvas));
    const auto warn = [&](const char* text)
    {
        UseFont(warningFont_);
        SetAlpha(1.0f);
        SetColor(200, 0, 0);
        pen.Text(text, F(static_cast<int32_t>(canvasWidth) / 2 - TextWidth(text) / 2), warningY);
    };
    SetColor(255, 255, 255);
    // Cells are 0.75 * cellW_ apart: with cellW_ = 200 and slot 2, the marker starts at 300 + 90 =
    // 390, inside the cell from 300 to 450.
    const float markerX = F(selectedShapeSlot) * cellW_ * 0.75f + 0.45f * cellW_;
    if (MinFor(selectedShape) <= pictureCount)
    {
        SetAlpha(0.75f);
        pen.ImageRect(marker_, markerX, 0.0f, 0.75f * 50.0f, 0.75f * 50.0f);
        startEnabled = true;
    }
    else
    {
        SetAlpha(0.25f);
        pen.ImageRect(marker_, markerX, 0.0f, 0.75f * 50.0f, 0.75f * 50.0f);
        // Below fewestNeeded the other warning is drawn at the same place, so this test keeps the
        // two texts from overlapping.
        if (pictureCount >= fewestNeeded)
            warn(shapeWarning);
        startEnabled = false;
    }
    // Runs after the shape's own test so that it has the last word: too few pictures for any shape
    // disables the start whatever that test decided.
    if (pictureCount < fewestNeeded)
    {
        warn(anyShapeWarning);
        startEnabled = false;
    }

    SetColor(255, 255, 255);
    if (startEnabled)
    {
        SetAlpha(1.0f);
        pen.Image(startPressed ? startDown_ : startUp_, 576.0f, 140.0f);
        // Full strength only when there are no sentences in its place; with two or more groups the
        // faint copy drawn under them has to do.
        if (g < 2)
            pen.Image(logoLine_, 0.0f, 140.0f);
    }
    else
    {
        SetAlpha(0.1f);
        pen.Image(logoLine_, 0.0f, 140.0f);
    }
    if (pen.drawing)
        Flip(-1);
}

} // namespace lumivane
