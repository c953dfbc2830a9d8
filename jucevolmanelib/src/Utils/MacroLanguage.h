#pragma once
// The two generators of the description files' macro language: arrays and "for" loops. Both
// work through the registry's constant tables: an alias is an existing text constant whose
// value an array rewrites before each duplicate; a loop variable is a text constant (mirrored
// as a numeric constant when asked) that exists only while its loop runs.
//
//   <array><replace src="IDX" from="1" to="3"/><knob title="Knob IDX"/></array>
//       three knobs, "Knob 1" to "Knob 3" (IDX declared beforehand as a text constant)
//   <for src="I" from="0" to="10" inc="5" inclusive="false"> ... </for>    I = 0, 5
//   <for src="W" in="Saw,Square,,Sine"> ... </for>                         W = Saw, Square, Sine
//
// A description cannot make these run for ever: a loop whose step is not positive, or does not
// lead from "from" to "to", and an "in" list without a value are refused, and no loop or array
// may make more passes than one build may expand nodes (BasicShared::kMaxExpandedNodes).
// Failures throw Volmane::CException (limits: Volmane::CLimitException).
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "basictools/BasicShared.h"
#include "jucevolmanelib/src/Utils/XMLUtils.h"

namespace Volmane::JuceVolmaneLib {

// Alias name to text, in byte order of the names.
using AliasMap = std::map<std::string, std::string>;

// One duplicate of an array: the aliases' texts and the node whose children it produces.
struct AliasDuplicate {
    AliasMap aliases;
    XMLUtils::Node* node = nullptr;
};

// The duplicates of an array node, in the order they are made: the node itself, then each of
// its "group" children, each expanded by its "replace" children (a unit without "replace"
// gives one duplicate with no alias). A child that is not a "group" after a "group" throws
// "Group failed in " + tag + ": as soon as there is a group, we cant have different children -
// move it to a group wihtout replace".
std::vector<AliasDuplicate> ReplaceNodeGetListOfAliasMap(const XMLUtils::Node* inArrayNode, BasicShared& inRegistry);

// Writes each alias, in map order, into the text constant of that name, substituted with the
// constants; the constant must exist ("Constant " + name + " has not been defined in string
// constants").
void ApplyAliasMap(const AliasMap& inAliases, BasicShared& inRegistry);

// For each duplicate: applies its aliases (with inMirrorNumeric, an alias whose text is a whole
// decimal number also sets the numeric constant of its name), then hands every child of its
// node except "replace" to inCallback, in document order (only those tagged inTagFilter when
// the filter is not empty).
void ExpandArrayNode(const XMLUtils::Node* inArrayNode, BasicShared& inRegistry, std::string_view inTagFilter,
                     const std::function<void(XMLUtils::Node*)>& inCallback, bool inMirrorNumeric);

// One variable of a "for" loop.
class ForLoopSource {
public:
    // Moves to the next value, writing it into the variable's constants; false once the source
    // is exhausted (its constants are then removed). The first call defines the variable
    // (AddStringConstant, so a name already in use throws).
    bool Step(BasicShared& inRegistry, bool inMirrorNumeric);

    const std::string& GetName() const { return mName; }
    const std::string& GetCurrent() const { return mCurrent; }
    const std::string& GetTo() const { return mTo; }
    bool IsNumeric() const { return mNumeric; }
    // The number of values the source yields when inclusive.
    uint64_t GetCount() const { return mCount; }

    // Makes the next Step the last one that reports a value: the current value becomes "to".
    void JumpToEnd();

private:
    friend std::vector<ForLoopSource> GetForNodeValues(const XMLUtils::Node* inForNode, BasicShared& inRegistry);

    void Remove(BasicShared& inRegistry, bool inMirrorNumeric) const;

    std::string mName;
    std::string mFrom;
    std::string mTo;
    std::string mCurrent;
    bool mDescending = false;
    bool mInclusive = true;
    int32_t mStep = 1;
    bool mNumeric = false;
    std::vector<std::string> mValues;
    uint64_t mPosition = 0;
    uint64_t mCount = 0;
};

// The variables of a "for" node in attribute order ("src", "src2", ...), then the "index"
// variable when the node has one.
std::vector<ForLoopSource> GetForNodeValues(const XMLUtils::Node* inForNode, BasicShared& inRegistry);

// Runs a "for" node: steps every variable (all of them, even after one is exhausted) and calls
// inPass while every one gave a value. Each pass counts as an expanded node.
void RunForLoop(const XMLUtils::Node* inForNode, BasicShared& inRegistry, bool inMirrorNumeric,
                const std::function<void()>& inPass);

} // namespace Volmane::JuceVolmaneLib
