// Gadgets without a display: the records behind them, the key translation and dropped URIs.
#include "platform/gui/detail/gadget.h"
#include "platform/gui/detail/gdk_keys.h"
#include "platform/gui/gui.h"
#include "platform/system/events.h"
#include "platform/system/input.h"
#include "tests/gui/gui_test_support.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumivane
{
namespace
{

using guitest::TakeEvents;

TEST(GadgetRecords, KeepTextsAndGeometryAsGiven)
{
    ASSERT_FALSE(GuiAvailable()) << "these tests run without a display";
    const TGadget window = CreateWindow("Title", 10, 20, 300, 200, nullptr, windowTitleBar | windowHidden);
    // The space ends the hex escape; a b directly after \xff would be read as one more hex digit.
    const TGadget label = CreateLabel("a\xff b", 5, 6, 70, 8, window, labelCenter | labelSunkenFrame);
    const TGadget button = CreateButton("Go", 1, 2, 3, 4, window, buttonOk);
    EXPECT_EQ(GadgetText(window), "Title");
    EXPECT_EQ(ClientWidth(window), 300);
    EXPECT_EQ(ClientHeight(window), 200);
    EXPECT_EQ(GadgetText(label), "a\xff b") << "bytes that are no UTF-8 are kept as given";
    SetGadgetText(button, "Stop");
    SetGadgetToolTip(button, "tip");
    EXPECT_EQ(GadgetText(button), "Stop");
    EXPECT_EQ(GadgetToolTip(button), "tip");
    EXPECT_EQ(GadgetX(label), 5);
    EXPECT_EQ(GadgetY(label), 6);
    EXPECT_EQ(GadgetWidth(label), 70);
    EXPECT_EQ(GadgetHeight(label), 8);
    EXPECT_EQ(GadgetStyle(label), labelCenter | labelSunkenFrame);

    EXPECT_TRUE(GadgetHidden(window));
    // The label was never hidden itself, so the answer must take its window into account. Showing
    // the window alone is enough to change it.
    EXPECT_TRUE(GadgetHidden(label)) << "hidden with its window";
    ShowGadget(window);
    EXPECT_FALSE(GadgetHidden(label));
    FreeGadget(window);
}

// A TGadget may outlive the gadget it names. After FreeGadget the getters answer with an empty
// text or 0 and the other calls do nothing, and since the loop frees each gadget again, a second
// FreeGadget must be harmless too.
TEST(GadgetRecords, FreedGadgetsAreDeadWithEverythingInThem)
{
    const TGadget window = CreateWindow("W", 0, 0, 100, 100, nullptr, 0);
    const TGadget canvas = CreateCanvas(0, 0, 50, 50, window);
    const TGadget menu = CreateMenu("&File", 0, WindowMenu(window));
    FreeGadget(window);
    for (const TGadget& gadget : {window, canvas, menu})
    {
        EXPECT_FALSE(GadgetAlive(gadget));
        EXPECT_EQ(GadgetText(gadget), "");
        EXPECT_EQ(GadgetWidth(gadget), 0);
        SetGadgetText(gadget, "ignored"); // harmless
        RedrawGadget(gadget);
        FreeGadget(gadget);
    }
    // A living canvas queues its paint event as soon as RedrawGadget is called, so an empty queue
    // shows that the dead one was ignored.
    EXPECT_EQ(QueuedEventCount(), 0u) << "a dead canvas is not painted";
    EXPECT_EQ(WindowMenu(window), nullptr);
    EXPECT_EQ(WindowMenu(nullptr), nullptr);
}

TEST(GadgetRecords, RedrawingACanvasQueuesItsPaintAtOnce)
{
    // The event queue is shared with the other tests, and the exact count below would include
    // anything they left behind.
    FlushEvents();
    const TGadget window = CreateWindow("W", 0, 0, 100, 100, nullptr, windowHidden);
    const TGadget canvas = CreateCanvas(0, 0, 50, 50, window);
    RedrawGadget(canvas);
    const std::vector<Event> events = TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, eventGadgetPaint);
    EXPECT_EQ(events[0].source, canvas.get());
    FreeGadget(window);
}

TEST(GadgetRecords, GuiFontsByKind)
{
    const TGuiFont serif = GuiLibraryFont(guiFontSerif, 20, guiFontBold);
    EXPECT_EQ(serif.family, "Serif");
    EXPECT_EQ(serif.points, 20.0);
    EXPECT_TRUE(serif.bold);
    EXPECT_FALSE(serif.italic);
    EXPECT_EQ(GuiLibraryFont(guiFontMonospaced, 9, guiFontItalic).family, "Monospace");
    EXPECT_TRUE(GuiLibraryFont(guiFontSansSerif, 9, guiFontItalic).italic);
    // The size of -3 is replaced by 10 points. The style argument is left out here and takes its
    // default.
    EXPECT_EQ(GuiLibraryFont(guiFontSerif, -3).points, 10.0) << "a size that is no size";
}

TEST(GdkKeys, TranslateToVirtualKeysAndBack)
{
    struct Case
    {
        uint32_t keyval;
        // 0 means that the GDK key has no virtual key, as for eacute.
        int key;
    };
    const Case cases[] = {
        {GDK_KEY_a, 65},        {GDK_KEY_Q, 81},      {GDK_KEY_0, 48},      {GDK_KEY_9, 57},
        {GDK_KEY_Escape, 27},   {GDK_KEY_space, 32},  {GDK_KEY_Left, 37},   {GDK_KEY_Up, 38},
        {GDK_KEY_Right, 39},    {GDK_KEY_Down, 40},   {GDK_KEY_F4, 115},    {GDK_KEY_Shift_L, 160},
        {GDK_KEY_Shift_R, 161}, {GDK_KEY_grave, 192}, {GDK_KEY_Return, 13}, {GDK_KEY_eacute, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(detail::VirtualKeyFromGdk(c.keyval), c.key) << c.keyval;
        // Both cases of a letter share one virtual key and the way back gives the lower-case one,
        // as 79 gives o below, so Q would come back as q. A key of 0 names no key and cannot be
        // translated back.
        if (c.key != 0 && c.keyval != GDK_KEY_Q)
        {
            EXPECT_EQ(detail::GdkKeyFromVirtual(c.key), c.keyval);
        }
    }
    EXPECT_EQ(detail::GdkKeyFromVirtual(79), static_cast<uint32_t>(GDK_KEY_o));
    EXPECT_EQ(detail::ModsFromGdk(GDK_SHIFT_MASK | GDK_CONTROL_MASK), modShift | modCtrl);
    EXPECT_EQ(detail::ModsFromGdk(GDK_MOD1_MASK), modAlt);
    // Super is recognized here by its Mod4 bit, but the opposite direction produces
    // GDK_SUPER_MASK, so the two masks are not mirror images.
    EXPECT_EQ(detail::ModsFromGdk(GDK_MOD4_MASK), modSuper);
    EXPECT_EQ(detail::GdkModsFromModifiers(modSuper | modCtrl),
              static_cast<uint32_t>(GDK_SUPER_MASK | GDK_CONTROL_MASK));
}

TEST(DroppedUris, LocalFilesBecomeOneAcceptEventEach)
{
    FlushEvents();
    const TGadget window = CreateWindow("W", 0, 0, 100, 100, nullptr, windowAcceptFiles | windowHidden);
    // The list ends at the null pointer. Percent escapes are decoded to bytes, so %20 becomes a
    // space and %E5%86%99 the three UTF-8 bytes of one character, and a file URI may have an empty
    // host or localhost.
    const char* uris[] = {
        "file:///home/ann/Summer%202009/a.png",
        "file://localhost/tmp/b.png",
        "file:///tmp/%E5%86%99.jpg",
        "http://example.com/c.png",
        "file://otherhost/tmp/d.png",
        "not a uri",
        nullptr,
    };
    detail::DeliverDroppedUris(*window, uris);
    const std::vector<Event> events = TakeEvents();
    ASSERT_EQ(events.size(), 3u) << "web addresses, other machines' files and junk are skipped";
    EXPECT_EQ(events[0].extra, "/home/ann/Summer 2009/a.png");
    EXPECT_EQ(events[1].extra, "/tmp/b.png");
    EXPECT_EQ(events[2].extra, "/tmp/\xe5\x86\x99.jpg");
    for (const Event& event : events)
    {
        EXPECT_EQ(event.id, eventWindowAccept);
        EXPECT_EQ(event.source, window.get());
    }
    FreeGadget(window);
}

// Kept at namespace scope because the handler lambda that writes to it captures nothing.
std::string noted;

TEST(Dialogs, SeamsReplaceTheDialogs)
{
    SetNotifyHandler([](const std::string& text, bool) { noted = text; });
    Notify("hello");
    EXPECT_EQ(noted, "hello");
    SetNotifyHandler(nullptr);
    // Returning the start folder makes visible what RequestDir passes to the handler: an existing
    // folder arrives as given, a missing one is replaced before the call.
    SetRequestDirHandler([](const std::string&, const std::string& start) { return start; });
    EXPECT_EQ(RequestDir("t", "/"), "/");
    EXPECT_FALSE(RequestDir("t", "relative-folder-that-is-missing").empty())
        << "a missing start: the current one";
    // Handlers are global, so each is taken out again before the test ends. The last check also
    // shows that RequestDir then stops using the lambda, which would have returned "/".
    SetRequestDirHandler(nullptr);
    EXPECT_EQ(RequestDir("t", "/"), "") << "without a display nothing is chosen";
}

} // namespace
} // namespace lumivane
