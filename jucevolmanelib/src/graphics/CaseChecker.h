#pragma once
// Checks, once per path, that a file path has the exact letter case of the names on disk, so
// that resources found on a case-insensitive development machine are also found on a
// case-sensitive one. Base of the image manager and the font service; off until the plug-in
// controller switches it on while it loads the GUI description.
#include <string>
#include <unordered_set>

namespace Volmane::JuceVolmaneLib {

class CaseChecker {
public:
    CaseChecker();
    virtual ~CaseChecker();

    // Nothing when checking is off or the path was checked before. Otherwise walks the path
    // component by component from its root: a component that no directory entry matches, even
    // ignoring case, throws CException "Internal error: path doesn't exist: " + the path so far;
    // one that matches only ignoring case logs an error in "gui" and throws "Path " + the path
    // so far + " doesn't have the right case: expected " + the entry's path. A path that passes
    // is remembered.
    void CheckPath(const std::string& inPath);
    // Forgets the checked paths.
    virtual void Clear();
    // Switches checking on or off; off also forgets the checked paths.
    void SetEnabled(bool inEnabled);

    bool mEnabled = false;
    std::unordered_set<std::string> mCheckedPaths;
};

} // namespace Volmane::JuceVolmaneLib
