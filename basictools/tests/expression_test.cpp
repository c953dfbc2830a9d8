#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>

#include "basictools/CException.h"
#include "basictools/math/ArithmeticExpression.h"

namespace {

ArithmeticExpression::NumericConstants Constants()
{
    return {{"width", 10.0},
            {"height", 4.0},
            {"nan", std::numeric_limits<double>::quiet_NaN()},
            {"a${b}c", 7.0},
            {"x{1}", 8.0},
            {"w", 2.0}};
}

} // namespace

TEST(ArithmeticExpression, Values)
{
    struct Case {
        const char* expression;
        double value;
    };
    const Case cases[] = {
        // precedence and associativity
        {"1 + 2 * 3", 7},
        {"(1 + 2) * 3", 9},
        {"10 - 2 - 3", 5},
        {"100 / 10 / 5", 2},
        {"2 * 3 ^ 2", 36}, // ^ shares the level of *
        {"2 ^ 3 ^ 2", 64},
        {"-2 ^ 2", 4}, // unary minus binds tighter
        {"--3", 3},
        {"+-+3", -3},
        {"1 + 2 == 3", 1},
        {"1 or 0 and 0", 1},
        {"0 and 0 or 1", 1},
        {"2 * (3 + 4) m 10", 10},
        // multiplicative family
        {"7 \\ 2", 3},
        {"-7 \\ 2", -4},
        {"-7 % 3", -1},
        {"7 % -3", 1},
        {"3 m 5", 3},
        {"5 m 3", 3},
        {"3 M 5", 5},
        {"5 M 3", 5},
        {"1 / 0", std::numeric_limits<double>::infinity()},
        // comparisons and logic, symbols and words
        {"1 < 2 and 3 >= 3", 1},
        {"1 < 2 < 3", 1}, // (1 < 2) < 3
        {"3 > 2 > 1", 0}, // (3 > 2) > 1
        {"1 < = 1", 1},
        {"1 lt 2", 1},
        {"2 le 2", 1},
        {"3 gt 2", 1},
        {"2 ge 3", 0},
        {"2 eq 2.0", 1},
        {"2 ne 2", 0},
        {"2 != 3", 1},
        {"1 = = 1", 1},
        {"0 || 0", 0},
        {"0 or 2", 1},
        {"1 && 0", 0},
        {"1 & & 1", 1},
        {"-1 and 1", 1},
        {"!0", 1},
        {"!3", 0},
        {"!!3", 1},
        {"! nan", 1},
        {"nan == 5", 1}, // a NaN is equal to everything
        {"nan != 5", 0},
        {"nan or 0", 0}, // and counts as zero
        // numbers
        {"1 2", 12},
        {"1 000", 1000},
        {".5", 0.5},
        {"3.", 3},
        {"1 . 2 5", 1.25},
        {"  42  ", 42},
        // count()
        {"count(a, b, c)", 3},
        {"count()", 0},
        {"count(x)", 1},
        {"1 + count(,)", 3},
        {"count(1+)", 1}, // not evaluated
        // constants
        {"width + 2", 12},
        {"${width} + 2", 12},
        {"width M height", 10},
        {"a${b}c", 7},
        {"x{1} - 1", 7},
        {"(width-height)*w", 12},
    };
    const auto constants = Constants();
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ArithmeticExpression::Evaluate(c.expression, constants), c.value) << c.expression;
}

TEST(ArithmeticExpression, AnyTableWithFindWorks)
{
    const std::map<std::string, double> ordered{{"margin", 3.5}};
    EXPECT_DOUBLE_EQ(ArithmeticExpression::Evaluate("margin * 2", ordered), 7.0);
}

TEST(ArithmeticExpression, ErrorsCarryTheExpressionAndACaret)
{
    struct Case {
        const char* expression;
        const char* message;
        size_t caret;
    };
    const Case cases[] = {
        {"2 x", "Unknown character or missing operator", 2},
        {"1.2.3", "Unknown character or missing operator", 3},
        {"(1) (2)", "Unknown character or missing operator", 4},
        {"${width", "Unknown character or missing operator", 2}, // only "${" is consumed
        {"2 o 3", "Unknown operator 'o ', did you mean 'or' ?", 4},
        {"2 o", "Unknown operator 'o', did you mean 'or' ?", 3},
        {"1 a 2", "Unknown operator 'a ', did you mean 'and' ?", 4},
        {"1 an 2", "Unknown operator 'an ', did you mean 'and' ?", 5},
        {"1 & 2", "Unknown operator '& ', did you mean '&&' ?", 4},
        {"1 | 2", "Unknown operator '| ', did you mean '||' ?", 4},
        {"1 = 2", "Unknown operator '= ', did you mean '==' ?", 4},
        {"1 ! 2", "Unknown operator '! ', did you mean '!=' ?", 4},
        {"1 ex 2", "Unknown operator 'e', did you mean 'eq' ?", 3},
        {"1 n 2", "Unknown operator 'n ', did you mean 'ne' ?", 4},
        {"1 lx 2", "Unknown operator 'lx', did you mean 'lt' or 'le' ?", 3},
        {"1 l  2", "Unknown operator 'l2', did you mean 'lt' or 'le' ?", 5},
        {"1 g", "Unknown operator 'g', did you mean 'gt' or 'ge' ?", 3},
        {"(1 + 2", "Mismatched parentheses", 6},
        {"((1)", "Mismatched parentheses", 4},
        {"count(1, 2", "Mismatched parentheses for count().", 6},
        {"", "Unexpected end", 0},
        {"2 *", "Unexpected end", 3},
        {"-", "Unexpected end", 1},
        {"* 2", "Missing operand", 0},
        {"1 + )", "Missing operand", 4},
        {"nope + 1", "Unknown constant: nope", 0},
        {"1 + ${nope}", "Unknown constant: nope", 4},
        {"2 max 3", "Unknown constant: ax", 3}, // "m" is the minimum operator
    };
    const auto constants = Constants();
    for (const Case& c : cases) {
        const std::string expected = std::string(c.message) + " in expression:\n" + c.expression + "\n" +
                                     std::string(c.caret, ' ') + "^\n";
        try {
            ArithmeticExpression::Evaluate(c.expression, constants);
            ADD_FAILURE() << "no exception for " << c.expression;
        } catch (const Volmane::CException& e) {
            const std::string what = e.what();
            EXPECT_EQ(what.substr(0, expected.size()), expected) << c.expression;
            EXPECT_EQ(what.substr(expected.size(), 24), "(ArithmeticExpression.h:") << c.expression;
        }
    }
}

TEST(ArithmeticExpression, ReadIdentifier)
{
    struct Case {
        const char* text;
        const char* name;
        size_t consumed;
    };
    const Case cases[] = {
        {"abc+1", "abc", 3},    {"abc", "abc", 3},       {"${a}b", "a", 4},     {"${ab", "ab", 2},
        {"${}", "", 3},         {"a${b}c+1", "a${b}c", 6}, {"x{1} ", "x{1}", 4}, {"a$b", "a$b", 3},
        {"{a}+", "{a}", 3},     {"+a", "", 0},           {" a", "", 0},         {"", "", 0},
        {"a.b*2", "a.b", 3},
    };
    for (const Case& c : cases) {
        const auto [name, consumed] = ArithmeticExpression::ReadIdentifier(c.text);
        EXPECT_EQ(name, c.name) << c.text;
        EXPECT_EQ(consumed, c.consumed) << c.text;
    }
}

TEST(ArithmeticExpression, NestingIsBoundedWithoutExhaustingTheStack)
{
    const ArithmeticExpression::NumericConstants none;
    const auto limitMessage = [&](const std::string& expression) -> std::string {
        try {
            ArithmeticExpression::Evaluate(expression, none);
        } catch (const Volmane::CLimitException& e) {
            return e.GetMessage().substr(0, 42);
        }
        return "<no limit>";
    };
    // 256 levels: 255 signs and the number.
    EXPECT_EQ(ArithmeticExpression::Evaluate(std::string(255, '-') + "1", none), -1.0);
    EXPECT_EQ(ArithmeticExpression::Evaluate(std::string(255, '(') + "2" + std::string(255, ')'), none), 2.0);
    EXPECT_EQ(limitMessage(std::string(256, '-') + "1"), "Expression nested deeper than 256 levels: ");
    EXPECT_EQ(limitMessage(std::string(256, '!') + "1"), "Expression nested deeper than 256 levels: ");
    // A hostile text deep enough to overflow any stack ends in the same error.
    EXPECT_EQ(limitMessage(std::string(1000000, '(') + "1"), "Expression nested deeper than 256 levels: ");
    // The depth is per operand chain, not per expression: many shallow groups are fine.
    std::string wide = "0";
    for (int i = 0; i < 5000; ++i)
        wide += " + (1)";
    EXPECT_EQ(ArithmeticExpression::Evaluate(wide, none), 5000.0);
}
