#include "basictools/Resources.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include "basictools/CLog.h"
#include "basictools/platform/Platform.h"
#include "basictools/stlutils/StringUtils.h"

// Linux places of the folders the system searches.
//
// The module lives either in a development tree (build output a few levels below the
// working copy's "data" folder) or in an installed VST3 bundle,
//   <Name>.vst3/Contents/x86_64-linux/<Name>.so
// and the machine-wide "ProgramData/Volmane" folder of the maker becomes, in this order:
//   1. $XDG_DATA_HOME/Volmane (the ProgramData known folder: what the system writes);
//   2. <bundle>/Contents/Resources, when the module sits in a bundle (shipped, read-only);
//   3. <dir>/Volmane for each absolute folder of $XDG_DATA_DIRS (shipped, read-only).
// Each of these roots holds the same tree: <product>/, <product>/resources/, Shared/ and
// Shared/x86_64-linux/ for the libraries (the architecture folder of the VST3 bundle
// layout). Wherever a search tries "the program-data folder", it tries these roots in
// this order, each root complete before the next.
//
// The process's working folder belongs to the host, not to us: a plug-in never looks
// there for files or libraries. Only test builds (VOLMANE_SEARCH_WORKING_FOLDER) do.
//
// With M the module's path, B its folder + "/", P(x) the parent folder, G = P(P(P(M))) (the
// top of a development tree) and R each data root above, the searches are, in order:
//   resource folders   1. B   2. B/resources/   3. P(B)/resources/   4. P(B)/
//                      5. the working folder (test builds only)   6. G/data/resources/
//                      7. R/<product>/   8. R/<product>/resources/   (for each R)
//   shared folder      1. G/data/Shared/   2. R/Shared/ (for each R)
//   library folder     with L = x86_64-linux/<Linux file name> ("libsndfile-2" becomes
//                      libsndfile.so.1, see platform::SharedLibraryFileName):
//                      1. <resources folder>../Shared/L, or G/data/Shared/L without one
//                      2. ./<file> (test builds only)   3. G/Shared/L   4. G/../../Shared/L
//                      5. <resources folder>../../Shared/L (without one: test builds only)
//                      6. R/Shared/L (for each R)
// Candidates built on an unknown module path (or an empty G) would name the filesystem's
// root and are left out. A library found in none of these folders is loaded by its bare
// file name (GetSharedLibraryLoadPath), so that the dynamic loader's own search finds the
// distribution's copy: libsndfile and SQLite come from system packages.

namespace {

constexpr const char* CATEGORY = "description";
constexpr const char* LIBRARY_ARCH_FOLDER = "x86_64-linux/";

#ifdef VOLMANE_SEARCH_WORKING_FOLDER
constexpr bool SEARCH_WORKING_FOLDER = true;
#else
constexpr bool SEARCH_WORKING_FOLDER = false;
#endif

// A file or folder "exists" when its status can be read.
bool Exists(const std::string& path)
{
    struct stat st{};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

void RemoveTrailingSeparators(std::string& path)
{
    while (!path.empty() && (path.back() == '/' || path.back() == '\\'))
        path.pop_back();
}

#ifndef VOLMANE_ENGINE_BUILD
bool EndsWithSeparator(const std::string& path)
{
    return !path.empty() && path.back() == '/';
}
#endif

// The module's stem: file name without folder and extension.
std::string ModuleStem(const std::string& modulePath)
{
    return stlutils::RemoveExtension(stlutils::GetFileName(modulePath));
}

std::vector<std::string> DataRoots(const std::string& programData, const std::string& modulePath)
{
    std::vector<std::string> roots;
    auto add = [&roots](std::string root) {
        if (std::find(roots.begin(), roots.end(), root) == roots.end())
            roots.push_back(std::move(root));
    };
    if (!programData.empty())
        add(programData + "/Volmane");
    if (!modulePath.empty()) {
        const std::string contents = stlutils::GetParentFolder(stlutils::GetParentFolder(modulePath));
        if (!contents.empty() && stlutils::GetFileName(contents) == "Contents")
            add(contents + "/Resources");
    }
    // Relative entries are invalid in $XDG_DATA_DIRS and would name the working folder.
    std::vector<std::string> dirs;
    stlutils::SplitString(Volmane::platform::GetDataDirs(), dirs, ":");
    for (std::string& dir : dirs) {
        RemoveTrailingSeparators(dir);
        if (!dir.empty() && dir.front() == '/')
            add(dir + "/Volmane");
    }
    return roots;
}

} // namespace

std::string GetDyLibFullPath()
{
    std::string path = Volmane::platform::GetModulePathOf(reinterpret_cast<const void*>(&GetDyLibFullPath));
    if (path.empty()) {
        std::fprintf(stderr, "GetModuleFileNameA returned %d\n", errno);
        return {};
    }
    stlutils::UpperCaseDriveLetter(path);
    return path;
}

std::string GetHostFullPath()
{
    std::string path = Volmane::platform::GetExecutablePath();
    if (path.empty())
        std::fprintf(stderr, "GetHostFullPath failed\n");
    return path;
}

namespace Volmane {

bool IsResourceRelativeName(std::string_view inName)
{
    if (inName.empty() || inName.front() == '/' || inName.front() == '\\')
        return false;
    if (inName.size() >= 2 && inName[1] == ':')
        return false; // a drive letter
    size_t start = 0;
    while (start <= inName.size()) {
        size_t end = inName.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = inName.size();
        if (inName.substr(start, end - start) == "..")
            return false;
        start = end + 1;
    }
    return true;
}

Resources::Resources()
    : Resources(GetDyLibFullPath(),
                [] {
                    std::string folder;
                    return GetKnownFolderPath(platform::KnownFolder::ProgramData, folder)
                               ? std::optional<std::string>(folder)
                               : std::nullopt;
                }(),
                SEARCH_WORKING_FOLDER)
{
}

Resources::Resources(const std::string& inModulePath, const std::optional<std::string>& inProgramDataFolder,
                     bool inSearchWorkingFolder)
    : mSearchWorkingFolder(inSearchWorkingFolder)
{
    mProgramDataFolder = inProgramDataFolder.value_or("");
    VLOG(CATEGORY, LOG_INFO, "[CONF] ProgramData Path : " << mProgramDataFolder);
    if (!inProgramDataFolder)
        VLOG(CATEGORY, LOG_ERROR, "[CONF] ProgramData not found - Path : " << mProgramDataFolder);
    RemoveTrailingSeparators(mProgramDataFolder);

    mModulePath = inModulePath;
    VLOG(CATEGORY, LOG_NOTICE, "[CONF] GetDyLibFullPath filename:" << mModulePath);
    if (!mModulePath.empty()) {
        mProductName = ModuleStem(mModulePath);
        if (mProductName == "Sonderhall 3")
            mProductName = "Sonderhall 4";
        VLOG(CATEGORY, LOG_NOTICE, "[CONF] productname:" << mProductName);
    } else {
        VLOG(CATEGORY, LOG_NOTICE, "[CONF] DyLibFullPath not found - Path : ");
    }
    mDataRoots = DataRoots(mProgramDataFolder, mModulePath);
}

Resources::~Resources() = default;

std::string Resources::DevelopmentRoot() const
{
    if (mModulePath.empty())
        return {};
    return stlutils::GetParentFolder(stlutils::GetParentFolder(stlutils::GetParentFolder(mModulePath)));
}

std::string Resources::GetResourcesFolder()
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (mPrimaryFolder.empty())
        VLOG(CATEGORY, LOG_ERROR, "Resources Folder not yet defined");
    return mPrimaryFolder;
}

std::string Resources::FindSharedLibraryFolder(const std::string& inName)
{
    const std::string file = platform::SharedLibraryFileName(inName);
    const std::string lib = LIBRARY_ARCH_FOLDER + file;
    const std::string root = DevelopmentRoot();

    auto answer = [](const std::string& candidate) { return stlutils::GetParentFolder(candidate); };

    // 1. Beside the resources folder, else in the development tree's data.
    const std::string primary = GetResourcesFolder();
    std::string candidate;
    if (!primary.empty())
        candidate = primary + "../Shared/" + lib;
    else if (!root.empty())
        candidate = root + "/data/Shared/" + lib;
    if (Exists(candidate))
        return answer(candidate);
    // 2. The working folder (test builds only).
    if (mSearchWorkingFolder && Exists("./" + file))
        return "./";
    // 3, 4. The development tree's shared folders.
    if (!root.empty()) {
        for (const char* shared : {"/Shared/", "/../../Shared/"}) {
            candidate = root + shared + lib;
            if (Exists(candidate))
                return answer(candidate);
        }
    }
    // 5. Two levels above the resources folder; with no resources folder this would be
    //    relative to the working folder.
    const std::string primaryAgain = GetResourcesFolder();
    if (!primaryAgain.empty() || mSearchWorkingFolder) {
        candidate = primaryAgain + "../../Shared/" + lib;
        if (Exists(candidate))
            return answer(candidate);
    }
    // 6. The installed shared folders.
    for (const std::string& dataRoot : mDataRoots) {
        candidate = dataRoot + "/Shared/" + lib;
        if (Exists(candidate))
            return answer(candidate);
    }
    throw std::runtime_error("ERROR : unable to find " + inName + " folder");
}

std::string Resources::GetSharedLibraryLoadPath(const std::string& inName)
{
    const std::string file = platform::SharedLibraryFileName(inName);
    try {
        return FindSharedLibraryFolder(inName) + "/" + file;
    } catch (const std::runtime_error& e) {
        // System libraries (libsndfile, SQLite) come from the distribution's packages.
        VLOG(CATEGORY, LOG_INFO, e.what() << ", using the system's " << file);
        return file;
    }
}

#ifndef VOLMANE_ENGINE_BUILD

void Resources::Initialise()
{
    if (mInitialised.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mInitialised.load(std::memory_order_relaxed)) {
        ComputeFolders();
        mInitialised.store(true, std::memory_order_release);
    }
}

// Development locations first, installed ones after; the list only grows afterwards.
void Resources::ComputeFolders()
{
    if (!mModulePath.empty()) {
        const std::string binary = stlutils::GetParentFolder(mModulePath) + "/";
        const std::string parent = stlutils::GetParentFolder(binary);
        VLOG(CATEGORY, LOG_NOTICE, "[CONF] Get Current Binary Folder absolute path:" << binary);
        mFolders.push_back(binary);
        mFolders.push_back(binary + "resources/");
        mFolders.push_back(parent + "/resources/");
        mFolders.push_back(parent + "/");
    }
    if (mSearchWorkingFolder)
        mFolders.emplace_back();
    const std::string root = DevelopmentRoot();
    if (!root.empty()) {
        const std::string workingCopy = root + "/data/resources/";
        VLOG(CATEGORY, LOG_NOTICE, "[CONF] Get Working copy resources folder:" << workingCopy);
        mFolders.push_back(workingCopy);
    }
    for (const std::string& dataRoot : mDataRoots) {
        const std::string product = dataRoot + "/" + mProductName + "/";
        VLOG(CATEGORY, LOG_NOTICE, "[CONF] Get Program Data Product Absolute path:" << product);
        mFolders.push_back(product);
        mFolders.push_back(product + "resources/");
    }
}

bool Resources::FindFile(const std::string& inName, std::string& outFolder, bool inReportAsWarning)
{
    const int missLevel = inReportAsWarning ? LOG_WARNING : LOG_INFO;
    if (!inName.empty() && inName.front() == '/') {
        outFolder.clear();
        if (Exists(inName))
            return true;
        VLOG(CATEGORY, missLevel, "[CONF] File not found: " << inName);
        return false;
    }

    std::lock_guard<std::mutex> lock(mMutex);
    // An empty primary folder would make the name relative to the working folder, which
    // only the list's own empty entry (test builds) may search, at its place in the order.
    if (!mPrimaryFolder.empty()) {
        const std::string candidate = mPrimaryFolder + inName;
        if (Exists(candidate)) {
            outFolder = mPrimaryFolder;
            VLOG(CATEGORY, LOG_INFO, "[CONF] File found on " << candidate);
            return true;
        }
    }
    std::string tried;
    for (const std::string& folder : mFolders) {
        const std::string candidate = folder + inName;
        if (Exists(candidate)) {
            outFolder = folder;
            VLOG(CATEGORY, LOG_INFO, "[CONF] File found on " << candidate);
            return true;
        }
        tried += candidate + "\n";
    }
    VLOG(CATEGORY, missLevel, "[CONF] File not found on " << tried);
    return false;
}

void Resources::SetResourcesFolder(const std::string& inFolder)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mPrimaryFolder = inFolder;
    if (!mPrimaryFolder.empty() && !EndsWithSeparator(mPrimaryFolder))
        mPrimaryFolder += "/";
}

void Resources::AddNewResourcesPath(const std::string& inFolder)
{
    VLOG(CATEGORY, LOG_INFO, "AddNewResourcesPath : " << inFolder);
    Initialise();
    if (inFolder.empty())
        return;
    std::string folder = inFolder;
    if (!EndsWithSeparator(folder))
        folder += "/";
    std::lock_guard<std::mutex> lock(mMutex);
    mFolders.erase(std::remove(mFolders.begin(), mFolders.end(), folder), mFolders.end());
    mFolders.insert(mFolders.begin(), folder);
    mPrimaryFolder = folder;
}

std::string Resources::FindSharedFolder()
{
    const std::string root = DevelopmentRoot();
    if (!root.empty()) {
        const std::string development = root + "/data/Shared/";
        if (Exists(development))
            return development;
    }
    for (const std::string& dataRoot : mDataRoots) {
        const std::string installed = dataRoot + "/Shared/";
        if (Exists(installed))
            return installed;
    }
    throw std::runtime_error("ERROR : unable to find Shared folder");
}

std::string Resources::GetSharedLibraryPath(const std::string& inName)
{
    return FindSharedLibraryFolder(inName) + "/" + platform::SharedLibraryFileName(inName);
}

std::string Resources::GetImagesPacksFolder()
{
    return FindSharedFolder() + "/images/kv8_images/packs";
}

bool Resources::FindDataParentFolder(const std::string& inFilePath, std::string& outFolder)
{
    std::string folder = stlutils::GetParentFolder(inFilePath);
    RemoveTrailingSeparators(folder);
    if (stlutils::GetFileName(folder) == "data") {
        outFolder = stlutils::GetParentFolder(folder);
        return true;
    }
    outFolder = folder;
    return false;
}

bool Resources::IsFrameworkTestBinary() const
{
    const std::string stem = ModuleStem(mModulePath);
    return stem == "jucevolmanelibtests" || stem == "libjucevolmanelibtests";
}

bool Resources::IsWrapperTestBinary() const
{
    const std::string stem = ModuleStem(mModulePath);
    return stem == "wrapperlibtests" || stem == "libwrapperlibtests";
}

#endif // VOLMANE_ENGINE_BUILD

} // namespace Volmane
