/*
 * Puts the test program in a mount namespace of its own and mounts size-limited tmpfs folders
 * there. Fill then uses one up so a test meets a full disk.
 */
#include "support/private_mounts.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace testfast {

namespace {

[[noreturn]] void fail(const std::string& what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

} // namespace

void enterPrivateMounts()
{
    if (::unshare(CLONE_NEWNS) != 0) {
        fail("unshare(CLONE_NEWNS) (mount tests need root or CAP_SYS_ADMIN)");
    }
    // Without making mounts private from / down, a later tmpfs could still appear in the namespace
    // left behind.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        fail("mount --make-rprivate /");
    }
}

SmallFileSystem::SmallFileSystem(const std::string& folder, size_t bytes)
    : folder_(folder)
{
    const std::string options = "size=" + std::to_string(bytes);
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        fail("mount -t tmpfs -o " + options + " " + folder);
    }
}

// MNT_DETACH detaches at once, even while files inside are open.
SmallFileSystem::~SmallFileSystem()
{
    ::umount2(folder_.c_str(), MNT_DETACH);
}

void SmallFileSystem::Fill(const std::string& filler)
{
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) {
        fail("open " + filler);
    }
    const char block[4096] = {};
    while (::write(fd, block, sizeof(block)) > 0) {}
    // Saved before close can change errno; only ENOSPC counts as full.
    const int error = errno;
    ::close(fd);
    if (error != ENOSPC) {
        errno = error;
        fail("write " + filler);
    }
}

} // namespace testfast
