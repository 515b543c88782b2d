/*
 * Checks how the program ends: callbacks run in the order they were added, then the exit handler
 * gets the status. Most tests install a handler that records and returns, so EndProgram comes back
 * to the test and the shared string can be compared as a trace. Callbacks and handler outlast a
 * test, so these tests remove what they added.
 */
#include "platform/system/process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace lumivane
{
namespace
{

std::string order;
int exitStatus = -1;

void First()
{
    order += "first,";
}

void Second()
{
    order += "second,";
}

void AgainFromInside()
{
    order += "again,";
    EndProgram(9); // an exit path that ends the program again must not loop
}

void RecordExit(int status)
{
    exitStatus = status;
    order += "exit" + std::to_string(status) + ",";
}

TEST(EndProgram, RunsTheCallbacksInOrderThenExits)
{
    order.clear();
    SetExitHandler(RecordExit);
    AddBeforeExit(First);
    AddBeforeExit(Second);
    AddBeforeExit(First); // twice has no effect
    EndProgram(1);
    EXPECT_EQ(order, "first,second,exit1,");
    RemoveBeforeExit(First);
    order.clear();
    EndProgram();
    EXPECT_EQ(order, "second,exit0,");
    RemoveBeforeExit(Second);
    SetExitHandler(nullptr);
}

TEST(EndProgram, ACallbackThatExitsAgainDoesNotLoop)
{
    order.clear();
    SetExitHandler(RecordExit);
    AddBeforeExit(AgainFromInside);
    AddBeforeExit(Second);
    EndProgram(2);
    // The nested EndProgram(9) goes straight to the handler without running Second. As the
    // recorder returns, the outer call carries on with Second and its own status 2.
    EXPECT_EQ(order, "again,exit9,second,exit2,");
    RemoveBeforeExit(AgainFromInside);
    RemoveBeforeExit(Second);
    SetExitHandler(nullptr);
}

void RecordLost()
{
    order += "lost,";
}

void RecordWhetherLost()
{
    order += DisplayLost() ? "sees-lost," : "sees-live,";
}

TEST(EndProgram, ALostDisplayWritesItsLineFirstAndEndsWithFailure)
{
    order.clear();
    SetExitHandler(RecordExit);
    SetLostDisplayCallback(RecordLost);
    AddBeforeExit(RecordWhetherLost);
    EndProgramForLostDisplay();
    EXPECT_EQ(order, "lost,sees-lost,exit1,");
    // An ordinary end afterwards (only tests get one) writes no lost-display line.
    order.clear();
    EndProgram(0);
    EXPECT_EQ(order, "sees-live,exit0,");
    RemoveBeforeExit(RecordWhetherLost);
    SetLostDisplayCallback(nullptr);
    SetExitHandler(nullptr);
}

TEST(EndProgramDeathTest, EndsAtOnceWithTheStatus)
{
    // The threadsafe style runs the test binary afresh for the child, so the real exit ends only
    // that process. The callback uses write, whose bytes wait in no stdio buffer.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            AddBeforeExit([] { write(2, "flushed\n", 8); });
            EndProgram(3);
        },
        ::testing::ExitedWithCode(3), "flushed");
}

} // namespace
} // namespace lumivane
