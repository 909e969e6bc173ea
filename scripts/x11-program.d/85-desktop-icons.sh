# The toolbars under the desktop's icon theme: the program picks the theme (the settings
# manager's, else the first installed of its list) and shows the theme's pictures on the
# buttons that have a standard name. Pictures are not compared here: the step says which
# theme the machine offers; the walk's screenshot after this step (x11-shots/85-desktop-icons.png)
# shows the main window's toolbars for a person to look at.
main=$(xdotool search --all --pid "$pid" --name "Quorvane Word Processor" | head -1)
[ -n "$main" ] || { echo "x11 program: no main window for the desktop icons step"; kill -9 "$pid"; exit 1; }
theme=""
for name in Tango Adwaita gnome breeze oxygen; do
  for base in "${XDG_DATA_HOME:-$home/.local/share}/icons" /usr/local/share/icons /usr/share/icons; do
    if [ -f "$base/$name/index.theme" ]; then theme=$name; break 2; fi
  done
done
if [ -n "$theme" ]; then
  echo "x11 program: the toolbars take their pictures from the icon theme $theme"
else
  echo "x11 program: no icon theme is installed: the toolbars show the program's own pictures"
fi
kill -0 "$pid" 2>/dev/null || { echo "x11 program: ended during the desktop icons step"; exit 1; }
xdotool windowactivate --sync "$main" 2>/dev/null || true
