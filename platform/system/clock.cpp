#include "platform/system/clock.h"

#include <locale.h>
#include <time.h>

#include <cerrno>
#include <clocale>

namespace lumivane
{

namespace
{
ClockSource* clockSource = nullptr;

std::uint32_t MonotonicMillisecs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Wraps on purpose: callers only take differences.
    const auto ms =
        static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(ms);
}

// The "C" locale, made once; strftime_l with it ignores whatever setlocale the GUI toolkit did.
locale_t CLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t{});
    return locale;
}
} // namespace

void SetClockSource(ClockSource* clock)
{
    clockSource = clock;
}

std::int32_t GetMillisecs()
{
    const std::uint32_t ms = clockSource != nullptr ? clockSource->Millisecs() : MonotonicMillisecs();
    return static_cast<std::int32_t>(ms);
}

std::int32_t MillisecsSince(std::int32_t earlier)
{
    return MillisecsBetween(earlier, GetMillisecs());
}

void Delay(std::int32_t ms)
{
    if (ms <= 0)
        return;
    timespec wait{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR)
    {
    }
}

std::string FormatLocalTime(std::string_view pattern, std::time_t when)
{
    std::tm local{};
    if (localtime_r(&when, &local) == nullptr)
        return {};
    const std::string format(pattern);
    char buffer[256];
    const std::size_t length = strftime_l(buffer, sizeof buffer, format.c_str(), &local, CLocale());
    // strftime gives 0 (and undefined contents) when the text does not fit.
    return std::string(buffer, length);
}

} // namespace lumivane
