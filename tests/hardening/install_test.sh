#!/bin/sh
# cmake --install into a fresh prefix: programs, fonts, licences and the manual page in
# place, the links in bin/ working from anywhere, the bookmark file beside the real
# program (or in the user's state directory when the user cannot write there), man
# finding a page for both programs, and removing what the install manifest lists
# leaving nothing behind.
set -eu
build_dir=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build_dir" --prefix "$prefix" >/dev/null
for file in lib/hanread/hanread lib/hanread/hanread-native lib/hanread/hanread-window.so lib/hanread/hanread-archive.so lib/hanread/hanread-picture.so lib/hanread/eng6x12.fnt lib/hanread/kor10x12.fnt \
            lib/hanread/ksx1001.fnt lib/hanread/xfonts-base.copyright lib/hanread/xfonts-baekmuk.copyright share/man/man1/hanread.1; do
  test -s "$prefix/$file" || { echo "missing after install: $file"; exit 1; }
done
for program in hanread hanread-native; do
  test -L "$prefix/bin/$program" || { echo "bin/$program is not a link"; exit 1; }
  document="$prefix/doc.txt"
  printf 'Hanread\n' > "$document"
  out=$(cd / && HANREAD_VIDEO=none HANREAD_KEYS=esc "$prefix/bin/$program" "$document" 2>&1)
  case $out in
    *"File Position: 0/8 (0%)"*) ;;
    *) echo "$program from bin/ said: $out"; exit 1 ;;
  esac
  # A compressed document: the archive module is found beside the real program.
  gzip -c "$document" > "$prefix/doc.gz"
  out=$(cd / && HANREAD_VIDEO=none HANREAD_KEYS=esc "$prefix/bin/$program" "$prefix/doc.gz" 2>&1)
  case $out in
    *"File Position: 0/8 (0%)"*) ;;
    *) echo "$program from bin/ read doc.gz as: $out"; exit 1 ;;
  esac
  # The glyph settings find their font beside the real program too: no warning.
  out=$(cd / && HANREAD_VIDEO=none HANREAD_KEYS=esc HANREAD_SYMBOLS=drawn HANREAD_HANJA=glyph \
        "$prefix/bin/$program" "$document" 2>&1 >/dev/null)
  test -z "$out" || { echo "$program from bin/ with the glyph settings said: $out"; exit 1; }
  test -s "$prefix/lib/hanread/bookmark.hrb" || { echo "no bookmark file beside the real $program"; exit 1; }
  rm "$prefix/lib/hanread/bookmark.hrb"
done
for program in hanread hanread-native; do
  page=$(MANPATH="$prefix/share/man" man -w "$program" 2>&1) || { echo "man $program: $page"; exit 1; }
  case $page in
    "$prefix"/*) ;;
    *) echo "man $program found $page, not the installed page"; exit 1 ;;
  esac
done
# Installed where its user cannot write, as under /usr or /opt: each user's bookmark
# file goes to their state directory, made private to them. As root the run is the
# unprivileged user's, else the install is made read-only for the run.
home=$(mktemp -d)
trap 'chmod -R u+w "$prefix"; rm -rf "$prefix" "$home"' EXIT
chmod 755 "$prefix" "$home"
if [ "$(id -u)" -eq 0 ]; then
  command -v setpriv >/dev/null || { echo "skipped: running as root without setpriv"; exit 0; }
  as_user="setpriv --reuid=65534 --regid=65534 --clear-groups"
  chown 65534:65534 "$home"
else
  as_user=""
  chmod -R a-w "$prefix/lib/hanread"
fi
chmod 644 "$document"
out=$(cd / && env -u XDG_STATE_HOME HOME="$home" HANREAD_VIDEO=none HANREAD_KEYS=esc $as_user \
  "$prefix/bin/hanread" "$document" 2>&1)
chmod -R u+w "$prefix/lib/hanread"
case $out in
  *Warning*) echo "the system-wide install warned: $out"; exit 1 ;;
  *"File Position: 0/8 (0%)"*) ;;
  *) echo "the system-wide install said: $out"; exit 1 ;;
esac
test ! -e "$prefix/lib/hanread/bookmark.hrb" || { echo "a bookmark file beside a program the user cannot write"; exit 1; }
state="$home/.local/state/hanread"
test -s "$state/bookmark.hrb" || { echo "no bookmark file in $state"; exit 1; }
test "$(stat -c %a "$state")" = 700 || { echo "$state is not private to the user"; exit 1; }

rm "$document" "$prefix/doc.gz"
xargs rm < "$build_dir/install_manifest.txt"
left=$(find "$prefix" ! -type d)
test -z "$left" || { echo "left after removing the manifest's files:"; echo "$left"; exit 1; }
