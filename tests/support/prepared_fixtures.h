#pragma once
// Reference files made by independent tools (openssl, gzip, sha256sum) that
// only the Linux side has. A Linux test makes them on first use, once per
// process; a Windows test under Wine finds them where the Linux host made
// them before starting it (wine-test-host --fixtures KIND, which exports
// ORVENDAL_TEST_FIXTURES). Tests read them as plain files:
//
//   const auto dir = preparedFixtures("signatures");
//   std::string key = readFile(dir / "first.pem");
//
// Kinds and what they hold are listed in fixture_makers.h.

#include <filesystem>
#include <string_view>

namespace orvendal::test {

// The directory holding the fixtures of `kind`. Throws std::runtime_error
// when they are not there and cannot be made here.
std::filesystem::path preparedFixtures(std::string_view kind);

} // namespace orvendal::test
