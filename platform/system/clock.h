#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace lumivane
{

// Where the millisecond count comes from. The default reads CLOCK_MONOTONIC, whose origin is the
// machine's boot, so two runs started a second apart get different readings (and random seeds).
class ClockSource
{
public:
    virtual ~ClockSource() = default;
    // Milliseconds on a 32-bit counter that wraps; only differences between readings mean anything.
    virtual std::uint32_t Millisecs() = 0;
};

// A clock for tests: reads `now`, which the test sets or advances; never moves by itself.
class ManualClock : public ClockSource
{
public:
    explicit ManualClock(std::uint32_t start = 0) : now(start) {}
    std::uint32_t Millisecs() override { return now; }
    void Advance(std::uint32_t ms) { now += ms; }
    std::uint32_t now;
};

// Installs `clock` (not owned; it must outlive its use) as the source of GetMillisecs; nullptr
// restores the monotonic clock.
void SetClockSource(ClockSource* clock);

// The millisecond clock as an Int: the 32-bit count reinterpreted as int32_t (it goes negative after
// 2^31 ms and wraps at 2^32). Subtract readings with MillisecsSince/MillisecsBetween, never with `-`
// on int32_t, which overflows.
std::int32_t GetMillisecs();

// later - earlier as a signed 32-bit count, formed on uint32_t so a wrap of the clock costs nothing.
constexpr std::int32_t MillisecsBetween(std::int32_t earlier, std::int32_t later)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(later) - static_cast<std::uint32_t>(earlier));
}

// GetMillisecs() - earlier, wrap-safe.
std::int32_t MillisecsSince(std::int32_t earlier);

// Sleeps for `ms` real milliseconds (the injected clock is not consulted or advanced). ms <= 0 returns.
void Delay(std::int32_t ms);

// Local calendar time `when` formatted with the strftime `pattern` in the "C" locale, whatever locale
// the process runs under (English month names, no localised digits). A result longer than 255 bytes,
// or a failure, gives "".
std::string FormatLocalTime(std::string_view pattern, std::time_t when);

} // namespace lumivane
