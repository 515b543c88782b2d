#pragma once
// The user-folder and volume service: the per-user folders the home edition needs (the application
// data folder for its configuration file, the pictures folder as the default picture folder) and
// volume queries (free and total space, file system, label).
//
// On Linux the folders follow the XDG rules: application data is $XDG_CONFIG_HOME, else
// $HOME/.config; desktop, documents, pictures, music and videos come from user-dirs.dirs in that
// folder (only a "$HOME/" at the start of a value is expanded: nothing is run and nothing else is
// expanded), else from $HOME/Desktop ... when such a folder exists. $HOME falls back to the passwd
// entry. The environment is read afresh at every call. Results have no trailing "/"; a folder that
// cannot be found gives "".

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumivane
{

// Kinds of GetCustomDir.
constexpr int32_t customDirPictures = 2;
constexpr int32_t customDirMusic = 3;
constexpr int32_t customDirVideos = 4;

// The disk space of one path, in bytes.
class TVolSpace
{
public:
    std::string vol;
    int64_t fbc = 0; // free bytes the calling user may use
    int64_t tb = 0;  // total bytes
    int64_t fb = 0;  // free bytes
    // A record for path, filled at once (zeros when the path cannot be asked).
    static std::shared_ptr<TVolSpace> GetDiskSpace(const std::string& path);
    // Asks again; non-zero on success.
    int refresh();
};

// The service interface and the record of one volume.
class TVolume
{
public:
    virtual ~TVolume() = default;

    int32_t available = 0;    // 1 when the last query of this volume succeeded
    std::string volumeName;   // label, or ""
    std::string volumeDevice; // the path this record describes
    std::string volumeType;   // file system name ("ext4")
    int64_t volumeSize = 0;
    int64_t volumeFree = 0;

    // Queries the sizes again (a record made by GetVolumeInfo); always 0.
    virtual int Refresh() = 0;
    // Every mounted volume backed by a device, sorted by mount path.
    virtual std::vector<std::shared_ptr<TVolume>> ListVolumes() = 0;
    virtual int64_t GetVolumeFreeSpace(const std::string& path) = 0;
    virtual int64_t GetVolumeSize(const std::string& path) = 0;
    // A record for the volume holding path; available 0 and empty fields when it cannot be asked.
    virtual std::shared_ptr<TVolume> GetVolumeInfo(const std::string& path) = 0;
    virtual std::string GetUserHomeDir() = 0;
    virtual std::string GetUserDesktopDir() = 0;
    virtual std::string GetUserAppDir() = 0;
    virtual std::string GetUserDocumentsDir() = 0;
    // customDirPictures, customDirMusic, customDirVideos; "" for any other kind.
    virtual std::string GetCustomDir(int32_t kind) = 0;
};

// The Linux implementation (XDG folders, statvfs, /proc/self/mountinfo).
class TXdgVolume : public TVolume
{
public:
    std::shared_ptr<TVolSpace> vs; // the space record of this volume; null until GetVolumeInfo fills it

    static std::shared_ptr<TXdgVolume> Create();

    int Refresh() override;
    std::vector<std::shared_ptr<TVolume>> ListVolumes() override;
    int64_t GetVolumeFreeSpace(const std::string& path) override;
    int64_t GetVolumeSize(const std::string& path) override;
    std::shared_ptr<TVolume> GetVolumeInfo(const std::string& path) override;
    std::string GetUserHomeDir() override;
    std::string GetUserDesktopDir() override;
    std::string GetUserAppDir() override;
    std::string GetUserDocumentsDir() override;
    std::string GetCustomDir(int32_t kind) override;
};

// Constructing one sets up the service: volumeDriver = TXdgVolume::Create().
class TXdgVolumeDriver
{
public:
    TXdgVolumeDriver();
};

// The service the free functions below forward to (made by the first call when not set up yet).
extern std::shared_ptr<TVolume> volumeDriver;

// Sets up the service once (the program's start-up).
void InitVolumeModule();

std::vector<std::shared_ptr<TVolume>> ListVolumes();
int64_t GetVolumeFreeSpace(const std::string& path);
int64_t GetVolumeSize(const std::string& path);
std::shared_ptr<TVolume> GetVolumeInfo(const std::string& path);
std::string GetUserHomeDir();
std::string GetUserDesktopDir();
std::string GetUserAppDir();
std::string GetUserDocumentsDir();
std::string GetCustomDir(int32_t kind);

} // namespace lumivane
