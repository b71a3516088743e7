/*
 * Builds the shell line that records a shell's open descriptors, and parses such a record back
 * into numbers.
 */
#include "support/descriptor_listing.h"

#include <algorithm>
#include <sstream>

namespace orvendal::test {

std::string descriptorListing(const std::filesystem::path& record)
{
    const std::string r = record.string();
    // $$ is the shell's own process id, so the shell's descriptors are listed and not those of ls.
    return "ls /proc/$$/fd > '" + r + ".part' && mv '" + r + ".part' '" + r + "'\n";
}

std::vector<int> standardDescriptors(const std::string& listing)
{
    std::vector<int> numbers;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        if (std::stoi(line) < 10)
            numbers.push_back(std::stoi(line));
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

} // namespace orvendal::test
