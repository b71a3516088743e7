#!/bin/sh
# Installs the launcher of this bundle for you alone; no administrator rights:
#   ./install.sh           into ~/.local/share/<game> ($XDG_DATA_HOME/<game>)
#   ./install.sh FOLDER    into FOLDER (made when missing)
# The launcher installs and updates the game in its folder. Its menu entry
# and icons go under ~/.local/share/applications and ~/.local/share/icons.
# Run it again to update the launcher in place. uninstall.sh (also put into
# the folder) removes the game and all this again.
set -eu

@SETTINGS@

here=$(CDPATH='' cd -- "$(dirname -- "$0")" && pwd)
data_home=${XDG_DATA_HOME:-$HOME/.local/share}
target=${1:-$data_home/$folder_name}
case $target in
  /*) ;;
  *) target=$(pwd)/$target ;;
esac
newline='
'
case $target$data_home in
  *"$newline"*)
    echo "install.sh: a folder name holds a line break; choose another folder" >&2
    exit 2
    ;;
esac

# What this script places, one "f PATH" or "d PATH" (a folder it made) a
# line, for uninstall.sh; kept in the folder beside the launcher. Notes
# gather in a temporary file until everything is in place.
record=$target/.install-record
notes=$(mktemp)
trap 'rm -f -- "$notes"' EXIT
if [ -f "$record" ]; then
  cp -- "$record" "$notes"
fi

make_folder() { # path: makes it and each missing parent, noting those it made
  if [ ! -d "$1" ]; then
    make_folder "$(dirname -- "$1")"
    mkdir -- "$1"
    echo "d $1" >>"$notes"
  fi
}

note_file() { # path
  grep -qxF -- "f $1" "$notes" || echo "f $1" >>"$notes"
}

make_folder "$target"
if [ ! -w "$target" ]; then
  echo "install.sh: you cannot write to $target; choose a folder of your own" >&2
  exit 2
fi

# The launcher: copied beside, then moved over the old one in one step, so a
# running launcher keeps its file and a failed copy leaves the old one whole.
cp -- "$here/$launcher" "$target/.$launcher.new"
chmod 755 "$target/.$launcher.new"
mv -f -- "$target/.$launcher.new" "$target/$launcher"
note_file "$target/$launcher"
cp -- "$here/uninstall.sh" "$target/uninstall.sh"
chmod 755 "$target/uninstall.sh"
note_file "$target/uninstall.sh"

# Icons into the user's hicolor theme, at every size the bundle has.
for picture in "$here"/icons/hicolor/*/apps/"$app_id".png; do
  size=$(basename -- "$(dirname -- "$(dirname -- "$picture")")")
  folder=$data_home/icons/hicolor/$size/apps
  make_folder "$folder"
  cp -- "$picture" "$folder/$app_id.png"
  note_file "$folder/$app_id.png"
done
# A theme cache, where one exists, must learn of the new icons.
if [ -f "$data_home/icons/hicolor/icon-theme.cache" ] && command -v gtk-update-icon-cache >/dev/null; then
  gtk-update-icon-cache -q -t -f "$data_home/icons/hicolor" || true
fi

# The menu entry, starting the launcher where it now lies. In Exec the path
# is one quoted argument: \ " ` $ escaped inside the quotes, % doubled, then
# every backslash doubled again for the desktop entry's own escaping.
exec_path=$(printf '%s' "$target/$launcher" | sed -e 's/[\\"`$]/\\&/g' -e 's/%/%%/g' -e 's/\\/\\\\/g')
make_folder "$data_home/applications"
entry=$data_home/applications/$app_id.desktop
# sed's replacement text: & and \ and the delimiter | stand for themselves.
replacement=$(printf '%s' "$exec_path" | sed -e 's/[\\&|]/\\&/g')
sed -e "s|^Exec=.*|Exec=\"$replacement\"|" "$here/$app_id.desktop" >"$entry.new"
mv -f -- "$entry.new" "$entry"
note_file "$entry"

cp -- "$notes" "$record.new"
mv -f -- "$record.new" "$record"
echo "$game_name is installed in $target."
echo "Start it from your applications menu, or with: \"$target/$launcher\""
echo "Remove it with: \"$target/uninstall.sh\""
