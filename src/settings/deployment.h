#pragma once
// The values that tie a launcher build to one update-server deployment.
// The product uses Deployment::builtIn() (compiled in from the build's cache
// variables); tests and tools build their own.

#include <string>
#include <vector>

#include "platform/text_encoding.h"

namespace orvendal {

struct Deployment {
    std::string updateHostPrefix;   // first label of a server's host name; the server number follows
    std::string updateDomainSuffix; // "." and the domain (may end in ":port")
    int updateServerCount = 1;
    std::string firstPublicKey;     // PEM, SubjectPublicKeyInfo, RSA-2048
    std::string secondPublicKey;    // PEM, tried when the first rejects
    std::string extraCaBundle;      // PEM certificates trusted besides the system store; may be empty
    // The channel read (settings/channel.h): patch/channels/<channel>/
    // instead of patch/; empty reads patch/.
    std::string channel;
    // The player's language when the deployment fixes it ("de"); empty: the
    // system's user interface language.
    std::string language;
    // The translated languages offered ("de", "pt_BR"); empty: every one
    // shipped. English is always offered.
    std::vector<std::string> offeredLanguages;

    // The deployment this executable was built for. Thread-safe, never fails.
    static const Deployment& builtIn();
};

// iconv name of the build's ANSI code page (published paths and documents).
const char* ansiCodePageName();

// The same code page with the Windows identifier configure mapped its name to
// (cmake/WindowsCodePages.cmake; 0 in a Linux build when Windows has none):
// what published paths and documents are read in on either system.
platform::AnsiCodePage ansiCodePage();

} // namespace orvendal
