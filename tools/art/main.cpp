// orvendal-art: writes every picture of the launcher window into
// <resources>/png, named <id>_<name>.png, and the program's icon as
// <resources>/windows/orvendal.ico, its 256-pixel picture also as
// orvendal.png. Usage: orvendal-art <resources dir>
#include "app_icon.h"
#include "bar_pictures.h"
#include "icons.h"
#include "landscape.h"
#include "play_button.h"
#include "png_writer.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace orvendal::art;

namespace {

// One row of the table. `paint` draws nothing until it is called, and an empty surface from it
// means failure, with the reason in its argument. `name` is a bare pointer, which holds because
// the rows use string literals.
struct Picture {
    int id;
    const char* name;
    std::function<Surface(std::string& error)> paint;
};

// Wraps drawIcon in the signature that Picture needs. The closure copies shape and style, since
// both parameters are gone by the time it runs, and it leaves the error string untouched.
std::function<Surface(std::string&)> icon(IconShape shape, IconStyle style) {
    return [=](std::string&) { return drawIcon(shape, style); };
}

// Builds only the rows; the painting happens when main walks them. Ids have gaps, and each id must
// stay unique together with its name, because the pair forms the output file name.
std::vector<Picture> pictureTable(const std::string& boldFont) {
    // Both closures copy the font path. main passes a temporary string that may be destroyed
    // before the loop body runs, so a captured reference could dangle by the time a picture is
    // painted.
    const auto play = [boldFont](PlayLook look, PlayWord word = PlayWord::Play) {
        return [=](std::string& error) { return drawPlay(look, boldFont, error, word); };
    };
    return {
        {152, "background", [](std::string&) { return drawBackground(); }},
        {156, "close_outline", icon(IconShape::Close, IconStyle::Outline)},
        {157, "close_white", icon(IconShape::Close, IconStyle::White)},
        {158, "close_grey", icon(IconShape::Close, IconStyle::Grey)},
        {159, "minimize_outline", icon(IconShape::Minimize, IconStyle::Outline)},
        {160, "minimize_white", icon(IconShape::Minimize, IconStyle::White)},
        {161, "minimize_grey", icon(IconShape::Minimize, IconStyle::Grey)},
        {167, "progress_marker", [](std::string&) { return drawProgressMarker(); }},
        {168, "play", play(PlayLook::Normal)},
        {169, "play_glow", play(PlayLook::Glow)},
        {170, "play_dots", play(PlayLook::Dots)},
        {171, "play_dim", play(PlayLook::Dim)},
        {172, "gear_outline", icon(IconShape::Gear, IconStyle::Outline)},
        {173, "gear_white", icon(IconShape::Gear, IconStyle::White)},
        {174, "gear_grey", icon(IconShape::Gear, IconStyle::Grey)},
        {175, "wrench_outline", icon(IconShape::Wrench, IconStyle::Outline)},
        {176, "wrench_white", icon(IconShape::Wrench, IconStyle::White)},
        {177, "wrench_grey", icon(IconShape::Wrench, IconStyle::Grey)},
        {178, "page_outline", icon(IconShape::Page, IconStyle::Outline)},
        {179, "page_white", icon(IconShape::Page, IconStyle::White)},
        {180, "page_grey", icon(IconShape::Page, IconStyle::Grey)},
        {181, "arrow_outline", icon(IconShape::Arrow, IconStyle::Outline)},
        {182, "arrow_white", icon(IconShape::Arrow, IconStyle::White)},
        {183, "arrow_grey", icon(IconShape::Arrow, IconStyle::Grey)},
        {184, "retry_outline", icon(IconShape::Retry, IconStyle::Outline)},
        {185, "retry_white", icon(IconShape::Retry, IconStyle::White)},
        {186, "retry_grey", icon(IconShape::Retry, IconStyle::Grey)},
        {187, "news_panel", [](std::string&) { return drawNewsPanel(129, 76); }},
        {188, "news_panel_hover", [](std::string&) { return drawNewsPanel(112, 51); }},
        {189, "install", play(PlayLook::Normal, PlayWord::Install)},
        {190, "install_glow", play(PlayLook::Glow, PlayWord::Install)},
        {191, "install_dim", play(PlayLook::Dim, PlayWord::Install)},
    };
}

}  // namespace

// Exits with 2 on wrong usage, 1 if some output failed and 0 otherwise. One failed picture does
// not stop the rest.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <resources dir>\n", argv[0]);
        return 2;
    }
    const std::string resources = argv[1];
    int failures = 0;
    for (const Picture& picture : pictureTable(resources + "/fonts/TitilliumWeb-Bold.ttf")) {
        // With `res` as the argument, the first row gives res/png/152_background.png.
        const std::string path = resources + "/png/" + std::to_string(picture.id) + "_" + picture.name + ".png";
        // Fresh for each picture, so a message cannot carry over from an earlier row.
        std::string error;
        const Surface surface = picture.paint(error);
        // The empty check comes first, so writePng is never handed a null surface.
        if (!surface || !writePng(surface, path, error)) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
            ++failures;
            // Skips the line below, so standard output lists just the files that were written.
            continue;
        }
        std::printf("%s\n", path.c_str());
    }
    const std::string iconPath = resources + "/windows/orvendal.ico";
    std::vector<Surface> iconPictures;
    // Keeps the order of appIconSizes. The code below takes the last element as the largest
    // picture, so that list must not be empty and must end with its largest size.
    for (int size : appIconSizes) {
        iconPictures.push_back(drawAppIcon(size));
    }
    std::string error;
    if (writeIcon(iconPictures, iconPath, error)) {
        std::printf("%s\n", iconPath.c_str());
    } else {
        std::fprintf(stderr, "%s: %s\n", iconPath.c_str(), error.c_str());
        ++failures;
    }
    // The largest picture on its own: the icon a build is given when no
    // deployment icon replaces it (packages and desktop files use it too).
    const std::string largestPath = resources + "/windows/orvendal.png";
    // Tried even if the .ico failed, and counted separately.
    if (writePng(iconPictures.back(), largestPath, error)) {
        std::printf("%s\n", largestPath.c_str());
    } else {
        std::fprintf(stderr, "%s: %s\n", largestPath.c_str(), error.c_str());
        ++failures;
    }
    // The count is reduced to 0 or 1 because POSIX keeps only the low 8 bits of an exit status:
    // 256 failures returned directly would read as success.
    return failures == 0 ? 0 : 1;
}
