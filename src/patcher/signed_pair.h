#pragma once
// Taking a signed document: its detached signature must verify under the
// deployment's keys, and what the caller asks of it besides must hold (the
// digest the version document binds it to, an expiry not passed). A pair
// that fails either is asked for once more past every cache before it is
// refused, and every refusal is logged with the document and the reason, for
// the player sees only what the refusal ends the run with. Before that, a
// document whose signature does not verify is tried against the signature
// the host keeps under the document's digest (digestSignaturesFolder), which
// no cache can mix with another publish's.

#include "settings/deployment.h"
#include "patcher/transfer_boxes.h"
#include "transfer/http_transfer.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvendal {

// Why a document whose signature verifies is still not taken (for the log:
// "it expired at ..."), or empty text when it is taken.
using DocumentCheck = std::function<std::string(const std::string& document)>;

// Where a signed document and its signature come from, and what the log
// calls it ("the version document").
struct SignedSource {
    std::string_view name;
    std::string documentUrl;
    std::string signatureUrl;
    // The folder of signatures by digest, "PATCH_URL/signatures" (see
    // digestSignaturesFor); empty: none is asked for.
    std::string digestSignatures = {};
};

// The folder of signatures by digest of the documents under `patchUrl`.
std::string digestSignaturesFor(const std::string& patchUrl);

// Fetches a signed document and its signature at once (getRemoteTextFiles);
// true when both arrived. A failure shows the box of the document, or of the
// signature when only that failed, as if the signature were asked for only
// once the document had arrived, at `boxes`' turn. Either text is whatever
// arrived of it. On the calling thread (and one more).
bool fetchSignedPair(const SignedSource& source, std::string& document, std::string& signature,
                     const TransferOptions& transfer, const BoxTurn& boxes = {});

// True when `signature` verifies `document` and `acceptable` (when given)
// takes it. A document that `signature` does not verify is first held to the
// signature under its SHA-256 in `source.digestSignatures` (one quiet
// transfer; a host without it, as every host before it,
// costs that request and nothing else): when that verifies it and
// `acceptable` takes it, the result is true. Otherwise the pair is fetched
// once more with Cache-Control: no-cache (both at once, one transfer each, no
// further pair; its document, when it differs and its
// signature fails, is held to its signature by digest too); when that pair
// passes, `document` becomes its document and the result is true. A refetch
// that fails to arrive shows its box as fetchSignedPair would, at
// `refetchBoxes`' turn.
// `acceptable` sees only documents whose signature verifies, the first pair's
// before the second is asked for. On the calling thread.
bool verifySignedPair(const SignedSource& source, std::string& document, const std::string& signature,
                      const Deployment& deployment, const TransferOptions& transfer,
                      const DocumentCheck& acceptable = {}, const BoxTurn& refetchBoxes = {});

// A check that takes only a document whose SHA-256 is `digest`, as a version
// document binds the lists of its version. No digest: any document (what a
// version document of an older publisher binds). A digest that is not 64
// lower-case hexadecimal digits takes none.
DocumentCheck boundToDigest(const std::optional<std::string>& digest);

} // namespace orvendal
