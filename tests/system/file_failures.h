#pragma once

// Real file failures for tests that run as root, who reads and writes whatever the modes say: an
// unprivileged effective user for a scope, so that modes hold as they do for a kiosk run by a normal
// account, and a file-size limit, past which a write fails as one on a full disk does.

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

namespace lumivane::testing
{

// The user and group "nobody" on Debian.
constexpr uid_t unprivilegedUser = 65534;
constexpr gid_t unprivilegedGroup = 65534;

// For its lifetime the process acts as an unprivileged user when it runs as root (the effective ids
// only, so they come back); without root nothing changes, the modes holding already. Active() tells
// whether the modes hold now.
class AsUnprivilegedUser
{
public:
    AsUnprivilegedUser()
    {
        if (::geteuid() != 0)
        {
            active_ = true;
            return;
        }
        // The group first: once the user is not root it can no longer change its group.
        if (::setegid(unprivilegedGroup) != 0)
            return;
        if (::seteuid(unprivilegedUser) != 0)
        {
            (void)::setegid(0);
            return;
        }
        dropped_ = true;
        active_ = true;
    }
    ~AsUnprivilegedUser()
    {
        if (dropped_)
        {
            (void)::seteuid(0);
            (void)::setegid(0);
        }
    }
    AsUnprivilegedUser(const AsUnprivilegedUser&) = delete;
    AsUnprivilegedUser& operator=(const AsUnprivilegedUser&) = delete;

    [[nodiscard]] bool Active() const { return active_; }

private:
    bool dropped_ = false;
    bool active_ = false;
};

// For its lifetime no file this process writes grows past `bytes`: a write beyond fails with EFBIG
// ("File too large") instead of raising SIGXFSZ, which is ignored meanwhile. Every file counts, so
// `bytes` must leave room for the test's own (captured output included).
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        previousSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        if (::getrlimit(RLIMIT_FSIZE, &saved_) != 0)
            return;
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        active_ = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        if (active_)
            (void)::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousSignal_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    [[nodiscard]] bool Active() const { return active_; }

private:
    rlimit saved_{};
    void (*previousSignal_)(int) = SIG_DFL;
    bool active_ = false;
};

} // namespace lumivane::testing
