#include "window/launcher_window.h"

#include <string_view>
#include <vector>

namespace orvendal {

void LauncherWindow::loadNews()
{
    const std::wstring text = patcher.newsText.get(loadedNewsGeneration);
    std::vector<std::wstring> group;
    std::size_t filled = 0;
    std::wstring_view rest = text;
    while (!rest.empty() && filled < newsPanels.size()) {
        const std::size_t end = rest.find(L'\n');
        const std::wstring_view line = rest.substr(0, end);
        rest = end == std::wstring_view::npos ? std::wstring_view{} : rest.substr(end + 1);
        // Blank lines separate entries; a carriage return left from a CR LF
        // line end stays in the lines that carry text.
        if (line.empty() || line == L"\r")
            continue;
        group.emplace_back(line);
        if (group.size() < 4)
            continue;
        NewsPanel& panel = newsPanels[filled++];
        panel.setTexts(std::move(group[0]), std::move(group[1]), std::move(group[2]), std::move(group[3]), *this);
        panel.setDisabled(false, *this);
        group.clear();
    }
    newsCount = static_cast<std::int32_t>(filled);
    invalidate(layout.contentRect, true);
}

} // namespace orvendal
