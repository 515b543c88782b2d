// A virtual X server of a chosen screen size for one test process, for tests whose result depends on
// the screen (a dialog that must fit a 1280 x 720 screen), whatever display the suite runs under.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

extern char** environ;

namespace lumivane::guitest
{

// Starts Xvfb with one screen of `screen` ("1280x720x24") on a free display and points DISPLAY at
// it; waits (bounded) until it accepts connections. The server ends by itself once its last client
// has gone (-terminate), so the first client must be the one kept for the process's life (InitGui
// right after this). False, with the reason in `error`, when no server could be started.
inline bool StartOwnXServer(const char* screen, std::string& error, pid_t* serverPid = nullptr)
{
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0)
    {
        error = "no pipe";
        return false;
    }
    // The server writes its display number to descriptor 3 when it is ready.
    constexpr int readyFd = 3;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ready[1], readyFd);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string fd = std::to_string(readyFd);
    char* argv[] = {const_cast<char*>("Xvfb"),
                    const_cast<char*>("-displayfd"),
                    fd.data(),
                    const_cast<char*>("-screen"),
                    const_cast<char*>("0"),
                    const_cast<char*>(screen),
                    const_cast<char*>("-nolisten"),
                    const_cast<char*>("tcp"),
                    const_cast<char*>("-terminate"),
                    nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ready[1]);
    if (spawned != 0)
    {
        close(ready[0]);
        error = "Xvfb could not be started";
        return false;
    }
    std::string number;
    constexpr int boundMs = 30000;
    pollfd wait{ready[0], POLLIN, 0};
    while (number.find('\n') == std::string::npos)
    {
        if (poll(&wait, 1, boundMs) <= 0)
            break;
        char buffer[16];
        const ssize_t got = read(ready[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        number.append(buffer, static_cast<std::size_t>(got));
    }
    close(ready[0]);
    if (number.find('\n') == std::string::npos)
    {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        error = "Xvfb did not become ready within " + std::to_string(boundMs / 1000) + " s";
        return false;
    }
    number.erase(number.find('\n'));
    setenv("DISPLAY", (":" + number).c_str(), 1);
    if (serverPid != nullptr)
        *serverPid = pid;
    return true;
}

} // namespace lumivane::guitest
