// The 448x254 pictures of the Play button, which says Install while the game
// is not installed.
#pragma once

#include "surface.h"

#include <string>

namespace orvendal::art {

enum class PlayLook {
    Normal,  // the word PLAY in white
    Glow,    // the same word with a soft halo (hover)
    Dim,     // the word in dim grey (pressed)
    Dots,    // three dots (disabled while the patcher works)
};

// The word the button shows. Either spans the same width (INSTALL in
// smaller letters), so that both fit the button.
enum class PlayWord { Play, Install };

// Draws one look on a transparent picture. The word is set in the bold
// TrueType face `boldFontFile`, loaded privately (no system font is asked);
// returns an empty surface with the reason in `error` when that face cannot
// be loaded.
Surface drawPlay(PlayLook look, const std::string& boldFontFile, std::string& error, PlayWord word = PlayWord::Play);

}  // namespace orvendal::art
