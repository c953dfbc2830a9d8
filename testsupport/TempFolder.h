#pragma once
// A fresh, private folder under the system's temporary folder, removed with everything in it
// when the object goes. Creating it throws std::system_error when the system refuses.
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace testsupport {

class TempFolder {
public:
    // The folder's name starts with the prefix (letters, digits, '_' or '-').
    explicit TempFolder(const std::string& prefix = "test")
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "_XXXXXX")).string();
        if (!mkdtemp(pattern.data()))
            throw std::system_error(errno, std::generic_category(), "cannot create a folder from " + pattern);
        mPath = pattern;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(mPath, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return mPath; }
    std::string String() const { return mPath.string(); }
    // The path of an entry in the folder (which need not exist).
    std::filesystem::path operator/(const std::filesystem::path& name) const { return mPath / name; }

    // Writes the bytes into the named file of the folder (creating the folders on the way,
    // replacing a file there) and answers its path.
    std::filesystem::path Write(const std::filesystem::path& name, const std::string& bytes) const
    {
        const std::filesystem::path path = mPath / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return path;
    }

private:
    std::filesystem::path mPath;
};

} // namespace testsupport
