// The main window's rules and its event handling over gadgets without a display (records only).
#include "embedded/assets_home.h"
#include "engine/display.h"
#include "engine/engine.h"
#include "engine/globals.h"
#include "engine/set.h"
#include "engine/shapes.h"
#include "home/config.h"
#include "home/window.h"
#include "platform/gui/gui.h"
#include "platform/scene/display.h"
#include "platform/system/app.h"
#include "platform/system/events.h"
#include "platform/system/input.h"
#include "tests/home/home_test_support.h"
#include "tests/home/window_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumivane
{
namespace
{

using hometest::EnvOverride;
using hometest::MakeEvent;
using hometest::WritePng;
using hometest::WriteText;

// Slots are positions in the shape row, 0 to 6, and shape numbers are what the tables are indexed
// by: slot 2 is shape 4. A slot outside the row gives 0, which stands for no shape.
TEST(WindowRules, ShapeNumberOfASlot)
{
    InitHomeTables();
    const int32_t cases[][2] = {{-1, 0}, {0, 1},  {1, 3},  {2, 4}, {3, 7},
                                {4, 8},  {5, 14}, {6, 17}, {7, 0}, {99, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ShapeNumber(c[0]), c[1]) << "slot " << c[0];
}

// Each level doubles the side of a texture and so takes four times the pixels. From level 3 to 4
// the cap drops from 111 to 27 (111 / 4 = 27.75, rounded down), and at level 6, with 64 times the
// pixels, 1 is left. The floor of one keeps a show possible on any budget.
TEST(WindowRules, TextureCapFitsTheBudgetAndNeverFallsBelowOne)
{
    struct Case
    {
        int32_t level;
        int64_t scope;
        int32_t want;
        const char* why;
    };
    const Case cases[] = {
        {3, 134217728, 111, "512-pixel textures in 128 MiB beside a 1920 x 1080 screen"},
        {4, 134217728, 27, "1024-pixel textures"},
        {6, 134217728, 1, "4096-pixel textures: one fits"},
        {7, 134217728, 1, "levels above 6 are used as 6"},
        {3, 1000, 1, "a budget below the screen's own buffers still allows one picture"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(TextureCap(c.scope, 1920, 1080, c.level), c.want);
    }
}

TEST(WindowRules, CapLowersTheOfferedShapesOnly)
{
    // ApplyTextureCap() writes to the global shape tables. This scope keeps them, so the lowered
    // limits do not leak into other tests.
    const hometest::ShapeTablesScope tables;
    InitHomeTables();
    // One call does two things: it lowers the limits in maxPictures and returns the smallest need
    // among the offered shapes. The array is indexed by shape number, not by slot, and 2 is
    // missing from the numbers that ShapeNumber() gives.
    EXPECT_EQ(ApplyTextureCap(30), 4) << "the fewest pictures any offered shape needs (Wall)";
    EXPECT_EQ(maxPictures[1], 30);
    EXPECT_EQ(maxPictures[3], 30);
    EXPECT_EQ(maxPictures[2], 40) << "shape 2 is not offered";
}

// The result is in seconds: 0 sets no time limit and a negative value means automatic. Shape 9 is
// given index 3, which is 600 for shape 1, to show that the shape is looked at before the time
// table.
TEST(WindowRules, SecondsPerGroup)
{
    InitShapeModule();
    InitHomeTables();
    struct Case
    {
        int32_t shape;
        int32_t index;
        int32_t want;
        const char* why;
    };
    const Case cases[] = {
        {9, 3, 0, "a track shape ends with its track"},
        {1, 0, -60, "automatic"},
        {1, 3, 600, "ten minutes"},
        {1, 7, 0, "unlimited"},
        {1, 12, -60, "an index outside the table reads as automatic"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(ShowSeconds(c.shape, c.index), c.want);
    }
}

TEST(WindowRules, TimeTexts)
{
    InitHomeTables();
    const char* want[] = {"Automatic Time", "1 Minute",   "5 Minutes",  "10 Minutes",
                          "20 Minutes",     "30 Minutes", "60 Minutes", "Unlimited Time"};
    // The loop runs over timeOptions, so want needs a text for each option, in the same order; a
    // longer table would read past its end.
    for (std::size_t i = 0; i < timeOptions.size(); ++i)
        EXPECT_EQ(TimeOptionText(timeOptions[i]), want[i]);
}

// Groups are rounded up, as a last group that is not full still has to be shown: 250 pictures at
// 100 each make 3. A limit of 0 gives 0 groups instead of a division.
TEST(WindowRules, GroupsNeverDivideByZero)
{
    EXPECT_EQ(GroupsFor(250, 100), 3);
    EXPECT_EQ(GroupsFor(100, 100), 1);
    EXPECT_EQ(GroupsFor(250, 0), 0);
    EXPECT_EQ(GroupsFor(0, 100), 0);
}

// The count goes in and comes back out. A negative one marks a scan that ran out of time, and its
// sign is removed: -7 becomes 7. With 4 needed, 0 and 3 give two different messages and 4 gives
// none.
TEST(WindowRules, FolderScanMessages)
{
    struct Case
    {
        int32_t count;
        int32_t wantCount;
        const char* folder;
        std::string message;
        const char* why;
    };
    const Case cases[] = {
        {-7, 7, "/p/Summer", "", "a scan cut by the time limit: its count, no message"},
        {0, 0, "/p/Summer.2009",
         "No usable pictures could be found in \"Summer\". Please try another location.",
         "the name stops at its last dot"},
        {3, 3, "/p/Summer",
         "Fewer than the required 4 usable pictures could be found in \"Summer\". Please Try another "
         "location.",
         "fewer than the fewest any shape needs (Try with a capital T)"},
        {4, 4, "/p/Summer", "", "enough for some shape"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        // A copy, because FolderScanMessage() writes the corrected count back into its argument.
        int32_t count = c.count;
        EXPECT_EQ(FolderScanMessage(count, 4, c.folder), c.message);
        EXPECT_EQ(count, c.wantCount);
    }
}

// Kept outside the fixture because the two handlers below are plain functions that cannot reach
// its members. Both variables outlive a test, so the fixture clears them at its start.
std::vector<std::string> notes;
std::string chosenFolder;

void RecordNote(const std::string& text, bool)
{
    notes.push_back(text);
}

// Answers for the folder chooser without opening a dialog. An empty chosenFolder plays the part of
// a cancelled choice.
std::string ChooseFolder(const std::string&, const std::string&)
{
    return chosenFolder;
}

// The window on gadget records, in a folder with "Summer.2009" (5 pictures) and "Empty".
class MainWindow : public hometest::WindowTestBase
{
protected:
    // Leaves the window closed, so that a test can still change the folder or the graphics backend
    // before Open(). The provider, clock and globals have to be in place by then.
    MainWindow()
    {
        SetDisplayProvider(&monitor_);
        SetClockSource(&clock_);
        PrepareWindowGlobals();
        notes.clear();
        chosenFolder.clear();
        SetNotifyHandler(RecordNote);
        SetRequestDirHandler(ChooseFolder);
        for (int i = 0; i < 5; ++i)
            WritePng("Summer.2009/p" + std::to_string(i) + ".png", 48, 32, static_cast<uint32_t>(i + 1));
        WritePng("loose/a.png", 48, 32, 11);
        WritePng("loose/b.png", 48, 32, 12);
        WriteText("loose/notes.txt", std::string(4000, 'n'));
        std::filesystem::create_directory("Empty");
        // Set after PrepareWindowGlobals(), which resets the home globals and would undo it. The
        // path is relative and is found because the temporary folder is the current one.
        pictureFolder = "Summer.2009";
    }
    // The window is closed first, while all it uses is still there. The clock and the monitor are
    // then taken out before these members are destroyed, or the engine would keep pointers to dead
    // objects. The GL backend is chosen again because some tests switch to the null one.
    ~MainWindow() override
    {
        home_.Close();
        SetNotifyHandler(nullptr);
        SetRequestDirHandler(nullptr);
        SetClockSource(nullptr);
        SetDisplayProvider(nullptr);
        ResetTuningGlobals();
        FlushEvents();
        UseGlBackend();
    }

    // Unset, so that settings are looked for under the temporary HOME and not in the folder of
    // whoever runs the tests.
    EnvOverride configDir_{"XDG_CONFIG_HOME", std::nullopt};
    ManualClock clock_{5000};
    HomeWindow home_;
};

TEST_F(MainWindow, GadgetsAreLaidOutAsTheWindowNeedsThem)
{
    home_.Open();
    EXPECT_EQ(ClientWidth(home_.window), 732);
    EXPECT_EQ(ClientHeight(home_.window), 319);
    EXPECT_EQ(GadgetStyle(home_.window), 737);
    EXPECT_EQ(GadgetText(home_.window), AppTitle());
    struct Geometry
    {
        TGadget gadget;
        int32_t x, y, w, h;
        const char* what;
    };
    // Positions are relative to the client area. The canvas reaches its right and bottom edges
    // exactly (30 + 702 = 732, 98 + 221 = 319), so a change to the canvas size has to go with one
    // to the window size.
    const Geometry cases[] = {
        {home_.folderLabel, 30, 30, 544, 35, "folder label"},
        {home_.folderButton, 579, 30, 128, 35, "folder button"},
        {home_.hintLabel, 0, 10, 732, 15, "hint"},
        {home_.separator, 30, 85, 672, 3, "separator"},
        {home_.shapeCanvas, 30, 98, 702, 221, "canvas"},
    };
    for (const Geometry& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(GadgetX(c.gadget), c.x);
        EXPECT_EQ(GadgetY(c.gadget), c.y);
        EXPECT_EQ(GadgetWidth(c.gadget), c.w);
        EXPECT_EQ(GadgetHeight(c.gadget), c.h);
    }
    EXPECT_EQ(GadgetText(home_.folderButton), "Select Folder");
    EXPECT_EQ(GadgetToolTip(home_.folderButton),
              "Select the folder with the pictures you would like to view");
    EXPECT_EQ(GadgetText(home_.hintLabel), "Drag & Drop a folder or files into this window");
    EXPECT_EQ(GadgetFont(home_.folderLabel).family, "Serif");
    EXPECT_EQ(GadgetFont(home_.folderLabel).points, 20.0);
    EXPECT_TRUE(GadgetFont(home_.folderLabel).bold);
    EXPECT_EQ(home_.fewestNeeded, 4);
    EXPECT_EQ(maxPictures[1], 100) << "111 fit the budget: Circle keeps its own 100";
    // Shape 4 could take more than the budget allows and is cut to 111, while a limit already
    // below the cap stays as it is.
    EXPECT_EQ(maxPictures[4], 111);
}

TEST_F(MainWindow, InitialSourceTexts)
{
    struct Case
    {
        const char* folder;
        std::string label;
        std::string tip;
        int32_t count;
    };
    const Case cases[] = {
        {"Summer.2009", "Selected folder is \"Summer.2009\"", "Summer.2009", 5},
        {"Gone", "Could not find \"Gone\"", "Gone could not be found", 0},
        {"", "View pictures from the", "", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.folder);
        // Each case opens a window of its own, after the folder is set, because the first texts
        // and the first scan come from Open(). The fixture's home_ stays unopened here, so Close()
        // in the destructor has to cope with that.
        HomeWindow home;
        pictureFolder = c.folder;
        home.Open();
        EXPECT_EQ(GadgetText(home.folderLabel), c.label);
        EXPECT_EQ(GadgetToolTip(home.folderLabel), c.tip);
        EXPECT_EQ(home.pictureCount, c.count);
        home.Close();
    }
    EXPECT_TRUE(notes.empty()) << "the first scan shows no message";
}

TEST_F(MainWindow, DroppedFilesAreCountedOnceAndAFolderDropClearsThem)
{
    home_.Open();
    const std::string a = folder_.Path("loose/a.png");
    home_.HandleDrop(a);
    // The same path a second time must not raise the count.
    home_.HandleDrop(a);
    EXPECT_EQ(GadgetText(home_.folderLabel), "1 Drag & Drop files");
    EXPECT_EQ(GadgetToolTip(home_.folderLabel), "");
    EXPECT_EQ(GadgetText(home_.folderButton), "Clear Pictures");
    EXPECT_EQ(home_.pictureCount, 1);
    home_.HandleDrop(folder_.Path("loose/b.png"));
    EXPECT_EQ(home_.pictureCount, 2);
    EXPECT_EQ(pictureFolder, "Summer.2009") << "dropped files leave the folder as it is";

    home_.HandleDrop(folder_.Path("loose/notes.txt"));
    home_.HandleDrop("");
    EXPECT_EQ(home_.pictureCount, 2) << "a text file and an empty path change nothing";
    EXPECT_TRUE(notes.empty());

    // A dropped folder replaces the dropped files and becomes the picture folder with its full
    // path, while the label shows just the last part of it.
    home_.HandleDrop(folder_.Path("Summer.2009"));
    EXPECT_TRUE(home_.droppedFiles.empty());
    EXPECT_EQ(GadgetText(home_.folderButton), "Select Folder");
    EXPECT_EQ(pictureFolder, folder_.Path("Summer.2009"));
    EXPECT_EQ(GadgetText(home_.folderLabel), "Selected folder is \"Summer.2009\"");
    EXPECT_EQ(home_.pictureCount, 5);
    EXPECT_TRUE(notes.empty()) << "5 pictures are enough for Wall (4)";

    // Unlike the scan in Open(), one that follows a drop reports a folder without usable pictures.
    home_.HandleDrop(folder_.Path("Empty"));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], "No usable pictures could be found in \"Empty\". Please try another location.");
    EXPECT_EQ(pictureFolder, folder_.Path("Empty")) << "the folder stays selected after the message";
}

TEST_F(MainWindow, ClearPicturesGoesBackToTheFolder)
{
    home_.Open();
    home_.HandleDrop(folder_.Path("loose/a.png"));
    // While dropped files are held, the button clears them instead of opening the chooser. The
    // folder they had covered is then scanned again, which brings the count back from 1 to 5.
    home_.HandleFolderButton();
    EXPECT_TRUE(home_.droppedFiles.empty());
    EXPECT_EQ(GadgetText(home_.folderButton), "Select Folder");
    EXPECT_EQ(GadgetText(home_.folderLabel), "Selected folder is \"Summer.2009\"");
    EXPECT_EQ(home_.pictureCount, 5);
}

TEST_F(MainWindow, FolderChooserAndMenuHotKeyPickAFolder)
{
    home_.Open();
    // One picture against the 4 that Wall needs, so the folder is taken but the message about too
    // few follows.
    WritePng("Few/a.png", 48, 32, 21);
    chosenFolder = folder_.Path("Few");
    home_.HandleFolderButton();
    EXPECT_EQ(pictureFolder, chosenFolder);
    EXPECT_EQ(GadgetText(home_.folderLabel), "Selected folder is \"Few\"");
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(
        notes[0],
        "Fewer than the required 4 usable pictures could be found in \"Few\". Please Try another location.");

    chosenFolder = folder_.Path("Summer.2009");
    // The menu action leads to the same chooser as the button, yet labels the folder with "View
    // pictures in" rather than "Selected folder is".
    home_.HandleEvent(MakeEvent(eventMenuAction, nullptr, 150));
    EXPECT_EQ(GadgetText(home_.folderLabel), "View pictures in \"Summer.2009\"");
    EXPECT_EQ(home_.pictureCount, 5);

    chosenFolder = "";
    home_.HandleFolderButton();
    chosenFolder = folder_.Path("loose/a.png");
    home_.HandleEvent(MakeEvent(eventMenuAction, nullptr, 150));
    EXPECT_EQ(pictureFolder, folder_.Path("Summer.2009")) << "a cancelled chooser or a file changes nothing";
}

TEST_F(MainWindow, WindowEventsThatEndTheLoop)
{
    home_.Open();
    // The result of HandleEvent() says whether the event loop goes on: true for a tick, false for
    // closing the window or ending the program.
    EXPECT_TRUE(home_.HandleEvent(MakeEvent(eventTimerTick)));
    EXPECT_FALSE(home_.HandleEvent(MakeEvent(eventWindowClose, home_.window.get())));
    EXPECT_FALSE(home_.HandleEvent(MakeEvent(eventAppTerminate)));
}

TEST_F(MainWindow, PulseRunsFromOneDownToMinusOneAndWraps)
{
    home_.Open();
    int wraps = 0;
    float last = home_.pulse;
    for (int tick = 0; tick < 200; ++tick)
    {
        home_.HandleEvent(MakeEvent(eventTimerTick));
        EXPECT_GE(home_.pulse, -1.0f);
        EXPECT_LE(home_.pulse, 1.0f);
        // The pulse falls on each tick, so a rise can only be the wrap. Landing on 0.975 means it
        // had reached -1.025, one step of 0.025 below the end. A span of 2 at that step takes 80
        // ticks, so 200 ticks hold two wraps. The tolerance covers the rounding that adds up over
        // the steps.
        if (home_.pulse > last)
        {
            ++wraps;
            EXPECT_NEAR(home_.pulse, 0.975f, 1e-3f) << "below -1 it goes up by 2";
        }
        last = home_.pulse;
    }
    EXPECT_EQ(wraps, 2) << "a cycle of about 80 ticks";
}

TEST_F(MainWindow, ShapeRowSelectsBySlotEvenWithTooFewPictures)
{
    home_.Open();
    struct Case
    {
        int32_t x;
        int32_t y;
        int32_t wantSlot;
        const char* why;
    };
    // The cases build on each other: the last three expect slot 6 because the second case chose it
    // and their clicks must leave it alone. The slot is x / 96 rounded down, so 200 gives 2 and
    // 671 gives 6, and the row ends at 7 * 96 = 672. Rows 10 and 106 are both outside.
    const Case cases[] = {
        {200, 50, 2, "slot 2 (Randomized Flats, needing 40) is selected all the same"},
        {671, 50, 6, "the last cell"},
        {690, 50, 6, "right of the seventh cell: nothing"},
        {100, 10, 6, "the row's top edge is outside it"},
        {100, 106, 6, "the row's bottom edge is outside it"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        home_.HandleClick(c.x, c.y);
        EXPECT_EQ(selectedShapeSlot, c.wantSlot);
    }
}

TEST_F(MainWindow, StartNeedsAPictureSourceAndAShape)
{
    home_.Open();
    // Set by hand, since painting normally decides it and nothing is painted here. The point 600,
    // 160 lies on the start button, and a start takes a press and a release there.
    home_.startEnabled = true;
    pictureFolder = "";
    home_.HandleEvent(MakeEvent(eventMouseDown, home_.shapeCanvas.get(), 1, 0, 600, 160));
    home_.HandleEvent(MakeEvent(eventMouseUp, home_.shapeCanvas.get(), 1, 0, 600, 160));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], "Need a picture path and a display shape to start");
    pictureFolder = "Summer.2009";
    selectedShapeSlot = 9;
    home_.HandleEvent(MakeEvent(eventMouseDown, home_.shapeCanvas.get(), 1, 0, 600, 160));
    home_.HandleEvent(MakeEvent(eventMouseUp, home_.shapeCanvas.get(), 1, 0, 600, 160));
    EXPECT_EQ(notes.size(), 2u) << "a slot without a shape";
}

TEST_F(MainWindow, PressMovedOffTheStartButtonStartsNothing)
{
    home_.Open();
    home_.startEnabled = true;
    // With no folder a start would be refused with a message, so an empty notes list at the end
    // proves that no start was tried.
    pictureFolder = "";
    const void* canvas = home_.shapeCanvas.get();
    home_.HandleEvent(MakeEvent(eventMouseDown, canvas, 1, 0, 600, 160));
    EXPECT_TRUE(home_.startPressed);
    home_.HandleEvent(MakeEvent(eventMouseMove, canvas, 0, 0, 500, 160));
    EXPECT_FALSE(home_.startPressed);
    home_.HandleEvent(MakeEvent(eventMouseMove, canvas, 0, 0, 600, 160));
    EXPECT_FALSE(home_.startPressed) << "moving back in does not press it again";
    home_.HandleEvent(MakeEvent(eventMouseUp, canvas, 1, 0, 600, 160));
    EXPECT_TRUE(notes.empty()) << "no start, so not even the refusal";
}

TEST_F(MainWindow, ShowWithNoUsablePicturesComesBackToTheWindow)
{
    // Chosen before the window opens, so that StartShow() can run its course without a real
    // display.
    UseNullBackend(1920, 1080);
    home_.Open();
    // Counted, then gone before the start: no set can be made.
    home_.pictureCount = 5;
    // StartShow() is called directly, so the state that painting and a mouse press would have left
    // is set by hand.
    home_.startEnabled = true;
    pictureFolder = "Empty";
    home_.startPressed = true;
    home_.StartShow();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], "No usable pictures could be found in \"Empty\". Please try another location.");
    // After a failed start the window has to be usable again: visible, with the mouse pointer and
    // the pulse timer back, the graphics closed and no half-made set left in the global list.
    EXPECT_FALSE(GadgetHidden(home_.window));
    EXPECT_FALSE(MousePointerHidden());
    EXPECT_NE(home_.pulseTimer, nullptr);
    EXPECT_FALSE(GraphicsOpen());
    EXPECT_TRUE(allSets.empty());
}

TEST_F(MainWindow, EscapeBeforeTheSetsAreMadeCancelsTheStartQuietly)
{
    UseNullBackend(1920, 1080);
    home_.Open();
    // Already waiting when StartShow() begins. The folder holds 5 usable pictures, so the key is
    // the one reason for the show not to start, and the window has to come back as it does after a
    // failed start.
    InjectKeyDown(keyEscape, 0); // pressed while the pictures were being collected
    home_.StartShow();
    EXPECT_TRUE(notes.empty()) << "the user cancelled: no message about missing pictures";
    EXPECT_FALSE(GadgetHidden(home_.window));
    EXPECT_FALSE(GraphicsOpen());
    EXPECT_NE(home_.pulseTimer, nullptr);
}

} // namespace
} // namespace lumivane
