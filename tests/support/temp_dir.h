/*
 * Makes a uniquely named folder under the system temp directory, writes and reads files in it, and
 * removes the folder and its contents on destruction.
 */
#pragma once
// A fresh folder for one test, removed with everything in it when the test ends.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace testfast {

class TempDir
{
public:
    TempDir()
    {
        // mkdtemp replaces the XXXXXX in place, so afterwards pattern holds the real folder name.
        std::string pattern = (std::filesystem::temp_directory_path() / "brenwick-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    ~TempDir()
    {
        // Errors from the removal are collected into ec and ignored, so the destructor never
        // throws.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

    std::string write(const std::string& name, const std::string& content) const
    {
        // Replaces any existing file of that name. A failed write is not reported; only the path
        // is returned.
        std::ofstream out(path_ / name, std::ios::binary);
        out << content;
        return file(name);
    }

private:
    std::filesystem::path path_;
};

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace testfast
