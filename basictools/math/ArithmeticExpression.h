#pragma once
// Evaluator of the arithmetic expressions that numeric attributes of the XML descriptions may
// hold, over a table of named numeric constants, and the text-constant helpers around it.
//
// Grammar, lowest precedence first, every binary level left-associative:
//   or:             ||  or
//   and:            &&  and
//   equality:       ==  !=  eq  ne
//   relational:     <  <=  >  >=  lt  le  gt  ge
//   additive:       +  -
//   multiplicative: *  /  %  \ (floor division)  ^ (power)  m (minimum)  M (maximum)
//   unary:          !x  (x)  +x  -x  number  count(...)  constant name
// Spaces may stand anywhere, even inside numbers and multi-character operators. Comparisons
// and logical operators give 1.0 or 0.0; both operands of a logical operator are evaluated.
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include <tsl/robin_map.h>

#include "basictools/CException.h"
#include "basictools/stlutils/utils.h"

namespace ArithmeticExpression {

// The table the GUI layer passes; any table with find(std::string) -> pair<name, double> works.
using NumericConstants = tsl::robin_map<std::string, double>;

// Characters that end a name.
inline constexpr std::string_view kOperatorCharacters = " ()*/\\%+-<>=!&|${";

// How deeply operands may nest (parentheses, signs, negations): the evaluator recurses once per
// level, and a description must not be able to exhaust the stack with it.
inline constexpr uint32_t kMaxExpressionDepth = 256;

struct State {
    const char* text;  // not owned
    uint64_t length;   // number of characters
    uint64_t position; // index of the next character to read
    uint32_t depth = 0; // operands being read, one inside the other
};

// message + " in expression:\n" + text + "\n" + a caret under the current position.
inline std::string FormatErrorContext(const State& state, const std::string& message)
{
    std::string result = message;
    result += " in expression:\n";
    result.append(state.text, state.length);
    result += '\n';
    result.append(state.position, ' ');
    result += "^\n";
    return result;
}

#define VOLMANE_EXPRESSION_ERROR(state, message) VOLMANE_THROW(FormatErrorContext((state), (message)))

namespace detail {

inline bool AtEnd(const State& s) { return s.position >= s.length; }
inline char Current(const State& s) { return s.text[s.position]; }
inline void SkipSpaces(State& s)
{
    while (!AtEnd(s) && Current(s) == ' ')
        ++s.position;
}
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool NonZero(double v) { return v < 0.0 || v > 0.0; }
inline double Truth(bool b) { return b ? 1.0 : 0.0; }

// One more operand level for as long as it lives; refuses a level beyond kMaxExpressionDepth.
class DepthGuard {
public:
    explicit DepthGuard(State& s) : mState(s)
    {
        if (++mState.depth > kMaxExpressionDepth)
            stlutils::ThrowLimitException(
                "Expression nested deeper than " + std::to_string(kMaxExpressionDepth) + " levels: " +
                    stlutils::detail::TextForMessage(std::string(mState.text, mState.length)),
                stlutils::FileNameFromPath(__FILE__, "/\\"), __LINE__);
    }
    ~DepthGuard() { --mState.depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    State& mState;
};

} // namespace detail

// The leading name of remaining, with the number of characters it takes. A name ends at the
// first operator character; "${" + name + "}" gives the name inside, and "${"/"{" ... "}"
// groups inside a name belong to it (a${b}c, x{1}). Empty when an operator character stands
// first.
inline std::pair<std::string_view, size_t> ReadIdentifier(std::string_view remaining)
{
    if (remaining.substr(0, 2) == "${") {
        const size_t close = remaining.find('}', 2);
        if (close == std::string_view::npos)
            return {remaining.substr(2), 2};
        return {remaining.substr(2, close - 2), close + 1};
    }
    size_t from = 0;
    for (;;) {
        const size_t k = remaining.find_first_of(kOperatorCharacters, from);
        if (k == std::string_view::npos)
            return {remaining, remaining.size()};
        const char c = remaining[k];
        if (c == '$' || c == '{') {
            const size_t close = remaining.find('}', k);
            from = close == std::string_view::npos ? k + 1 : close + 1;
            continue;
        }
        if (k == 0)
            return {std::string_view(), 0};
        return {remaining.substr(0, k), k};
    }
}

// Decimal digits with an optional fraction; no sign, no exponent; spaces between the digits
// are skipped (1 000 is 1000).
inline double ReadNumber(State& s)
{
    using namespace detail;
    double value = 0.0;
    for (;;) {
        SkipSpaces(s);
        if (AtEnd(s) || !IsDigit(Current(s)))
            break;
        value = value * 10.0 + (Current(s) - '0');
        ++s.position;
    }
    if (!AtEnd(s) && Current(s) == '.') {
        ++s.position;
        double f = 0.1;
        for (;;) {
            SkipSpaces(s);
            if (AtEnd(s) || !IsDigit(Current(s)))
                break;
            value += (Current(s) - '0') * f;
            f *= 0.1;
            ++s.position;
        }
    }
    return value;
}

// Consumes the characters of op, each after optional spaces, or throws "Unknown operator".
inline void ExpectOperator(State& s, std::string_view op)
{
    using namespace detail;
    SkipSpaces(s);
    const uint64_t start = s.position;
    for (char c : op) {
        SkipSpaces(s);
        if (AtEnd(s) || Current(s) != c) {
            uint64_t count = s.position > start ? s.position - start : 1;
            if (start + count > s.length)
                count = s.length - start;
            VOLMANE_EXPRESSION_ERROR(s, "Unknown operator '" + std::string(s.text + start, count) +
                                            "', did you mean '" + std::string(op) + "' ?");
        }
        ++s.position;
    }
}

template <class Table>
double ParseOr(State& s, const Table& constants);

template <class Table>
double ParseUnary(State& s, const Table& constants)
{
    using namespace detail;
    const DepthGuard level(s);
    SkipSpaces(s);
    if (AtEnd(s))
        VOLMANE_EXPRESSION_ERROR(s, "Unexpected end");
    const char c = Current(s);
    if (c == '!') {
        ++s.position;
        const double v = ParseUnary(s, constants);
        return Truth(v == 0.0 || std::isnan(v));
    }
    if (c == '(') {
        ++s.position;
        const double v = ParseOr(s, constants);
        SkipSpaces(s);
        if (AtEnd(s) || Current(s) != ')')
            VOLMANE_EXPRESSION_ERROR(s, "Mismatched parentheses");
        ++s.position;
        return v;
    }
    if (c == '+') {
        ++s.position;
        return ParseUnary(s, constants);
    }
    if (c == '-') {
        ++s.position;
        return -ParseUnary(s, constants);
    }
    if (IsDigit(c) || c == '.')
        return ReadNumber(s);

    const std::string_view remaining(s.text + s.position, s.length - s.position);
    if (remaining.substr(0, 6) == "count(") {
        s.position += 6;
        const size_t close = remaining.find(')', 6);
        if (close == std::string_view::npos)
            VOLMANE_EXPRESSION_ERROR(s, "Mismatched parentheses for count().");
        const std::string_view inside = remaining.substr(6, close - 6);
        s.position += inside.size() + 1;
        if (inside.empty())
            return 0.0;
        double commas = 0.0;
        for (char ch : inside)
            if (ch == ',')
                commas += 1.0;
        return commas + 1.0;
    }

    const auto [name, consumed] = ReadIdentifier(remaining);
    if (name.empty())
        VOLMANE_EXPRESSION_ERROR(s, "Missing operand");
    const auto found = constants.find(std::string(name));
    if (found == constants.end())
        VOLMANE_EXPRESSION_ERROR(s, "Unknown constant: " + std::string(name));
    s.position += consumed;
    return found->second;
}

template <class Table>
double ParseMultiplicative(State& s, const Table& constants)
{
    using namespace detail;
    double left = ParseUnary(s, constants);
    for (;;) {
        SkipSpaces(s);
        if (AtEnd(s))
            return left;
        const char op = Current(s);
        switch (op) {
        case '*': case '/': case '%': case '\\': case '^': case 'm': case 'M':
            break;
        default:
            return left;
        }
        ++s.position;
        const double right = ParseUnary(s, constants);
        switch (op) {
        case '*': left = left * right; break;
        case '/': left = left / right; break;
        case '%': left = std::fmod(left, right); break;
        case '\\': left = std::floor(left / right); break;
        case '^': left = std::pow(left, right); break;
        case 'm': left = right < left ? right : left; break;
        default: left = right > left ? right : left; break;
        }
    }
}

template <class Table>
double ParseAdditive(State& s, const Table& constants)
{
    using namespace detail;
    double left = ParseMultiplicative(s, constants);
    for (;;) {
        SkipSpaces(s);
        if (AtEnd(s))
            return left;
        const char op = Current(s);
        if (op != '+' && op != '-')
            return left;
        ++s.position;
        const double right = ParseMultiplicative(s, constants);
        left = op == '+' ? left + right : left - right;
    }
}

template <class Table>
double ParseRelational(State& s, const Table& constants)
{
    using namespace detail;
    double left = ParseAdditive(s, constants);
    for (;;) {
        SkipSpaces(s);
        if (AtEnd(s))
            return left;
        const char c = Current(s);
        bool less; // direction of the comparison
        bool orEqual;
        if (c == '<' || c == '>') {
            less = c == '<';
            ++s.position;
            SkipSpaces(s);
            orEqual = !AtEnd(s) && Current(s) == '=';
            if (orEqual)
                ++s.position;
        } else if (c == 'l' || c == 'g') {
            less = c == 'l';
            ++s.position;
            SkipSpaces(s);
            const char next = AtEnd(s) ? '\0' : Current(s);
            if (next != 'e' && next != 't') {
                std::string seen(1, c);
                if (!AtEnd(s))
                    seen += next;
                VOLMANE_EXPRESSION_ERROR(s, "Unknown operator '" + seen + "', did you mean " +
                                                (less ? "'lt' or 'le'" : "'gt' or 'ge'") + " ?");
            }
            orEqual = next == 'e';
            ++s.position;
        } else {
            return left;
        }
        const double right = ParseAdditive(s, constants);
        bool holds;
        if (less)
            holds = orEqual ? left <= right : left < right;
        else
            holds = orEqual ? left >= right : left > right;
        left = Truth(holds);
    }
}

template <class Table>
double ParseEquality(State& s, const Table& constants)
{
    using namespace detail;
    double left = ParseRelational(s, constants);
    for (;;) {
        SkipSpaces(s);
        if (AtEnd(s))
            return left;
        bool equal;
        switch (Current(s)) {
        case '=': ExpectOperator(s, "=="); equal = true; break;
        case '!': ExpectOperator(s, "!="); equal = false; break;
        case 'e': ExpectOperator(s, "eq"); equal = true; break;
        case 'n': ExpectOperator(s, "ne"); equal = false; break;
        default: return left;
        }
        const double right = ParseRelational(s, constants);
        // Equal unless one is less or greater than the other: a NaN is equal to everything.
        const bool same = !(left < right) && !(left > right);
        left = Truth(equal ? same : !same);
    }
}

template <class Table>
double ParseAnd(State& s, const Table& constants)
{
    using namespace detail;
    double left = ParseEquality(s, constants);
    for (;;) {
        SkipSpaces(s);
        if (AtEnd(s))
            return left;
        switch (Current(s)) {
        case '&': ExpectOperator(s, "&&"); break;
        case 'a': ExpectOperator(s, "and"); break;
        default: return left;
        }
        const double right = ParseEquality(s, constants);
        left = Truth(NonZero(left) && NonZero(right));
    }
}

template <class Table>
double ParseOr(State& s, const Table& constants)
{
    using namespace detail;
    double left = ParseAnd(s, constants);
    for (;;) {
        SkipSpaces(s);
        if (AtEnd(s))
            return left;
        switch (Current(s)) {
        case '|': ExpectOperator(s, "||"); break;
        case 'o': ExpectOperator(s, "or"); break;
        default: return left;
        }
        const double right = ParseAnd(s, constants);
        left = Truth(NonZero(left) || NonZero(right));
    }
}

// The value of expression over constants. Throws Volmane::CException, with the expression and a
// caret under the failing position, on any error; constants is never changed.
template <class Table = NumericConstants>
double Evaluate(std::string_view expression, const Table& constants)
{
    State s{expression.empty() ? "" : expression.data(), expression.size(), 0};
    const double value = ParseOr(s, constants);
    if (s.position < s.length)
        VOLMANE_EXPRESSION_ERROR(s, "Unknown character or missing operator");
    return value;
}

#undef VOLMANE_EXPRESSION_ERROR

// Strict ${name} expansion with the text constants: an unknown name throws
// "In string \"" + text + "\", constant not found: " + name.
template <class Table = std::map<std::string, std::string>>
std::string ReplaceConstants(const std::string& text, const Table& table)
{
    return stlutils::detail::ExpandConstants(text, table, true);
}

// The value of the constant called name; otherwise name with every constant name occurring in
// it replaced by its value (constants in ascending name order, each working on the result of
// the ones before) and, when that result is itself a constant's name, that constant's value.
template <class Table = std::map<std::string, std::string>>
std::string GetConstantValue(const std::string& name, const Table& table)
{
    const auto direct = table.find(name);
    if (direct != table.end())
        return direct->second;

    // Each constant rewrites the whole text once, occurrences left to right, the search going on
    // after each inserted value; built into a second text so that the work stays linear.
    std::string text = name;
    std::string next;
    bool replaced = false;
    for (const auto& [constant, value] : table) {
        if (constant.empty()) // would occur everywhere
            continue;
        size_t at = text.find(constant);
        if (at == std::string::npos)
            continue;
        next.clear();
        size_t from = 0;
        for (; at != std::string::npos; at = text.find(constant, from)) {
            next.append(text, from, at - from);
            next += value;
            from = at + constant.size();
            if (next.size() > stlutils::kMaxSubstitutedLength)
                stlutils::detail::ThrowTooLong(name, stlutils::FileNameFromPath(__FILE__, "/\\"), __LINE__);
        }
        next.append(text, from, std::string::npos);
        text.swap(next);
        replaced = true;
    }
    if (text.size() > stlutils::kMaxSubstitutedLength)
        stlutils::detail::ThrowTooLong(name, stlutils::FileNameFromPath(__FILE__, "/\\"), __LINE__);
    if (replaced) {
        const auto renamed = table.find(text);
        if (renamed != table.end())
            return renamed->second;
    }
    return text;
}

} // namespace ArithmeticExpression
