#pragma once

// Switches the process to a German locale (decimal comma, German month names) for tests that check
// formatting stays locale-independent, as it must once the GUI toolkit calls setlocale. The locale
// is compiled into a temporary folder with localedef when the system has none installed.

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace lumivane::testing
{

class GermanLocale
{
public:
    GermanLocale()
    {
        const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "de_DE"};
        for (const char* name : names)
        {
            if (std::setlocale(LC_ALL, name) != nullptr)
            {
                active_ = true;
                return;
            }
        }
        const std::filesystem::path folder = std::filesystem::temp_directory_path() / "lumivane-test-locales";
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        const std::string command =
            "localedef -i de_DE -f UTF-8 '" + (folder / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0 && !std::filesystem::exists(folder / "de_DE.UTF-8"))
            return;
        setenv("LOCPATH", folder.c_str(), 1);
        active_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    }
    ~GermanLocale()
    {
        std::setlocale(LC_ALL, "C");
        unsetenv("LOCPATH");
    }
    GermanLocale(const GermanLocale&) = delete;
    GermanLocale& operator=(const GermanLocale&) = delete;

    [[nodiscard]] bool Active() const { return active_; }

private:
    bool active_ = false;
};

} // namespace lumivane::testing
