#pragma once
// The User-Agent every request carries: the launcher, its version and the
// system, e.g. "Orvendal/1.02 (Linux 6.1.0-18-amd64; x86_64)". Built once;
// thread-safe.

#include <string>

namespace orvendal {

const std::string& userAgent();

} // namespace orvendal
