#pragma once
// The embedded resources the window draws with, by name: each picture is the
// "PNG" resource whose number starts its file name in resources/png, each
// typeface a raw-data resource (resources/CMakeLists.txt).

#include <cstdint>

namespace orvendal {

enum class Picture : std::uint16_t {
    Background = 152,
    CloseOutline = 156,
    CloseWhite = 157,
    CloseGrey = 158,
    MinimizeOutline = 159,
    MinimizeWhite = 160,
    MinimizeGrey = 161,
    ProgressMarker = 167,
    Play = 168,
    PlayGlow = 169,
    PlayDots = 170,
    PlayDim = 171,
    GearOutline = 172,
    GearWhite = 173,
    GearGrey = 174,
    WrenchOutline = 175,
    WrenchWhite = 176,
    WrenchGrey = 177,
    PageOutline = 178,
    PageWhite = 179,
    PageGrey = 180,
    ArrowOutline = 181,
    ArrowWhite = 182,
    ArrowGrey = 183,
    RetryOutline = 184,
    RetryWhite = 185,
    RetryGrey = 186,
    NewsPanel = 187,
    NewsPanelHover = 188,
    Install = 189,
    InstallGlow = 190,
    InstallDim = 191,
};

constexpr std::uint16_t resourceId(Picture picture)
{
    return static_cast<std::uint16_t>(picture);
}

// A button's four state pictures.
struct ButtonPictures {
    Picture normal;
    Picture hover;
    Picture pressed;
    Picture disabled;
};

// The sets the buttons show. One set may serve several buttons.
inline constexpr ButtonPictures closePictures{Picture::CloseOutline, Picture::CloseWhite, Picture::CloseGrey,
                                              Picture::CloseOutline};
inline constexpr ButtonPictures gearPictures{Picture::GearOutline, Picture::GearWhite, Picture::GearGrey,
                                             Picture::GearGrey};
inline constexpr ButtonPictures minimizePictures{Picture::MinimizeOutline, Picture::MinimizeWhite,
                                                 Picture::MinimizeGrey, Picture::MinimizeOutline};
inline constexpr ButtonPictures playPictures{Picture::Play, Picture::PlayGlow, Picture::PlayDim, Picture::PlayDots};
// Play while the game is not installed: the same button, the word INSTALL.
inline constexpr ButtonPictures installPictures{Picture::Install, Picture::InstallGlow, Picture::InstallDim,
                                                Picture::PlayDots};
inline constexpr ButtonPictures wrenchPictures{Picture::WrenchOutline, Picture::WrenchWhite, Picture::WrenchGrey,
                                               Picture::WrenchGrey};
inline constexpr ButtonPictures pagePictures{Picture::PageOutline, Picture::PageWhite, Picture::PageGrey,
                                             Picture::PageGrey};
inline constexpr ButtonPictures arrowPictures{Picture::ArrowOutline, Picture::ArrowWhite, Picture::ArrowGrey,
                                              Picture::ArrowGrey};
inline constexpr ButtonPictures retryPictures{Picture::RetryOutline, Picture::RetryWhite, Picture::RetryGrey,
                                              Picture::RetryGrey};
// News panels: the lighter panel under the pointer, the plain one otherwise.
inline constexpr ButtonPictures newsPanelPictures{Picture::NewsPanel, Picture::NewsPanelHover, Picture::NewsPanel,
                                                  Picture::NewsPanel};

enum class Typeface : std::uint16_t {
    Regular = 144, // Titillium Web Regular
    Bold = 165,    // Titillium Web Bold
};

constexpr std::uint16_t resourceId(Typeface typeface)
{
    return static_cast<std::uint16_t>(typeface);
}

} // namespace orvendal
