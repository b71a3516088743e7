#pragma once
// What a started program holds of its starter: a shell script records its
// open descriptors, a test reads the record.
//
//   script(path, descriptorListing(dir / "fds"));
//   ... start it ...
//   EXPECT_EQ(standardDescriptors(readFile(dir / "fds")), (std::vector<int>{0, 1, 2}));

#include <filesystem>
#include <string>
#include <vector>

namespace orvendal::test {

// Shell lines that write the numbers of the shell's open descriptors, one a
// line, into `record`, whole (by a rename), so that a reader never sees half.
std::string descriptorListing(const std::filesystem::path& record);

// The descriptor numbers below 10 of such a record, sorted: the shell keeps
// its own (the script it reads) from 10 up.
std::vector<int> standardDescriptors(const std::string& listing);

} // namespace orvendal::test
