/*
 * Tests the INI reader by turning each parsed tree back into one line of text, so a single
 * comparison covers order, nesting and trimming. parse describes the tree of a good text, and
 * parseError returns the message thrown for a bad one. Another test runs very deep nesting on a
 * thread with a small stack, and the last ones cover the conversions from text to integers.
 */
#include "config/ini_reader.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sstream>
#include <stdexcept>
#include <string>

namespace orvendal {
namespace {

// The tree in text order: "k=v;" per value, "[name]{...}" per subsection.
// Checks on the way that the order lists, maps, depths and parents agree.
std::string describe(const IniSection& section)
{
    // A map entry missing from its order list would not show up in the text, so the counts are
    // compared first.
    EXPECT_EQ(section.valueOrder.size(), section.values.size());
    EXPECT_EQ(section.sectionOrder.size(), section.sections.size());
    std::string text;
    for (auto entry : section.valueOrder)
        text += entry->first + "=" + entry->second + ";";
    for (auto entry : section.sectionOrder) {
        const IniSection& child = entry->second;
        // Compared by address: a section that moved in memory after its children were linked would
        // fail here.
        EXPECT_EQ(child.parent, &section) << entry->first;
        EXPECT_EQ(child.depth, section.depth + 1) << entry->first;
        text += "[" + entry->first + "]{" + describe(child) + "}";
    }
    return text;
}

std::string parse(const std::string& text)
{
    std::istringstream input(text);
    IniReader reader(input);
    EXPECT_EQ(reader.root().parent, nullptr);
    EXPECT_EQ(reader.root().depth, 0u);
    return describe(reader.root());
}

// The error text, or "no error".
std::string parseError(const std::string& text)
{
    std::istringstream input(text);
    try {
        // The constructor reads the whole text, so syntax errors are thrown here and nothing else
        // has to be called.
        IniReader reader(input);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "no error";
}

// A header drops as many characters from its end as it has opening brackets, whatever they are:
// [[bc) loses two and gives b, [a]] loses one and gives a]. If fewer characters follow the
// brackets, they are all kept, as in [[x. A header with n brackets first closes the open sections
// of level n and deeper.
TEST(IniReader, ReadsTheTree)
{
    struct Case {
        const char* what;
        std::string text;
        std::string tree;
    };
    // The value is trimmed before its comment is cut, so the blank in front of ';' stays. Only one
    // cut is made: at '#' if there is one, otherwise at ';'. So a;b#c gives a;b with its ';'
    // intact.
    const Case cases[] = {
        {"empty text", "", ""},
        {"only blank lines", "\n  \t \n\r\n", ""},
        {"plain pair", "game_version=7\n", "game_version=7;"},
        {"last line without a line feed", "a=1\nb=2", "a=1;b=2;"},
        {"blanks around key and value", "  key \t=\t value  \n", "key=value;"},
        {"comments in the first column", "# note\n; note\nk=v\n", "k=v;"},
        {"';' comment keeps the blank before it", "key = value ; comment", "key=value ;"},
        {"'#' is looked for before ';'", "key = a;b#c", "key=a;b;"},
        {"'#' wins even after ';'", "key = a#b;c", "key=a;"},
        {"value that is only a comment", "key = # nothing", "key=;"},
        {"empty value", "key=", "key=;"},
        {"empty key", "=value", "=value;"},
        {"first '=' splits", "a=b=c", "a=b=c;"},
        {"'#' inside a key is not a comment", "a#b=c", "a#b=c;"},
        {"keys in text order, not sorted", "z=1\na=2\nm=3", "z=1;a=2;m=3;"},
        {"windows line ends", "[s]\r\nk=v\r\n\r\nj=w\r\n", "[s]{k=v;j=w;}"},
        {"same key in two sections", "k=0\n[a]\nk=1\n[b]\nk=2", "k=0;[a]{k=1;}[b]{k=2;}"},
        {"subsection", "[a]\n[[b]]\nk=v", "[a]{[b]{k=v;}}"},
        {"shallower header closes deeper ones", "[a]\n[[b]]\n[[[c]]]\n[d]\nk=v",
         "[a]{[b]{[c]{}}}[d]{k=v;}"},
        {"return to a middle level", "[a]\n[[b]]\n[[[c]]]\n[[e]]\nk=v", "[a]{[b]{[c]{}}[e]{k=v;}}"},
        {"same name under different parents", "[a]\n[[a]]\n[b]\n[[a]]", "[a]{[a]{}}[b]{[a]{}}"},
        {"sections in header order, not sorted", "[z]\n[a]\n[m]", "[z]{}[a]{}[m]{}"},
        {"closing characters are not looked at", "[a)\n[[bc)\n[xy", "[a]{[b]{}}[x]{}"},
        {"short header keeps all after the brackets", "[a]\n[[x", "[a]{[x]{}}"},
        {"empty section name", "[]\nk=v", "[]{k=v;}"},
        {"lone bracket names an empty section", "[\nk=v", "[]{k=v;}"},
        {"section name is not trimmed", "[ a ]", "[ a ]{}"},
        {"surplus closing bracket stays in the name", "[a]]", "[a]]{}"},
        {"indented header", "  [a]  \nk=v", "[a]{k=v;}"},
        {"byte-order mark joins the first key", "\xEF\xBB\xBFk=v", "\xEF\xBB\xBFk=v;"},
        {"bytes above 127 are plain bytes", "n\xE9=v\xFF", "n\xE9=v\xFF;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse(c.text), c.tree) << c.what;
}

TEST(IniReader, ReportsTheFirstErrorWithItsLine)
{
    struct Case {
        const char* what;
        std::string text;
        std::string error;
    };
    // Comment marks count only in the first column, before trimming; an indented one is read as a
    // pair and lacks its '='. A header may go one level deeper than the section open at that
    // point: after [a], two brackets are fine and three are not. Names must differ among siblings
    // only.
    const Case cases[] = {
        {"indented '#' is not a comment", "  # note", "no '=' found on line #1"},
        {"indented ';' is not a comment", "k=v\n  ; note", "no '=' found on line #2"},
        {"text without '='", "[a]\nword\n", "no '=' found on line #2"},
        {"byte-order mark spoils a comment", "\xEF\xBB\xBF# note\nk=v", "no '=' found on line #1"},
        {"repeated key names the second line", "k=1\nk=2", "duplicated key found on line #2"},
        {"repeated key after the comment is cut", "k=1 # one\nk =2", "duplicated key found on line #2"},
        {"repeated empty key", "=1\n=2", "duplicated key found on line #2"},
        {"subsection directly in the root", "[[b]]", "section with wrong depth on line #1"},
        {"skipping a level", "[a]\n[[[c]]]", "section with wrong depth on line #2"},
        {"lone double bracket", "[[", "section with wrong depth on line #1"},
        {"repeated section at the root", "[a]\n[a]", "duplicate section name on the same level on line #2"},
        {"repeated after a deeper one", "[a]\n[[b]]\n[a]", "duplicate section name on the same level on line #3"},
        {"repeated subsection", "[a]\n[[b]]\n[[b]]", "duplicate section name on the same level on line #3"},
        {"repeated empty name", "[]\n[)", "duplicate section name on the same level on line #2"},
        {"comments and blank lines are counted", "# c\n\n; c\r\nk=1\n\r\n  \nk=2",
         "duplicated key found on line #7"},
        {"reading stops at the first error", "bad\n[[x]]\nk=1\nk=1", "no '=' found on line #1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseError(c.text), c.error) << c.what;
}

TEST(IniSection, ValueOfAMissingKeyIsEmpty)
{
    std::istringstream input("a=1\n[s]\nb=2\n");
    IniReader reader(input);
    EXPECT_EQ(reader.root().value("a"), "1");
    // The key b exists in [s] only, and the lookup does not descend into subsections. An empty
    // result does not tell a missing key from an empty value.
    EXPECT_EQ(reader.root().value("b"), "");
    EXPECT_EQ(reader.root().value("A"), "");
    EXPECT_EQ(reader.root().sections.at("s").value("b"), "2");
}

// Headers "[", "[[", ... nested `depth` levels deep, one key on each level;
// `tail` is appended after the deepest one.
std::string nestedText(std::size_t depth, const std::string& tail)
{
    std::string text;
    for (std::size_t level = 1; level <= depth; ++level)
        text += std::string(level, '[') + "n" + std::string(level, ']') + "\nk=" + std::to_string(level) + "\n";
    return text + tail;
}

struct DeepRun {
    std::string text;
    std::size_t reachedDepth = 0;
    std::string error;
};

void* readDeep(void* argument)
{
    auto* run = static_cast<DeepRun*>(argument);
    std::istringstream input(run->text);
    // An exception leaving the thread function would end the process, so the message is stored
    // instead. The reader is destroyed inside this block, and so still on the small stack.
    try {
        IniReader reader(input);
        const IniSection* section = &reader.root();
        while (!section->sections.empty())
            section = &section->sectionOrder.front()->second;
        run->reachedDepth = section->depth;
    } catch (const std::runtime_error& error) {
        run->error = error.what();
    }
    return nullptr;
}

// Runs the reader (construction, use and teardown) on a thread whose stack
// is far smaller than a recursion over every level would need.
DeepRun readOnSmallStack(std::string text)
{
    DeepRun run;
    run.text = std::move(text);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // 128 KiB over 4,000 levels is about 32 bytes each, too little for one stack frame per level.
    // A recursive reader would crash the test program here.
    pthread_attr_setstacksize(&attributes, 128 * 1024);
    pthread_t thread;
    EXPECT_EQ(pthread_create(&thread, &attributes, readDeep, &run), 0);
    // The thread writes to the local run, so it must have ended before run is returned.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    return run;
}

TEST(IniReader, DeepNestingNeedsNoDeepStack)
{
    constexpr std::size_t depth = 4000;
    // [back] closes all 4,000 levels at once. The walk follows first children, so it still goes
    // down the deep branch.
    DeepRun complete = readOnSmallStack(nestedText(depth, "[back]\nk=v\n"));
    EXPECT_EQ(complete.error, "");
    EXPECT_EQ(complete.reachedDepth, depth);

    // A failure at the bottom discards the whole deep tree on the way out.
    DeepRun failed = readOnSmallStack(nestedText(depth, "broken\n"));
    EXPECT_EQ(failed.error, "no '=' found on line #" + std::to_string(2 * depth + 1));
}

// Unlike with strtol, a number out of range gives 0, not the nearest limit. So 0 may mean a real
// zero, no digits or overflow.
TEST(ToInt, ConvertsLikeStrtolInSigned32BitRange)
{
    struct Case {
        std::string text;
        std::int32_t expected;
    };
    // The literal with the zero byte is split because \02 would be read as one octal escape, and
    // the length 3 keeps what follows the zero. Reading stops there, giving 4 and not 42.
    const Case cases[] = {
        {"42", 42},
        {" 42", 42},
        {"\t\n\v\f\r 42", 42},
        {"42abc", 42},
        {"+42", 42},
        {"-42", -42},
        {"00042", 42},
        {"1e3", 1},
        {"12 34", 12},
        {"0", 0},
        {"-0", 0},
        {"", 0},
        {" ", 0},
        {"abc", 0},
        {"0x10", 0},
        {"-", 0},
        {"+-5", 0},
        {"- 5", 0},
        {"2147483647", 2147483647},
        {"2147483648", 0},
        {"-2147483648", INT32_MIN},
        {"-2147483649", 0},
        {"4294967338", 0}, // 2^32 + 42 must not wrap round to 42
        {"99999999999999999999999999", 0},
        {std::string("4\0" "2", 3), 4},
        {"\xEF\xBC\x93", 0}, // full-width digit three
    };
    for (const auto& c : cases)
        EXPECT_EQ(toInt(c.text), c.expected) << '"' << c.text << '"';
}

// File sizes: the same reading in the 64-bit range, so a 5 GB game archive
// keeps its size and nothing beyond the range wraps round.
TEST(ToInt64, ConvertsLikeStrtollInSigned64BitRange)
{
    struct Case {
        std::string text;
        std::int64_t expected;
    };
    // Both limits must come back as themselves while one step beyond gives 0, so a result equal to
    // a limit is no sign of overflow.
    const Case cases[] = {
        {" 42x", 42},
        {"2147483648", 2147483648},
        {"4294967338", 4294967338},
        {"-5000000000", -5000000000},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", 0},
        {"-9223372036854775808", INT64_MIN},
        {"-9223372036854775809", 0},
        {"18446744073709551658", 0}, // 2^64 + 42 must not wrap round to 42
        {"99999999999999999999999999", 0},
        {"", 0},
        {"-", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toInt64(c.text), c.expected) << '"' << c.text << '"';
}

} // namespace
} // namespace orvendal
