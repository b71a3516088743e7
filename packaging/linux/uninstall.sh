#!/bin/sh
# Removes what install.sh installed: the game (the launcher's -uninstall
# removes every file it installed), the launcher, its menu entry and icons.
# Files you put into the folder yourself stay, and so does the folder then.
#   ./uninstall.sh           the installation this script lies in, or else
#                            the one in ~/.local/share/<game>
#   ./uninstall.sh FOLDER    the installation in FOLDER
set -eu

@SETTINGS@

here=$(CDPATH='' cd -- "$(dirname -- "$0")" && pwd)
if [ $# -gt 0 ]; then
  target=$1
elif [ -f "$here/.install-record" ]; then
  target=$here
else
  target=${XDG_DATA_HOME:-$HOME/.local/share}/$folder_name
fi
record=$target/.install-record
if [ ! -f "$record" ]; then
  echo "uninstall.sh: $target holds no installation of $game_name (no $record)" >&2
  exit 1
fi

# The launcher removes what it installed and every file of its own (its
# settings, logs, and what its self-update left); this script removes what
# install.sh placed, the launcher among them.
if [ -x "$target/$launcher" ]; then
  "$target/$launcher" -uninstall || echo "uninstall.sh: the launcher could not remove the game's files" >&2
fi

# Files first, then the folders install.sh made, the last made first, each
# only when it is empty.
folders=$(sed -n 's/^d //p' "$record" | tac)
while IFS= read -r line; do
  case $line in
    "f "*) rm -f -- "${line#f }" ;;
  esac
done <"$record"
rm -f -- "$record"
printf '%s\n' "$folders" | while IFS= read -r folder; do
  [ -n "$folder" ] && rmdir -- "$folder" 2>/dev/null || true
done
data_home=${XDG_DATA_HOME:-$HOME/.local/share}
if [ -f "$data_home/icons/hicolor/icon-theme.cache" ] && command -v gtk-update-icon-cache >/dev/null; then
  gtk-update-icon-cache -q -t -f "$data_home/icons/hicolor" || true
fi

if [ -d "$target" ]; then
  echo "$game_name is removed. $target stays: it holds files that were not installed."
else
  echo "$game_name is removed."
fi
