#include "jucevolmanelib/src/graphics/CaseChecker.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "basictools/CException.h"
#include "basictools/CLog.h"

namespace Volmane::JuceVolmaneLib {

namespace fs = std::filesystem;

namespace {

bool EqualIgnoringCase(const std::string& inA, const std::string& inB)
{
    return inA.size() == inB.size()
           && std::equal(inA.begin(), inA.end(), inB.begin(), [](char a, char b) {
                  return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
              });
}

} // namespace

CaseChecker::CaseChecker() = default;
CaseChecker::~CaseChecker() = default;

void CaseChecker::CheckPath(const std::string& inPath)
{
    if (!mEnabled || mCheckedPaths.count(inPath) != 0)
        return;

    std::error_code error;
    const fs::path absolute = fs::absolute(fs::path(inPath), error).lexically_normal();
    fs::path current = absolute.root_path();
    for (const fs::path& component : absolute.relative_path()) {
        const std::string name = component.string();
        if (name.empty())
            continue;
        std::string found;
        bool exact = false;
        for (fs::directory_iterator it(current, error), end; !error && it != end; it.increment(error)) {
            const std::string entry = it->path().filename().string();
            if (entry == name) {
                exact = true;
                break;
            }
            if (found.empty() && EqualIgnoringCase(entry, name))
                found = entry;
        }
        const fs::path expected = current / found;
        current /= component;
        if (exact)
            continue;
        if (found.empty())
            VOLMANE_THROW("Internal error: path doesn't exist: " + current.generic_string());
        const std::string message = "Path " + current.generic_string() + " doesn't have the right case: expected "
                                    + expected.generic_string();
        VLOG("gui", LOG_ERROR, message);
        VOLMANE_THROW(message);
    }
    mCheckedPaths.insert(inPath);
}

void CaseChecker::Clear()
{
    mCheckedPaths.clear();
}

void CaseChecker::SetEnabled(bool inEnabled)
{
    mEnabled = inEnabled;
    if (!inEnabled)
        CaseChecker::Clear();
}

} // namespace Volmane::JuceVolmaneLib
