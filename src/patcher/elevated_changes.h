#pragma once
// What a run may change when the launcher runs elevated (the retry as
// administrator). A normal user's links inside the program directory are
// followed wherever they lead: players move large data folders to other disks
// that way. Elevated, the same link could make the launcher write or delete a
// system file on the user's behalf, so a change that a link would carry out
// of the program directory is refused. Pure apart from reading the file
// system; callable from any thread.

#include <initializer_list>
#include <string>

namespace orvendal {

enum class LinkAtEnd {
    Followed,   // the change goes through a link at the path's end (writing a file)
    NotFollowed // the change affects such a link itself (deleting or renaming)
};

// True unless the process is elevated and `path`, its links resolved, lies
// outside `programDirectory` (or cannot be resolved).
bool mayChange(const std::wstring& programDirectory, const std::wstring& path, LinkAtEnd linkAtEnd);

// One change for mayChangeAll.
struct Change {
    const std::wstring& path;
    LinkAtEnd linkAtEnd;
};

// mayChange for each of `changes`; true when every one may happen. Changes
// in one directory (a file, its staging file and its download) share one
// look at that directory.
bool mayChangeAll(const std::wstring& programDirectory, std::initializer_list<Change> changes);

} // namespace orvendal
