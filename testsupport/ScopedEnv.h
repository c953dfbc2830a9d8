#pragma once
// Environment changes that last as long as a test needs them: every variable set or unset
// through a ScopedEnv gets its former value (or absence) back when the object goes, and a
// ScopedWorkingFolder puts the former working folder back.
// TempHome points HOME and the XDG folders of the platform layer at a private temporary
// folder, so that code looking for its user or system folders finds only what a test puts there.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "testsupport/TempFolder.h"

namespace testsupport {

class ScopedEnv {
public:
    ScopedEnv() = default;
    ~ScopedEnv() { Restore(); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    ScopedEnv& Set(const std::string& name, const std::string& value)
    {
        Save(name);
        setenv(name.c_str(), value.c_str(), 1);
        return *this;
    }
    ScopedEnv& Unset(const std::string& name)
    {
        Save(name);
        unsetenv(name.c_str());
        return *this;
    }

    // Puts back every variable changed so far, as it was before its first change.
    void Restore()
    {
        for (auto it = mSaved.rbegin(); it != mSaved.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
        mSaved.clear();
    }

private:
    void Save(const std::string& name)
    {
        for (const auto& saved : mSaved)
            if (saved.first == name)
                return;
        const char* value = std::getenv(name.c_str());
        mSaved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> mSaved;
};

// Makes a folder the process's working folder while it lives.
class ScopedWorkingFolder {
public:
    explicit ScopedWorkingFolder(const std::filesystem::path& folder) : mPrevious(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~ScopedWorkingFolder()
    {
        std::error_code ignored;
        std::filesystem::current_path(mPrevious, ignored);
    }
    ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
    ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;

private:
    std::filesystem::path mPrevious;
};

// HOME is the folder; XDG_CONFIG_HOME its "config", XDG_DATA_HOME its "data", XDG_DATA_DIRS its
// "sys" and XDG_DESKTOP_DIR its "Desktop" (none of them created). A test changes any of them
// through Env(); all come back when the object goes, before the folder is removed.
class TempHome {
public:
    explicit TempHome(const std::string& prefix = "home") : mFolder(prefix)
    {
        mEnv.Set("HOME", mFolder.String())
            .Set("XDG_CONFIG_HOME", (mFolder / "config").string())
            .Set("XDG_DATA_HOME", (mFolder / "data").string())
            .Set("XDG_DATA_DIRS", (mFolder / "sys").string())
            .Set("XDG_DESKTOP_DIR", (mFolder / "Desktop").string());
    }

    const TempFolder& Folder() const { return mFolder; }
    const std::filesystem::path& Path() const { return mFolder.Path(); }
    std::string String() const { return mFolder.String(); }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return mFolder / name; }
    ScopedEnv& Env() { return mEnv; }

    // The folder of the running program's own files under the data home, where the resource
    // search of every build finds them (a product folder named after the program). Not created.
    std::filesystem::path ProductDataFolder() const
    {
        return mFolder / "data" / "Volmane" / std::filesystem::read_symlink("/proc/self/exe").stem();
    }

private:
    TempFolder mFolder; // first: removed after the environment is back
    ScopedEnv mEnv;
};

} // namespace testsupport
