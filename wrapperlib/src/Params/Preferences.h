#pragma once
// The preferences of a processor slot, kept in an XML file: parameter values that live with the
// installation rather than with presets, and the editor's own values and texts.
//
// File: root element "rootnode"; one child per entry: "param" with "name" and "value" (a
// float preference) or "name" and "data" (bytes in base64), "gui" with "name" and "value",
// "guiStr" with "name" and "value" (a text). Numbers are written and read the same in every
// process locale.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Volmane::WrapperLib {

class Preferences {
public:
    Preferences() = default;
    virtual ~Preferences();
    Preferences(const Preferences&) = default;
    Preferences& operator=(const Preferences&) = default;

    // The file becomes the parent folder of inPath followed by "/tmp/plugin.pref.xml" (the
    // parent: inPath without trailing separators, cut at its last separator; empty when it has
    // none).
    void SetFilePath(const std::string& inPath);
    const std::string& GetFilePath() const { return mFilePath; }

    // Empties the four collections and reads the file; true when it was read. A missing file
    // logs " xml pref file not found : " + path (category "gui", notice); malformed XML or
    // another root logs " Error on opening preferences XML file : " + path (error); an entry
    // without "name", or without "value" when it has no "data", stops the reading with
    // "Attribute (" + name + ") required not defined" logged, keeping the entries read before.
    // Bad base64 logs " Error while reading preference (bad data for data pref " + name + ")"
    // and keeps the bytes decoded before the fault.
    bool Load();
    // Writes every entry (creating the file's folder when needed); false, logged, on failure.
    bool Save() const;

    std::vector<std::pair<std::string, float>> mFloatPreferences;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> mDataPreferences;
    std::map<std::string, float> mGuiValues;
    std::map<std::string, std::string> mGuiTexts;

private:
    std::string mFilePath;
};

} // namespace Volmane::WrapperLib
