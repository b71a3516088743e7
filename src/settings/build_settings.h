#pragma once
// Constants fixed at build time. Deployment-specific values (server naming,
// keys, extra CA) live in Deployment (settings/deployment.h); the game's
// identity (gameName, publisherName, launcherVersion and launcherVersionText,
// gameExecutablePath and gameArguments, launcherExecutableName,
// instanceMutexName, playerFiles) comes from the configure-time settings of
// cmake/Identity.cmake through the generated identity_values.h.

#include <cstddef>
#include <string>
#include <string_view>

#include "identity_values.h"

namespace orvendal {

inline constexpr std::string_view patchPath = "/patch";
inline constexpr std::string_view versionFileName = "/latest.txt";
inline constexpr std::string_view versionSignatureName = "/latest.sig";
inline constexpr std::string_view launcherDownloadName = "/latest_launcher.exe";
inline constexpr std::string_view fileListName = "/checksums.txt";
inline constexpr std::string_view fileListSignatureName = "/checksums.sig";
inline constexpr std::string_view newsFileName = "/news.txt";
inline constexpr std::string_view newsSignatureName = "/news.sig";
// Every signature once more under the SHA-256 of the document it signs
// (64 lower-case hex digits), in this folder beside the documents
// ("/signatures/<digest>.sig"): such a file never changes, so a cache that
// holds the halves of a pair from two publishes still serves the signature
// of the document it gave.
inline constexpr std::string_view digestSignaturesFolder = "/signatures";
inline constexpr std::string_view digestSignatureExtension = ".sig";
// The branches a channel offers its players (patcher/branches.h).
inline constexpr std::string_view branchesFileName = "/branches.txt";
inline constexpr std::string_view branchesSignatureName = "/branches.sig";

inline constexpr std::wstring_view settingsFileName = L"\\Orvendal.ini";
inline constexpr std::wstring_view uninstallRecordName = L"\\unins.ini";
// What the last run that ended well knew of each installed file
// (patcher/installed_files.h).
inline constexpr std::wstring_view installedFilesName = L"\\installed_files.txt";
inline constexpr std::wstring_view launcherDownloadFileName = L"/latest_launcher.download";
inline constexpr std::wstring_view launcherBackupFileName = L"/old_launcher.bak";
// The SHA-256 of a published launcher that was refused as no program for
// this system (patcher/refused_launcher.h).
inline constexpr std::wstring_view refusedLauncherFileName = L"\\refused_launcher.txt";
// The installation's bucket in a staged rollout, drawn once
// (patcher/rollout_bucket.h).
inline constexpr std::wstring_view rolloutBucketFileName = L"\\rollout_bucket.txt";
// The download speed limit the player chose, kept between starts
// (patcher/speed_limit_file.h).
inline constexpr std::wstring_view speedLimitFileName = L"\\speed_limit.txt";
// The branch the player chose (patcher/chosen_branch.h).
inline constexpr std::wstring_view chosenBranchFileName = L"\\branch.txt";

// Files the update works on at once; 1 updates them one after another in
// list order. Set at configure time (ORVENDAL_FILE_UPDATE_CONCURRENCY).
#ifndef ORVENDAL_FILE_UPDATE_CONCURRENCY
#define ORVENDAL_FILE_UPDATE_CONCURRENCY 8
#endif
inline constexpr int fileUpdateConcurrency = ORVENDAL_FILE_UPDATE_CONCURRENCY;
static_assert(fileUpdateConcurrency >= 1, "at least one file at a time");

// Requests a run has in flight at once on a server that answers over HTTP/2,
// as streams of one connection: as many as common servers take on one
// (nginx's default is 128), however few files are unpacked at once.
inline constexpr int transferStreams = 128;
// Connections to a server that speaks only HTTP/1.1 (one request each at a
// time), and to any server until its first answer says which it speaks.
inline constexpr int pooledConnections = 8;

// Requests one transfer may make when its failures may pass (a dropped
// connection, a 503); 1 makes the first failure final. Set at configure time
// (ORVENDAL_TRANSFER_ATTEMPTS).
#ifndef ORVENDAL_TRANSFER_ATTEMPTS
#define ORVENDAL_TRANSFER_ATTEMPTS 4
#endif
inline constexpr int transferAttempts = ORVENDAL_TRANSFER_ATTEMPTS;
static_assert(transferAttempts >= 1, "at least one request");

// How long a transfer waits for a lost connection to come back (no
// connection, a reset, a time-out, a host name that does not resolve),
// counted from the first of its failures in a row, before it gives up.
inline constexpr std::int64_t connectionWaitMs = 10 * 60 * 1000;

// Files of the launcher's own beside the files it installs; a published path
// never ends in one of them (the file list is refused otherwise).
// The record beside a download that can be continued.
inline constexpr std::wstring_view resumeRecordSuffix = L".orvendal-resume";

// Block size for every digest and unpack loop.
inline constexpr std::size_t digestBlockSize = 65536;

// Upper bound for a document fetched into memory (version document, file
// list, news, signatures): a server streaming without end must not exhaust memory.
inline constexpr std::size_t maxDocumentBytes = 64u * 1024u * 1024u;

// gameName, " v", launcherVersionText, a line feed, the deployment's text
// (aboutTerms), then the launcher's own licence and the notices of every
// library shipped. Built once; thread-safe.
const std::wstring& aboutText();

} // namespace orvendal
