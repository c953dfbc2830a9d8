#include "basictools/BasicShared.h"

#include <cmath>

#include "basictools/CException.h"
#include "basictools/math/ArithmeticExpression.h"
#include "basictools/stlutils/utils.h"
#include "basictools/xml/xml_tools.h"

namespace Volmane::JuceVolmaneLib {

namespace {

// The attribute's text with the constants applied; empty when the node has no such attribute.
std::string SubstitutedAttribute(const BasicShared& inShared, const BasicShared::Node* inNode, std::string_view inName)
{
    const xml_tools::Attribute* attribute = xml_tools::FindAttribute(inNode, inName);
    if (attribute == nullptr)
        return {};
    return inShared.SubstituteConstants(std::string(attribute->value(), attribute->value_size()));
}

// The two texts of a connection end after the half-pair checks: true when both are given.
bool ReadConnectionEnd(const BasicShared& inShared, const BasicShared::Node* inNode, const char* inFirst,
                       const char* inSecond, std::string& outFirst, std::string& outSecond)
{
    outFirst = SubstitutedAttribute(inShared, inNode, inFirst);
    outSecond = SubstitutedAttribute(inShared, inNode, inSecond);
    const std::string tag(inNode->name(), inNode->name_size());
    if (!outFirst.empty() && outSecond.empty())
        VOLMANE_THROW(tag + ": can't have attribute " + inFirst + " without attribute " + inSecond + ".");
    if (outFirst.empty() && !outSecond.empty())
        VOLMANE_THROW(tag + ": can't have attribute " + inSecond + " without attribute " + inFirst + ".");
    return !outFirst.empty();
}

} // namespace

BasicShared::BasicShared() = default;
BasicShared::~BasicShared() = default;

std::string BasicShared::SubstituteText(const std::string& inText) const
{
    return SubstituteConstants(inText);
}

void BasicShared::SetSyntaxVersion(int32_t inVersion)
{
    mSyntaxVersion = inVersion;
    mBracedSyntax = inVersion >= 2;
}

std::string BasicShared::SubstituteConstants(const std::string& inText) const
{
    if (mBracedSyntax)
        return ArithmeticExpression::ReplaceConstants(inText, mStringConstants);
    return ArithmeticExpression::GetConstantValue(inText, mStringConstants);
}

std::string BasicShared::SubstituteConstantsLenient(const std::string& inText) const
{
    if (mBracedSyntax)
        return stlutils::ReplaceConstantsLenient(inText, mStringConstants);
    return ArithmeticExpression::GetConstantValue(inText, mStringConstants);
}

void BasicShared::CheckName(std::string_view inName)
{
    if (inName.empty() || inName.front() == '-' || (inName.front() >= '0' && inName.front() <= '9'))
        VOLMANE_THROW("Constants can't begin with a '-' or a number: " + std::string(inName));
}

std::optional<std::string> BasicShared::FindStringConflict(std::string_view inName) const
{
    if (mBracedSyntax)
        return std::nullopt;
    for (const auto& [name, value] : mStringConstants) {
        const std::string_view existing(name);
        if (existing.find(inName) != std::string_view::npos || inName.find(existing) != std::string_view::npos)
            return name;
    }
    return std::nullopt;
}

void BasicShared::AddStringConstant(const std::string& inName, const std::string& inValue, bool inIgnoreIfExists)
{
    if (const std::optional<std::string> other = FindStringConflict(inName); other && *other != inName)
        VOLMANE_THROW("Conflict in constant names (one is a substring of the other): " + inName + " vs " + *other +
                      " ");
    if (mStringConstants.count(inName) != 0) {
        if (inIgnoreIfExists)
            return;
        VOLMANE_THROW("String constant " + inName + " already exists !");
    }
    mStringConstants.emplace(inName, inValue);
}

void BasicShared::AddColorConstant(const std::string& inName, uint32_t inArgb, bool inIgnoreIfExists)
{
    if (mColourConstants.count(inName) != 0) {
        if (inIgnoreIfExists)
            return;
        VOLMANE_THROW("Color constant " + inName + " already exists !");
    }
    mColourConstants.emplace(inName, inArgb);
}

void BasicShared::AddDoubleConstant(const std::string& inName, double inValue, bool inIgnoreIfExists)
{
    if (mDoubleConstants.count(inName) != 0) {
        if (inIgnoreIfExists)
            return;
        // No blank before "already": the text the description files' authors know.
        VOLMANE_THROW("Double constant " + inName + "already exists !");
    }
    mDoubleConstants.emplace(inName, inValue);
}

void BasicShared::SetStringConstant(const std::string& inName, const std::string& inValue)
{
    mStringConstants[inName] = inValue;
}

void BasicShared::SetColorConstant(const std::string& inName, uint32_t inArgb)
{
    mColourConstants[inName] = inArgb;
}

void BasicShared::SetDoubleConstant(const std::string& inName, double inValue)
{
    GetDoubleConstantRef(inName) = inValue;
}

double& BasicShared::GetDoubleConstantRef(const std::string& inName)
{
    // robin_map moves its values on rehash: the reference holds until the next insertion.
    auto found = mDoubleConstants.find(inName);
    if (found == mDoubleConstants.end())
        found = mDoubleConstants.emplace(inName, 0.0).first;
    return found.value();
}

void BasicShared::RemoveStringConstant(const std::string& inName)
{
    mStringConstants.erase(inName);
}

void BasicShared::RemoveColorConstant(const std::string& inName)
{
    mColourConstants.erase(inName);
}

void BasicShared::RemoveDoubleConstant(const std::string& inName)
{
    mDoubleConstants.erase(inName);
}

void BasicShared::ClearDoubleConstants()
{
    mDoubleConstants.clear();
}

const std::string& BasicShared::GetStringConstant(const std::string& inName) const
{
    const auto found = mStringConstants.find(inName);
    if (found == mStringConstants.end())
        VOLMANE_THROW("String constant is missing : " + inName);
    return found->second;
}

std::optional<uint32_t> BasicShared::FindColourConstant(std::string_view inText) const
{
    std::string_view name = inText;
    if (name.size() >= 3 && name.substr(0, 2) == "${" && name.back() == '}')
        name = name.substr(2, name.size() - 3);
    else if (name.size() >= 2 && name.front() == '{' && name.back() == '}')
        name = name.substr(1, name.size() - 2);
    const auto found = mColourConstants.find(std::string(name));
    if (found == mColourConstants.end())
        return std::nullopt;
    return found->second;
}

bool BasicShared::IsUsingPlaylists() const
{
    const auto found = mDoubleConstants.find("IS_USING_PLAYLISTS");
    if (found == mDoubleConstants.end() || std::isnan(found->second))
        return true;
    return found->second == 1.0;
}

DeclarativeUI::Signals* BasicShared::ReadSignalAttributes(const Node* inNode, std::string& outSignal,
                                                          std::string& outSource)
{
    if (!ReadConnectionEnd(*this, inNode, "signal", "src", outSignal, outSource))
        return nullptr;
    DeclarativeUI::Signals* const source = GetSignalSource(outSource);
    if (source == nullptr)
        VOLMANE_THROW(std::string(inNode->name(), inNode->name_size()) + ": Connector src (" + outSource +
                      ") not found on component or listener");
    return source;
}

DeclarativeUI::Slots* BasicShared::ReadSlotAttributes(const Node* inNode, std::string& outSlot, std::string& outTarget)
{
    if (!ReadConnectionEnd(*this, inNode, "dest", "slot", outTarget, outSlot))
        return nullptr;
    DeclarativeUI::Slots* const target = GetSlotTarget(outTarget);
    if (target == nullptr)
        VOLMANE_THROW(std::string(inNode->name(), inNode->name_size()) + ": Connector dest (" + outTarget +
                      ") not found on component or listener");
    return target;
}

void BasicShared::CountExpandedNodes(uint64_t inCount, const Node* inNode)
{
    mExpandedNodes += inCount;
    if (mExpandedNodes > kMaxExpandedNodes)
        throw CLimitException("The description expands to more than " + std::to_string(kMaxExpandedNodes) +
                                  " nodes (at " + xml_tools::DescribeNode(inNode) + ")",
                              stlutils::FileNameFromPath(__FILE__, "/\\"), __LINE__, true);
}

const std::string& GetConstStringAlias(const BasicShared& inShared, const std::string& inName)
{
    return inShared.GetStringConstant(inName);
}

} // namespace Volmane::JuceVolmaneLib
