#pragma once
// Where the system's files are: the program-data folder, the product name (from the
// module's own file name), the ordered resource folders in which relative files are looked
// up, the shared data folder and the folder of the libraries loaded at run time.
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "basictools/CSingleton.h"

// Resolved path of the module (shared library or executable) that holds this code: inside
// the plug-in this is the plug-in's own file, not the host program. Empty when unknown.
std::string GetDyLibFullPath();
// The host process's executable; empty when unknown.
std::string GetHostFullPath();

namespace Volmane {

// Whether a file name that a description gives (an included file, a template or style file, an
// image, a skin) may be looked up in the resource folders: not empty, not absolute (no leading
// "/" or backslash, no drive letter) and without a ".." part, so that it cannot reach a file
// outside them.
bool IsResourceRelativeName(std::string_view inName);

class Resources : public CSingleton<Resources> {
public:
    // The module's own paths; the working folder is searched only in test builds
    // (VOLMANE_SEARCH_WORKING_FOLDER).
    Resources();
    // Same, from given values: the module's path, the program-data folder (nullopt when
    // its lookup failed) and whether the process's working folder is searched. Shipped
    // data folders still come from $XDG_DATA_DIRS.
    Resources(const std::string& inModulePath, const std::optional<std::string>& inProgramDataFolder,
              bool inSearchWorkingFolder);
    ~Resources() override;

    // The primary resources folder (empty, and logged, until one is set).
    std::string GetResourcesFolder();
    // Folder of a run-time library named the Windows way ("libsndfile-2", "sqlite"),
    // without trailing "/"; throws std::runtime_error "ERROR : unable to find <name> folder".
    std::string FindSharedLibraryFolder(const std::string& inName);
    // What to hand to DynamicLibrary::Open for such a library: the file in the product's own
    // folders when FindSharedLibraryFolder finds it, else the bare Linux file name
    // ("libsndfile.so.1"), which the system loader resolves through its own search (system
    // library folders, never the working folder). Never throws.
    std::string GetSharedLibraryLoadPath(const std::string& inName);

#ifndef VOLMANE_ENGINE_BUILD
    // Computes the folder list once; callers run it just before FindFile.
    void Initialise();
    // Looks a relative name up in the primary folder, then the folder list; on success the
    // full path is outFolder + inName. An absolute name only has to exist (outFolder empty).
    bool FindFile(const std::string& inName, std::string& outFolder, bool inReportAsWarning);
    void SetResourcesFolder(const std::string& inFolder);
    // Puts the folder at the front of the list (once) and makes it the primary folder.
    void AddNewResourcesPath(const std::string& inFolder);
    // Throws std::runtime_error "ERROR : unable to find Shared folder".
    std::string FindSharedFolder();
    // FindSharedLibraryFolder + "/" + the library's Linux file name; throws as it does.
    std::string GetSharedLibraryPath(const std::string& inName);
    std::string GetImagesPacksFolder();
    static bool FindDataParentFolder(const std::string& inFilePath, std::string& outFolder);
    bool IsFrameworkTestBinary() const;
    bool IsWrapperTestBinary() const;
#endif

    const std::string& GetProductName() const { return mProductName; }
    const std::string& GetProgramDataFolder() const { return mProgramDataFolder; }

private:
#ifndef VOLMANE_ENGINE_BUILD
    void ComputeFolders();
#endif
    // P(P(P(module path))): the root of a development tree; empty when unknown.
    std::string DevelopmentRoot() const;

    std::string mProgramDataFolder;
    std::string mProductName;
    std::vector<std::string> mFolders;
    std::string mPrimaryFolder;
    std::mutex mMutex;
    std::atomic<bool> mInitialised{false};

    std::string mModulePath;
    // The Linux places of the machine-wide "ProgramData/Volmane" folder, in search order
    // (see Resources.cpp).
    std::vector<std::string> mDataRoots;
    bool mSearchWorkingFolder = false;
};

} // namespace Volmane
