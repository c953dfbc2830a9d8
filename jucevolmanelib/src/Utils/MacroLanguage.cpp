#include "jucevolmanelib/src/Utils/MacroLanguage.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <type_traits>

#include "basictools/CException.h"
#include "basictools/CLog.h"
#include "basictools/math/ArithmeticExpression.h"
#include "basictools/stlutils/StringUtils.h"
#include "basictools/xml/xml_tools.h"

namespace Volmane::JuceVolmaneLib {

namespace {

using XMLUtils::Attribute;
using XMLUtils::Node;

bool IsElement(const Node* inNode)
{
    return inNode->type() == rapidxml::node_element;
}

std::string AttributeName(std::string_view inBase, int inIndex)
{
    return inIndex == 1 ? std::string(inBase) : std::string(inBase) + std::to_string(inIndex);
}

const Attribute* FindOwn(const Node* inNode, std::string_view inName)
{
    return XMLUtils::FindAttribute(inName, inNode);
}

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsLower(char c)
{
    return c >= 'a' && c <= 'z';
}

// A one-letter text.
bool IsOneLetter(std::string_view inText)
{
    return inText.size() == 1 && IsLetter(inText[0]);
}

int32_t AlphabetPosition(char c)
{
    return IsLower(c) ? c - 'a' : c - 'A';
}

// The value of a numeric attribute text truncated toward zero (checked).
int32_t EvaluateTruncated(std::string_view inText, const BasicShared& inRegistry, std::string_view inName)
{
    return XMLUtils::TruncateToInt32(
        ArithmeticExpression::Evaluate(inText, inRegistry.GetDoubleConstants()), inName);
}

// A limit error that names the node.
[[noreturn]] void ThrowLimit(const std::string& inMessage, const Node* inNode)
{
    throw CLimitException(inMessage + " (at " + xml_tools::DescribeNode(inNode) + ")",
                          stlutils::FileNameFromPath(__FILE__, "/\\"), __LINE__, true);
}

// How array values print: decimal, or a letter of the mode's case.
enum class ValueMode { eNumber, eLower, eUpper };

std::string ValueText(int64_t inValue, ValueMode inMode)
{
    if (inMode == ValueMode::eNumber)
        return std::to_string(inValue);
    // Below "a" or beyond "z" only happens for aliases a description lets run off the alphabet
    // downwards; the character is whatever the arithmetic gives.
    return std::string(1, static_cast<char>((inMode == ValueMode::eLower ? 'a' : 'A') + inValue));
}

// The text of dest with the aliases applied in the registry's syntax.
std::string SubstituteAliases(const std::string& inText, const AliasMap& inAliases, const BasicShared& inRegistry)
{
    if (inRegistry.IsBracedSyntax())
        return ArithmeticExpression::ReplaceConstants(inText, inAliases);
    return ArithmeticExpression::GetConstantValue(inText, inAliases);
}

// One further alias of a "replace" node.
struct FurtherAlias {
    std::string name;
    int64_t offset = 0;
    ValueMode mode = ValueMode::eNumber;
};

void ProduceReplaceDuplicates(const Node* inReplace, Node* inUnit, BasicShared& inRegistry,
                              std::vector<AliasDuplicate>& outDuplicates)
{
    const Attribute* srcAttribute = FindOwn(inReplace, "src");
    const std::string mainAlias = srcAttribute ? std::string(XMLUtils::ValueOf(srcAttribute)) : std::string();

    const Attribute* fromAttribute = FindOwn(inReplace, "from");
    const Attribute* toAttribute = FindOwn(inReplace, "to");
    int64_t from = 0;
    int64_t to = 0;
    ValueMode mainMode = ValueMode::eNumber;
    if (fromAttribute && toAttribute && IsOneLetter(XMLUtils::ValueOf(fromAttribute)) &&
        IsOneLetter(XMLUtils::ValueOf(toAttribute))) {
        const char fromLetter = XMLUtils::ValueOf(fromAttribute)[0];
        mainMode = IsLower(fromLetter) ? ValueMode::eLower : ValueMode::eUpper;
        from = AlphabetPosition(fromLetter);
        to = AlphabetPosition(XMLUtils::ValueOf(toAttribute)[0]);
    } else {
        if (fromAttribute)
            from = EvaluateTruncated(XMLUtils::ValueOf(fromAttribute), inRegistry, "from");
        if (toAttribute)
            to = EvaluateTruncated(XMLUtils::ValueOf(toAttribute), inRegistry, "to");
    }
    const int64_t lowest = std::min(from, to);
    const int64_t highest = std::max(from, to);

    std::vector<FurtherAlias> further;
    for (int n = 2;; ++n) {
        const Attribute* src = FindOwn(inReplace, AttributeName("src", n));
        if (src == nullptr)
            break;
        FurtherAlias alias;
        alias.name = std::string(XMLUtils::ValueOf(src));
        int64_t start = 0;
        if (const Attribute* fromN = FindOwn(inReplace, AttributeName("from", n))) {
            if (IsOneLetter(XMLUtils::ValueOf(fromN))) {
                const char letter = XMLUtils::ValueOf(fromN)[0];
                alias.mode = IsLower(letter) ? ValueMode::eLower : ValueMode::eUpper;
                start = AlphabetPosition(letter);
            } else {
                start = EvaluateTruncated(XMLUtils::ValueOf(fromN), inRegistry, AttributeName("from", n));
            }
        }
        alias.offset = start - from;
        // The alias's largest value is the highest index plus its offset: past "z" it would no
        // longer be a letter.
        if (alias.mode != ValueMode::eNumber && highest + alias.offset >= 26)
            VOLMANE_THROW("Can't use letters in array node because it would go after Z.");
        further.push_back(std::move(alias));
    }

    std::vector<const Node*> items;
    for (const Node* item : XMLUtils::ChildrenNamed(inReplace, "item"))
        items.push_back(item);

    const uint64_t count = static_cast<uint64_t>(highest - lowest + 1) * std::max<uint64_t>(items.size(), 1);
    if (count > BasicShared::kMaxExpandedNodes)
        ThrowLimit("The array makes " + std::to_string(count) + " duplicates, more than the " +
                       std::to_string(BasicShared::kMaxExpandedNodes) + " nodes a description may expand",
                   inReplace);

    for (int64_t i = lowest; i <= highest; ++i) {
        AliasMap aliases;
        if (!mainAlias.empty())
            aliases[mainAlias] = ValueText(to < from ? to + from - i : i, mainMode);
        for (const FurtherAlias& alias : further)
            aliases[alias.name] = ValueText(i + alias.offset, alias.mode);
        if (items.empty()) {
            VLOG("gui", LOG_NOTICE,
                 "[XML] Array - Duplicate node - No item - Add one duplicate. Src = " << mainAlias << " Dest = " << i);
            inRegistry.CountExpandedNodes(1, inReplace);
            outDuplicates.push_back({aliases, inUnit});
            continue;
        }
        for (const Node* item : items) {
            const std::string src = XMLUtils::GetRequiredAttributeValue("src", item);
            const std::string dest = XMLUtils::GetRequiredAttributeValue("dest", item);
            aliases[src] = SubstituteAliases(dest, aliases, inRegistry);
            for (int n = 2;; ++n) {
                const Attribute* srcN = FindOwn(item, AttributeName("src", n));
                if (srcN == nullptr)
                    break;
                const std::string destN = XMLUtils::GetRequiredAttributeValue(AttributeName("dest", n), item);
                aliases[std::string(XMLUtils::ValueOf(srcN))] = SubstituteAliases(destN, aliases, inRegistry);
            }
            VLOG("gui", LOG_NOTICE,
                 "[XML] Array - Duplicate node - Item - Add one duplicate. Src = " << src << " Dest = " << dest);
            inRegistry.CountExpandedNodes(1, item);
            outDuplicates.push_back({aliases, inUnit});
        }
    }
}

// The whole text is a decimal real number, after optional leading white space.
bool IsWholeDecimalNumber(const std::string& inText, double& outValue)
{
    size_t start = inText.find_first_not_of(" \t\n\r\f\v");
    if (start == std::string::npos)
        return false;
    const char* begin = inText.data() + start;
    const char* end = inText.data() + inText.size();
    if (*begin == '+')
        ++begin; // a sign the C library's reader accepts as well
    const auto result = std::from_chars(begin, end, outValue, std::chars_format::general);
    return result.ec == std::errc() && result.ptr == end && std::isfinite(outValue);
}

// The leading number of a text, in the "C" locale (white space and a "+" skipped), as the
// standard library's readers take it (stod for a real, stoi for an integer): no number throws
// their invalid-argument error, too large a number their out-of-range one.
template <class T>
T LeadingNumber(const std::string& inText)
{
    const char* const name = std::is_floating_point_v<T> ? "stod" : "stoi";
    const size_t start = inText.find_first_not_of(" \t\n\r\f\v");
    T value{};
    if (start != std::string::npos) {
        const char* begin = inText.data() + start;
        if (*begin == '+')
            ++begin;
        std::from_chars_result result;
        if constexpr (std::is_floating_point_v<T>)
            result = std::from_chars(begin, inText.data() + inText.size(), value, std::chars_format::general);
        else
            result = std::from_chars(begin, inText.data() + inText.size(), value);
        if (result.ec == std::errc())
            return value;
        if (result.ec == std::errc::result_out_of_range)
            throw std::out_of_range(name);
    }
    throw std::invalid_argument(name);
}

bool IsNumericListValue(const std::string& inValue)
{
    return std::all_of(inValue.begin(), inValue.end(),
                       [](char c) { return (c >= '0' && c <= '9') || c == '-' || c == '.'; });
}

} // namespace

std::vector<AliasDuplicate> ReplaceNodeGetListOfAliasMap(const XMLUtils::Node* inArrayNode, BasicShared& inRegistry)
{
    std::vector<Node*> units{const_cast<Node*>(inArrayNode)};
    bool groupSeen = false;
    for (Node* child = inArrayNode->first_node(); child; child = child->next_sibling()) {
        if (!IsElement(child))
            continue;
        if (XMLUtils::NameOf(child) == "group") {
            groupSeen = true;
            units.push_back(child);
        } else if (groupSeen) {
            VOLMANE_THROW("Group failed in " + std::string(XMLUtils::NameOf(inArrayNode)) +
                          ": as soon as there is a group, we cant have different children - move it to a group "
                          "wihtout replace");
        }
    }

    std::vector<AliasDuplicate> duplicates;
    for (Node* unit : units) {
        bool hasReplace = false;
        for (const Node* replace : XMLUtils::ChildrenNamed(unit, "replace")) {
            hasReplace = true;
            ProduceReplaceDuplicates(replace, unit, inRegistry, duplicates);
        }
        if (!hasReplace) {
            inRegistry.CountExpandedNodes(1, unit);
            duplicates.push_back({AliasMap(), unit});
        }
    }
    VLOG("gui", LOG_NOTICE, "[XML] Array - Duplicate node " << duplicates.size() << " times.");
    return duplicates;
}

void ApplyAliasMap(const AliasMap& inAliases, BasicShared& inRegistry)
{
    for (const auto& [name, text] : inAliases) {
        if (!inRegistry.HasStringConstant(name))
            VOLMANE_THROW("Constant " + name + " has not been defined in string constants");
        // Earlier aliases are already written, so a later one may use them.
        inRegistry.SetStringConstant(name, inRegistry.SubstituteConstants(text));
    }
}

void ExpandArrayNode(const XMLUtils::Node* inArrayNode, BasicShared& inRegistry, std::string_view inTagFilter,
                     const std::function<void(XMLUtils::Node*)>& inCallback, bool inMirrorNumeric)
{
    for (const AliasDuplicate& duplicate : ReplaceNodeGetListOfAliasMap(inArrayNode, inRegistry)) {
        ApplyAliasMap(duplicate.aliases, inRegistry);
        if (inMirrorNumeric) {
            for (const auto& [name, text] : duplicate.aliases) {
                double value = 0.0;
                if (IsWholeDecimalNumber(text, value))
                    inRegistry.SetDoubleConstant(name, value);
            }
        }
        for (Node* child = duplicate.node->first_node(); child; child = child->next_sibling()) {
            if (!IsElement(child) || XMLUtils::NameOf(child) == "replace")
                continue;
            if (!inTagFilter.empty() && XMLUtils::NameOf(child) != inTagFilter)
                continue;
            inRegistry.CountExpandedNodes(1, child);
            inCallback(child);
        }
    }
}

std::vector<ForLoopSource> GetForNodeValues(const XMLUtils::Node* inForNode, BasicShared& inRegistry)
{
    std::vector<ForLoopSource> sources;
    const XMLUtils::NumericConstants& doubles = inRegistry.GetDoubleConstants();
    for (int n = 1;; ++n) {
        const std::string srcName = AttributeName("src", n);
        const Attribute* src = FindOwn(inForNode, srcName);
        if (src == nullptr)
            break;
        const std::string fromName = AttributeName("from", n);
        const std::string toName = AttributeName("to", n);
        const std::string incName = AttributeName("inc", n);
        const std::string inName = AttributeName("in", n);
        const Attribute* fromAttribute = FindOwn(inForNode, fromName);
        const Attribute* toAttribute = FindOwn(inForNode, toName);

        ForLoopSource source;
        source.mName = std::string(XMLUtils::ValueOf(src));
        if (FindOwn(inForNode, inName) != nullptr) {
            if (fromAttribute || toAttribute)
                VOLMANE_THROW("<for>: " + srcName + " can't have both '" + inName + "' and '" + fromName + "'/'" +
                              toName + "' for the same src.");
            const std::string list =
                inRegistry.SubstituteText(XMLUtils::GetRequiredAttribute(inRegistry, inName, inForNode));
            std::vector<std::string> values;
            stlutils::SplitString(list, values, ",");
            values.erase(std::remove(values.begin(), values.end(), std::string()), values.end());
            if (values.empty())
                VOLMANE_THROW("<for>: " + inName + " of " + srcName + " gives no value (" +
                              xml_tools::DescribeNode(inForNode) + ")");
            if (values.size() > BasicShared::kMaxExpandedNodes)
                ThrowLimit("<for>: " + inName + " lists " + std::to_string(values.size()) + " values, more than the " +
                               std::to_string(BasicShared::kMaxExpandedNodes) + " nodes a description may expand",
                           inForNode);
            source.mFrom = values.front();
            source.mTo = values.back();
            source.mNumeric = std::all_of(values.begin(), values.end(), IsNumericListValue);
            source.mCount = values.size();
            source.mValues = std::move(values);
        } else {
            if (fromAttribute == nullptr || toAttribute == nullptr)
                VOLMANE_THROW("<for>: " + srcName + " needs '" + fromName + "' and '" + toName + "', or '" + inName +
                              "'.");
            source.mInclusive = XMLUtils::GetBoolConstantAttributeOr("inclusive", inForNode, nullptr, true, &doubles);
            source.mStep = XMLUtils::GetIntAttribute(incName, inForNode, nullptr, 1, &doubles);
            if (source.mStep <= 0)
                VOLMANE_THROW("<for>: " + incName + " of " + srcName + " must be above 0, not " +
                              std::to_string(source.mStep) + " (" + xml_tools::DescribeNode(inForNode) + ")");
            const std::string_view fromText = XMLUtils::ValueOf(fromAttribute);
            const std::string_view toText = XMLUtils::ValueOf(toAttribute);
            int64_t from = 0;
            int64_t to = 0;
            if (IsOneLetter(fromText) && IsOneLetter(toText)) {
                const char fromLetter = fromText[0];
                char toLetter = toText[0];
                // "to" takes the case of "from".
                if (IsLower(fromLetter) != IsLower(toLetter))
                    toLetter = static_cast<char>(IsLower(fromLetter) ? toLetter - 'A' + 'a' : toLetter - 'a' + 'A');
                source.mFrom = std::string(1, fromLetter);
                source.mTo = std::string(1, toLetter);
                from = fromLetter;
                to = toLetter;
            } else {
                from = EvaluateTruncated(fromText, inRegistry, fromName);
                to = EvaluateTruncated(toText, inRegistry, toName);
                source.mFrom = std::to_string(from);
                source.mTo = std::to_string(to);
                source.mNumeric = true;
            }
            source.mDescending = to < from;
            const uint64_t distance = static_cast<uint64_t>(source.mDescending ? from - to : to - from);
            // The loop ends when its value equals "to": a step that does not divide the distance
            // would pass "to" and never end.
            if (distance % static_cast<uint64_t>(source.mStep) != 0)
                VOLMANE_THROW("<for>: " + srcName + " never reaches " + source.mTo + " from " + source.mFrom +
                              " by steps of " + std::to_string(source.mStep) + " (" +
                              xml_tools::DescribeNode(inForNode) + ")");
            source.mCount = distance / static_cast<uint64_t>(source.mStep) + 1;
            if (source.mCount > BasicShared::kMaxExpandedNodes)
                ThrowLimit("<for>: " + srcName + " makes " + std::to_string(source.mCount) + " passes, more than the " +
                               std::to_string(BasicShared::kMaxExpandedNodes) + " nodes a description may expand",
                           inForNode);
        }
        if (!sources.empty() && sources.back().mCount != source.mCount)
            VOLMANE_THROW("<for>: All src must have the same number of values (" + std::to_string(source.mCount) +
                          " values for " + source.mName + " conflicts with " + std::to_string(sources.back().mCount) +
                          " for previous srcs.");
        sources.push_back(std::move(source));
    }
    if (const Attribute* index = FindOwn(inForNode, "index"); index != nullptr && !sources.empty()) {
        ForLoopSource source;
        source.mName = inRegistry.SubstituteConstants(std::string(XMLUtils::ValueOf(index)));
        source.mFrom = "1";
        source.mTo = std::to_string(sources.back().mCount);
        source.mNumeric = true;
        source.mCount = sources.back().mCount;
        sources.push_back(std::move(source));
    }
    if (sources.empty())
        VOLMANE_THROW("<for>: requires at least one src.");
    return sources;
}

void RunForLoop(const XMLUtils::Node* inForNode, BasicShared& inRegistry, bool inMirrorNumeric,
                const std::function<void()>& inPass)
{
    std::vector<ForLoopSource> sources = GetForNodeValues(inForNode, inRegistry);
    for (;;) {
        bool everyOne = true;
        for (ForLoopSource& source : sources)
            everyOne = source.Step(inRegistry, inMirrorNumeric) && everyOne;
        if (!everyOne)
            return;
        inRegistry.CountExpandedNodes(1, inForNode);
        inPass();
    }
}

void ForLoopSource::Remove(BasicShared& inRegistry, bool inMirrorNumeric) const
{
    inRegistry.RemoveStringConstant(mName);
    if (inMirrorNumeric && mNumeric)
        inRegistry.RemoveDoubleConstant(mName);
}

bool ForLoopSource::Step(BasicShared& inRegistry, bool inMirrorNumeric)
{
    const bool isList = !mValues.empty();
    const bool exhausted = isList ? mPosition >= mValues.size() : (!mCurrent.empty() && mCurrent == mTo);
    if (exhausted) {
        Remove(inRegistry, inMirrorNumeric);
        return false;
    }
    if (mCurrent.empty()) {
        mCurrent = mFrom;
        inRegistry.AddStringConstant(mName, mCurrent, false);
        if (inMirrorNumeric && mNumeric)
            inRegistry.AddDoubleConstant(mName, LeadingNumber<double>(mCurrent), false);
    } else if (isList) {
        if (++mPosition >= mValues.size()) {
            Remove(inRegistry, inMirrorNumeric);
            return false;
        }
        mCurrent = mValues[mPosition];
        inRegistry.SetStringConstant(mName, mCurrent);
        if (inMirrorNumeric && mNumeric)
            inRegistry.SetDoubleConstant(mName, LeadingNumber<int32_t>(mCurrent));
    } else if (mNumeric) {
        // The value stays between "from" and "to", both 32-bit: no overflow.
        const int64_t next = int64_t(LeadingNumber<int32_t>(mCurrent)) + (mDescending ? -int64_t(mStep) : int64_t(mStep));
        mCurrent = std::to_string(next);
        inRegistry.SetStringConstant(mName, mCurrent);
        if (inMirrorNumeric)
            inRegistry.SetDoubleConstant(mName, static_cast<double>(next));
    } else {
        mCurrent = std::string(1, static_cast<char>(mCurrent[0] + (mDescending ? -mStep : mStep)));
        inRegistry.SetStringConstant(mName, mCurrent);
    }
    if (!mInclusive && mCurrent == mTo) {
        Remove(inRegistry, inMirrorNumeric);
        return false;
    }
    return true;
}

void ForLoopSource::JumpToEnd()
{
    // Lists end only when their values run out.
    if (mValues.empty())
        mCurrent = mTo;
}

} // namespace Volmane::JuceVolmaneLib
