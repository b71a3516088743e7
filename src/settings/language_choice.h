#pragma once
// Which of the launcher's languages a player gets. Pure functions, any thread.

#include <string>
#include <string_view>
#include <vector>

namespace orvendal {

// The language the English texts are written in: always available, and
// what any preference without a catalogue falls back to.
inline constexpr std::string_view englishLanguage = "en";

// The names a system's language tag may be found under, most specific first:
// "pt_BR.UTF-8" and "pt-BR" give {"pt_BR", "pt"}; a script is dropped, except
// that Chinese in simplified script stands for its mainland region and in
// traditional script for Taiwan ("zh-Hans-CN", "zh-Hans" give {"zh_CN", "zh"}).
// "C", "POSIX" and anything that names no language give {"en"}.
std::vector<std::string> languageCandidates(std::string_view tag);

// languageCandidates of `language` without English: the documents in the
// language beyond those every player reads (none for "en" or "C").
std::vector<std::string> languageCandidatesBeyondEnglish(std::string_view language);

// The language of the first preference that one of `available` serves, by
// languageCandidates; English when none does. `available` holds "en" or not:
// English is offered either way. A non-empty `fixed` is the answer whatever
// the preferences (the deployment's choice, checked when it was built).
std::string chooseLanguage(const std::vector<std::string>& preferences, const std::vector<std::string>& available,
                           std::string_view fixed = {});

} // namespace orvendal
