#pragma once
// The shared-objects holder of one built user interface: the GUI builder's registry and the
// controller screens' registry derive from it. It keeps the three constant tables of the
// description files (text, colour and numeric constants: independent, so one name may be in all
// three), the syntax in which description texts refer to text constants, the look-up of what
// emits and what receives named signals, and the expansion budget of one build.
//
// Braced syntax ("syntax_version" 2 or more): a text refers to a constant NAME as ${NAME};
// references nest (the inner one first) and an unknown name throws. Plain syntax (version 1,
// the default): a text that is a constant's name stands for that constant; otherwise every
// constant's name found in the text is replaced, names in ascending byte order. Because plain
// substitution matches inside words, no plain-syntax text constant may be a substring of
// another one.
//
// Every failure throws Volmane::CException; the limits of a description throw
// Volmane::CLimitException.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <rapidxml.hpp>
#include <tsl/robin_map.h>

namespace Volmane::JuceVolmaneLib {

namespace DeclarativeUI {
class Signals;
class Slots;
} // namespace DeclarativeUI

class BasicShared {
public:
    using Node = rapidxml::xml_node<char>;
    // Text constants, ordered by the bytes of their names (the order of plain substitution).
    using StringConstants = std::map<std::string, std::string>;
    // Colour constants: packed 32-bit ARGB, ordered by name.
    using ColourConstants = std::map<std::string, uint32_t>;
    // Numeric constants: the name table of the expression evaluator.
    using DoubleConstants = tsl::robin_map<std::string, double>;

    // How many nodes one build may expand (content nodes handed on, control nodes, loop passes
    // and array duplicates together): a description that asks for more is refused instead of
    // running for ever.
    static constexpr uint64_t kMaxExpandedNodes = 100000;

    BasicShared();
    virtual ~BasicShared();
    BasicShared(const BasicShared&) = default;
    BasicShared& operator=(const BasicShared&) = default;

    // What emits signals under that name, or none.
    virtual DeclarativeUI::Signals* GetSignalSource(const std::string& inName) = 0;
    // What receives signals under that name, or none.
    virtual DeclarativeUI::Slots* GetSlotTarget(const std::string& inName) = 0;
    // The text with the text constants applied in the table's syntax; the GUI registry adds
    // the expansion of "item_list(" + parameter + ")".
    virtual std::string SubstituteText(const std::string& inText) const;

    // --- Syntax ---------------------------------------------------------------------------

    // Braced syntax for versions 2 and above.
    void SetSyntaxVersion(int32_t inVersion);
    int32_t GetSyntaxVersion() const { return mSyntaxVersion; }
    bool IsBracedSyntax() const { return mBracedSyntax; }

    // The text with the text constants applied in the table's syntax, and nothing else
    // (braced: an unknown reference throws "In string \"" + text + "\", constant not found: "
    // + name; an unclosed one "Brackets mismatch in string: " + text).
    std::string SubstituteConstants(const std::string& inText) const;
    // The same, except that braced references to unknown names stay in the text.
    std::string SubstituteConstantsLenient(const std::string& inText) const;

    // --- Adding and removing constants ---------------------------------------------------

    // Throws "Constants can't begin with a '-' or a number: " + name for an empty name or one
    // that starts with "-" or a decimal digit: such a name would read as a number.
    static void CheckName(std::string_view inName);

    // Plain syntax only: the first text constant, in name order, whose name contains inName or
    // is contained in it (inName itself when it exists); nothing in braced syntax.
    std::optional<std::string> FindStringConflict(std::string_view inName) const;

    // Adds a text constant. Plain syntax: a conflicting other name throws "Conflict in
    // constant names (one is a substring of the other): " + name + " vs " + other + " " (also
    // with inIgnoreIfExists). An existing name keeps its value when inIgnoreIfExists is set
    // and otherwise throws "String constant " + name + " already exists !". The value is
    // stored as given.
    void AddStringConstant(const std::string& inName, const std::string& inValue, bool inIgnoreIfExists);
    // Adds a colour constant (ARGB); an existing name is kept when inIgnoreIfExists is set,
    // else "Color constant " + name + " already exists !".
    void AddColorConstant(const std::string& inName, uint32_t inArgb, bool inIgnoreIfExists);
    // Adds a numeric constant; an existing name is kept when inIgnoreIfExists is set, else
    // "Double constant " + name + "already exists !".
    void AddDoubleConstant(const std::string& inName, double inValue, bool inIgnoreIfExists);

    // Insert or overwrite, without any check: for the values that scoped constants (template
    // parameters, aliases) give to names they have already claimed or saved.
    void SetStringConstant(const std::string& inName, const std::string& inValue);
    void SetColorConstant(const std::string& inName, uint32_t inArgb);
    void SetDoubleConstant(const std::string& inName, double inValue);

    // The numeric constant, created with 0 when missing. The reference holds until the next
    // numeric constant is added.
    double& GetDoubleConstantRef(const std::string& inName);
    void RemoveStringConstant(const std::string& inName);
    void RemoveColorConstant(const std::string& inName);
    void RemoveDoubleConstant(const std::string& inName);
    // Empties the numeric constants (a new reading of a file that defines them).
    void ClearDoubleConstants();

    // --- Reading constants ---------------------------------------------------------------

    const StringConstants& GetStringConstants() const { return mStringConstants; }
    const ColourConstants& GetColourConstants() const { return mColourConstants; }
    const DoubleConstants& GetDoubleConstants() const { return mDoubleConstants; }
    bool HasStringConstant(const std::string& inName) const { return mStringConstants.count(inName) != 0; }
    bool HasColorConstant(const std::string& inName) const { return mColourConstants.count(inName) != 0; }
    bool HasDoubleConstant(const std::string& inName) const { return mDoubleConstants.count(inName) != 0; }
    // The text constant; a missing name throws "String constant is missing : " + name.
    const std::string& GetStringConstant(const std::string& inName) const;

    // The colour constant a colour text names: the name between "${" and "}", else between
    // "{" and "}", else the whole text. Nothing when there is no such colour constant.
    std::optional<uint32_t> FindColourConstant(std::string_view inText) const;

    // False only when the numeric constant "IS_USING_PLAYLISTS" exists and is not equal to 1
    // (a value that is not a number counts as 1).
    bool IsUsingPlaylists() const;

    // --- Connection ends -------------------------------------------------------------------

    // The pair "signal"/"src" of a node, both substituted with the constants (absent: empty).
    // Both empty: none, and no error. One without the other throws tag + ": can't have
    // attribute signal without attribute src." (or src without signal). Otherwise the signal
    // source titled src (GetSignalSource's own exceptions; none: tag + ": Connector src (" +
    // src + ") not found on component or listener").
    DeclarativeUI::Signals* ReadSignalAttributes(const Node* inNode, std::string& outSignal,
                                                 std::string& outSource);
    // The pair "dest"/"slot" the same way, through GetSlotTarget ("dest" without "slot": tag +
    // ": can't have attribute dest without attribute slot.", and so on; none: tag +
    // ": Connector dest (" + dest + ") not found on component or listener").
    DeclarativeUI::Slots* ReadSlotAttributes(const Node* inNode, std::string& outSlot, std::string& outTarget);

    // --- Expansion budget ------------------------------------------------------------------

    // Counts inCount more expanded nodes for inNode; beyond kMaxExpandedNodes in the life of
    // this holder (one build) throws a CLimitException naming the node.
    void CountExpandedNodes(uint64_t inCount, const Node* inNode);
    uint64_t GetExpandedNodeCount() const { return mExpandedNodes; }

private:
    StringConstants mStringConstants;
    ColourConstants mColourConstants;
    DoubleConstants mDoubleConstants;
    int32_t mSyntaxVersion = 1;
    bool mBracedSyntax = false;
    uint64_t mExpandedNodes = 0;
};

// The value of the text constant; a missing name throws "String constant is missing : " + name.
const std::string& GetConstStringAlias(const BasicShared& inShared, const std::string& inName);

} // namespace Volmane::JuceVolmaneLib
