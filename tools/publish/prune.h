#pragma once
// Removing from a published tree what no launcher can still ask for: old
// version folders, and the chunk data and signatures only they named.

#include "failure.h"
#include "signing_options.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace orvendal::publish {

struct PruneRequest {
    std::filesystem::path tree;
    // Version folders kept in each channel besides the ones its version
    // document names, newest first: players in the middle of an update to
    // one of them are not cut off.
    std::int32_t keep = 2;
    bool dryRun = false; // say what would go, remove nothing
};

struct PruneSummary {
    // What goes (or would go), relative to the tree, '/'-separated, in the
    // order of removal: version folders (ending in '/'), then indexes,
    // chunks and signatures stored by digest.
    std::vector<std::string> removed;
    std::size_t versions = 0;
    std::size_t indexes = 0;
    std::size_t chunks = 0;
    std::size_t signatures = 0;
    // Bytes of the files whose every link goes: a copy that a rollback
    // shares with a kept version by a hard link frees nothing.
    std::uint64_t bytesFreed = 0;
};

// Prunes every channel of `request.tree`: the default layout `patch/` and
// each `patch/channels/NAME/`. In each, a version folder (`V`, a decimal
// number) goes unless its version document names it (game_version, and
// rollout_version during a staged rollout) or it is among the newest
// `keep`. From the shared store `patch/chunks/` go every index and chunk
// that no kept version's chunk list names; from `signatures/` (of `patch/`
// or a channel) the signatures of the removed versions' lists whose digest
// no kept list has. Nothing else is touched. A version folder is moved to a
// hidden name in one step before it is deleted, so that a host never serves
// half of one; the store is pruned only after every folder is gone.
// Before anything is removed, every version document, news document and
// branch list of a channel and the lists of every kept version (checksums,
// chunk list and the indexes it names) must verify under one of `trusted`
// (indexes: be the ones their names say): InputProblem naming the file
// otherwise, and when a document names a version the channel does not
// hold. OutputProblem when something cannot be removed (what went before
// stays gone). On the calling thread.
Result<PruneSummary> pruneTree(const PruneRequest& request, const std::vector<TrustedKey>& trusted);

} // namespace orvendal::publish
