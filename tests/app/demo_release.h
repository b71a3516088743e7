#pragma once
// A small demo game, its release tree made by orvendal-publish with the
// build's demo signing keys, and a program directory with the built launcher.

#include <filesystem>
#include <map>
#include <string>

#include "support/temp_dir.h"

namespace orvendal::test {

// Relative path -> content of every file of the demo game (a few hundred
// KiB in nested directories, and system/Velquin.exe, a client that appends
// "Velquin started" to ../velquin-started.log).
std::map<std::string, std::string> demoGameFiles();

// Writes the files under `directory` (the client executable).
void writeGame(const std::filesystem::path& directory, const std::map<std::string, std::string>& files);

class ReleaseTree {
public:
    const std::filesystem::path& root() const { return tree_.path(); }
    // release + version documents for `version`, signed with the first demo key.
    void publish(const std::filesystem::path& game, int version);
    void publishNews(const std::string& text);
    // The gzip copy of a published file.
    std::filesystem::path copyOf(int version, const std::string& path) const;

private:
    TempDir tree_;
};

// Three news entries with web links.
std::string demoNews();

// Copies the built launcher into `programDirectory` as Orvendal.exe.
std::filesystem::path installLauncher(const std::filesystem::path& programDirectory);

// Every regular file under `directory`, relative path -> content.
std::map<std::string, std::string> filesUnder(const std::filesystem::path& directory);

} // namespace orvendal::test
