#pragma once
// The values that tie a launcher build to one update-server deployment.
// The product uses Deployment::builtIn() (compiled in from the build's cache
// variables); tests and tools build their own.

#include <string>

namespace orvendal {

struct Deployment {
    std::string updateHostPrefix;   // first label of a server's host name; the server number follows
    std::string updateDomainSuffix; // "." and the domain (may end in ":port")
    int updateServerCount = 1;
    std::string firstPublicKey;     // PEM, SubjectPublicKeyInfo, RSA-2048
    std::string secondPublicKey;    // PEM, tried when the first rejects
    std::string extraCaBundle;      // PEM certificates trusted besides the system store; may be empty

    // The deployment this executable was built for. Thread-safe, never fails.
    static const Deployment& builtIn();
};

// iconv name of the build's ANSI code page (published paths and documents).
const char* ansiCodePageName();

} // namespace orvendal
