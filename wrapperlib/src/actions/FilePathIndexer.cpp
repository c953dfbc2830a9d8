#include "wrapperlib/src/actions/FilePathIndexer.h"

#include <algorithm>
#include <system_error>
#include <vector>

namespace Volmane::WrapperLib {

namespace fs = std::filesystem;

namespace {

// The elements of a generic text; an absolute text starts with the element "/", and a trailing
// separator counts as a "." element.
std::vector<std::string> Elements(const std::string& inGeneric)
{
    std::vector<std::string> elements;
    if (inGeneric.empty())
        return elements;
    if (inGeneric.front() == '/')
        elements.emplace_back("/");
    size_t position = 0;
    while (position <= inGeneric.size()) {
        size_t end = inGeneric.find('/', position);
        if (end == std::string::npos)
            end = inGeneric.size();
        if (end > position)
            elements.push_back(inGeneric.substr(position, end - position));
        position = end + 1;
    }
    if (inGeneric.size() > 1 && inGeneric.back() == '/')
        elements.emplace_back(".");
    return elements;
}

std::string Join(const std::vector<std::string>& inElements)
{
    std::string text;
    for (const std::string& element : inElements) {
        if (element == "/") {
            text += '/';
            continue;
        }
        if (!text.empty() && text.back() != '/')
            text += '/';
        text += element;
    }
    return text;
}

bool Exists(const fs::path& inPath)
{
    std::error_code error;
    return fs::exists(inPath, error);
}

} // namespace

std::string ToGenericText(std::string inText)
{
    std::replace(inText.begin(), inText.end(), '\\', '/');
    return inText;
}

std::string LexicallyNormalPath(const std::string& inText)
{
    const std::vector<std::string> elements = Elements(ToGenericText(inText));
    if (elements.size() == 1 && elements.front() == ".")
        return ".";
    std::vector<std::string> result; // built from the back
    size_t skip = 0;
    for (size_t i = elements.size(); i-- > 0;) {
        const std::string& element = elements[i];
        if (element == ".")
            continue;
        if (element == "..") {
            ++skip;
            continue;
        }
        if (skip > 0) {
            --skip;
            continue;
        }
        result.push_back(element);
    }
    for (; skip > 0; --skip)
        result.emplace_back("..");
    std::reverse(result.begin(), result.end());
    return Join(result);
}

std::string WeaklyCanonicalPath(const std::string& inText)
{
    std::vector<std::string> existing = Elements(ToGenericText(inText));
    std::vector<std::string> rest;
    while (!existing.empty() && !Exists(fs::path(Join(existing)))) {
        rest.insert(rest.begin(), existing.back());
        existing.pop_back();
    }
    const std::string restText = LexicallyNormalPath(Join(rest));
    std::error_code error;
    if (!existing.empty()) {
        const fs::path canonical = fs::canonical(fs::path(Join(existing)), error);
        if (error)
            return {};
        return restText.empty() || restText == "." ? canonical.generic_string()
                                                   : (canonical / restText).generic_string();
    }
    if (restText.empty())
        return {};
    if (!rest.empty() && rest.front() == "/")
        return restText;
    const fs::path current = fs::canonical(fs::current_path(error), error);
    if (error)
        return {};
    return (current / restText).generic_string();
}

bool FilePathIndexer::AddPath(const std::string& inText, int32_t& outIndex)
{
    if (inText.size() > kMaxAddedLength || mCount >= kCapacity) {
        outIndex = -1;
        return false;
    }
    const std::string normal = LexicallyNormalPath(inText);
    if (normal.size() <= kMaxRootLength) {
        for (int32_t i = 0; i < kCapacity; ++i) {
            if (mRoots[static_cast<size_t>(i)] == normal && !normal.empty()) {
                outIndex = i;
                return true;
            }
        }
    }
    for (int32_t i = 0; i < kCapacity; ++i) {
        if (mRoots[static_cast<size_t>(i)].empty()) {
            // An empty text names the first free slot without taking it.
            if (!normal.empty()) {
                mRoots[static_cast<size_t>(i)] = normal;
                ++mCount;
            }
            outIndex = i;
            return true;
        }
    }
    return false;
}

bool FilePathIndexer::SetRoot(int32_t inIndex, const std::string& inText)
{
    if (inText.size() > kMaxRootLength || inIndex < 0 || inIndex >= kCapacity)
        return false;
    std::string& slot = mRoots[static_cast<size_t>(inIndex)];
    const bool wasUsed = !slot.empty();
    slot = inText.empty() ? std::string() : LexicallyNormalPath(inText);
    if (!wasUsed && !slot.empty())
        ++mCount;
    else if (wasUsed && slot.empty())
        --mCount;
    return true;
}

SamplesResult FilePathIndexer::GetRootText(int32_t inIndex, std::string& outText) const
{
    if (inIndex < 0 || inIndex >= kCapacity || mRoots[static_cast<size_t>(inIndex)].empty())
        return ePathNotInIndexer;
    outText = mRoots[static_cast<size_t>(inIndex)];
    return eSuccess;
}

std::string FilePathIndexer::GetErrorText(uint32_t inCode)
{
    static constexpr std::array<const char*, 11> kTexts = {
        "Success",
        "Internal error",
        "Indexer not found",
        "Path not found in indexer",
        "Path doesn't exist on filesystem",
        "Invalid folder path format",
        "File not found on filesystem",
        "Invalid filename format",
        "Invalid node dependency",
        "Empty sample",
        "Path to sample file is too long",
    };
    return inCode < kTexts.size() ? kTexts[inCode] : std::string();
}

} // namespace Volmane::WrapperLib
