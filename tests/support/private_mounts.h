#pragma once
// File systems of the test's own: mounts made here stay in a mount namespace that the test
// program enters, and vanish with it.
#include <cstddef>
#include <string>

namespace testfast {

// Moves the test program (the calling thread, and every thread and process it starts
// afterwards) into a mount namespace of its own, in which nothing mounted reaches the one it
// came from. Throws when the namespace cannot be made: such tests fail, never skip.
void enterPrivateMounts();

// A tmpfs of the given size over a folder, for tests of a full disk. Call enterPrivateMounts
// first. Unmounted when the object goes.
class SmallFileSystem
{
public:
    SmallFileSystem(const std::string& folder, size_t bytes);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    // Takes every free block with the file filler, which must lie inside: the next write that
    // needs a new block fails, while blocks already begun by open files keep their room.
    static void Fill(const std::string& filler);

private:
    std::string folder_;
};

} // namespace testfast
