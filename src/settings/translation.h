#pragma once
// The one lookup every text shown to the player goes through: the window's
// texts, the boxes and orvendal-run's captions and messages. A text's key is
// its English, which is also what is shown where the player's language has no
// translation of it, so an untranslated text reads exactly as in English.
//
// Texts with numbers or names in them are looked up as a whole with "%s"
// fields ("Retrying in %s s…") and filled in by fillIn, so that a
// translation may order its words, and its fields ("%2$s"), as its
// language needs.

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace orvendal {

// The player's language, chosen once per process from the system's user
// interface language (platform/ui_language.h) among the languages the
// deployment offers, or the one it fixes (settings/deployment.h); "en" when
// none of them is translated. Thread-safe.
const std::string& playerLanguage();

// The languages a player may get: "en" and those of the shipped catalogues
// the deployment offers.
std::vector<std::string> offeredLanguages();

// `english` in the player's language. The result lives as long as the
// process (it is `english` itself when there is no translation), so it may
// be kept as a view. Any thread.
std::wstring_view translate(std::wstring_view english);
std::string_view translate(std::string_view english); // UTF-8
inline std::wstring_view translate(const wchar_t* english) { return translate(std::wstring_view(english)); }
inline std::string_view translate(const char* english) { return translate(std::string_view(english)); }

// The same in a named language ("de", "pt_BR"); `english` itself for one
// without a catalogue.
std::wstring_view translateInto(std::string_view language, std::wstring_view english);
std::string_view translateInto(std::string_view language, std::string_view english);

// `pattern` with its fields filled: each "%s" takes the next of `values`,
// "%N$s" the Nth; "%%" is a percent sign. A field without a value stays
// empty.
std::wstring fillIn(std::wstring_view pattern, std::initializer_list<std::wstring_view> values);
std::string fillIn(std::string_view pattern, std::initializer_list<std::string_view> values);

} // namespace orvendal
