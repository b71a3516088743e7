#pragma once
// Reader for INI text with nested sections ("[a]", "[[b]]", ...). Keys, names
// and values are byte strings compared byte for byte. Runs on whichever thread
// constructs it; no shared state.

#include <cstdint>
#include <istream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace orvendal {

// One section of the tree. The order lists and the children's `parent` point
// into this object's maps, so a section is neither copied nor moved: it lives
// where the reader made it.
struct IniSection {
    std::map<std::string, std::string> values;
    std::map<std::string, IniSection> sections;
    std::vector<std::map<std::string, std::string>::iterator> valueOrder;
    std::vector<std::map<std::string, IniSection>::iterator> sectionOrder;
    IniSection* parent = nullptr;
    std::size_t depth = 0;

    IniSection() = default;
    IniSection(const IniSection&) = delete;
    IniSection& operator=(const IniSection&) = delete;
    // Tears the subtree down without recursion, however deep the nesting.
    ~IniSection();

    // The value stored for `key`, or empty text when there is none.
    std::string value(const std::string& key) const;
};

class IniReader {
public:
    // Reads the whole stream into root(). Throws std::runtime_error with
    // "<reason> on line #<n>" at the first malformed line; later lines are not
    // read. Stack use does not grow with the nesting depth.
    explicit IniReader(std::istream& input);
    IniReader(const IniReader&) = delete;
    IniReader& operator=(const IniReader&) = delete;

    const IniSection& root() const { return root_; }

private:
    // Both take the trimmed, non-empty line.
    void readHeader(std::string_view text);
    void readKeyValue(std::string_view text);
    [[noreturn]] void fail(const char* reason) const;

    IniSection root_;
    IniSection* current_ = &root_;
    std::istream* input_;
    std::string line_;
    std::uint64_t lineNumber_ = 0;
};

// Decimal text to a signed 32-bit number in the manner of strtol base 10:
// leading white space and one sign are accepted, reading stops at the first
// non-digit. 0 when there is no digit or the value is out of range. Never throws.
std::int32_t toInt(const std::string& text);

// The same in the signed 64-bit range: the sizes a file list publishes.
std::int64_t toInt64(const std::string& text);

} // namespace orvendal
