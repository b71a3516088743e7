#include "config/ini_reader.h"

#include <stdexcept>
#include <string_view>

namespace orvendal {
namespace {

constexpr std::string_view blanks = " \t\r\n";

std::string_view trimmed(std::string_view text)
{
    std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    std::size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

} // namespace

IniSection::~IniSection()
{
    // The default teardown would recurse once per nesting level; a published
    // document may nest deeply enough to exhaust the patcher thread's stack.
    // Detach every level's children first so that each destructor is shallow.
    if (sections.empty())
        return;
    std::vector<std::map<std::string, IniSection>> pending;
    pending.push_back(std::move(sections));
    while (!pending.empty()) {
        std::map<std::string, IniSection> level = std::move(pending.back());
        pending.pop_back();
        for (auto& entry : level)
            if (!entry.second.sections.empty())
                pending.push_back(std::move(entry.second.sections));
    }
}

std::string IniSection::value(const std::string& key) const
{
    auto found = values.find(key);
    return found == values.end() ? std::string() : found->second;
}

IniReader::IniReader(std::istream& input)
    : input_(&input)
{
    while (std::getline(*input_, line_)) {
        ++lineNumber_;
        // Comments are recognised in the first column only, before trimming.
        if (!line_.empty() && (line_.front() == '#' || line_.front() == ';'))
            continue;
        std::string_view text = trimmed(line_);
        if (text.empty())
            continue;
        if (text.front() == '[')
            readHeader(text);
        else
            readKeyValue(text);
    }
}

void IniReader::readHeader(std::string_view text)
{
    std::size_t depth = text.find_first_not_of('[');
    if (depth == std::string_view::npos)
        depth = text.size();
    // The closing characters are not looked at: the name is what remains
    // after dropping as many characters at the end as there are brackets.
    std::string name(2 * depth <= text.size() ? text.substr(depth, text.size() - 2 * depth) : text.substr(depth));

    if (depth > current_->depth + 1)
        fail("section with wrong depth");
    IniSection* parent = current_;
    if (depth != current_->depth + 1)
        for (std::size_t level = current_->depth; level >= depth; --level)
            parent = parent->parent;

    auto [entry, inserted] = parent->sections.try_emplace(std::move(name));
    IniSection& section = entry->second;
    if (section.depth != 0)
        fail("duplicate section name on the same level");
    section.depth = depth;
    section.parent = parent;
    parent->sectionOrder.push_back(entry);
    current_ = &section;
}

void IniReader::readKeyValue(std::string_view text)
{
    std::size_t equals = text.find('=');
    if (equals == std::string_view::npos)
        fail("no '=' found");
    std::string key(trimmed(text.substr(0, equals)));
    std::string_view value = trimmed(text.substr(equals + 1));
    // A '#' anywhere starts a comment; ';' does so only when there is no '#'.
    std::size_t comment = value.find('#');
    if (comment == std::string_view::npos)
        comment = value.find(';');
    value = value.substr(0, comment);

    auto [entry, inserted] = current_->values.try_emplace(std::move(key), value);
    if (!inserted)
        fail("duplicated key found");
    current_->valueOrder.push_back(entry);
}

void IniReader::fail(const char* reason) const
{
    throw std::runtime_error(std::string(reason) + " on line #" + std::to_string(lineNumber_));
}

} // namespace orvendal
