#!/bin/sh
# cmake --install into a fresh prefix: programs, fonts, licences and the manual page in
# place, the links in bin/ working from anywhere, the bookmark file beside the real
# program, man finding a page for both programs, and removing what the install manifest
# lists leaving nothing behind.
set -eu
build_dir=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build_dir" --prefix "$prefix" >/dev/null
for file in lib/hanread/hanread lib/hanread/hanread-native lib/hanread/eng6x12.fnt lib/hanread/kor10x12.fnt \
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
rm "$document"
xargs rm < "$build_dir/install_manifest.txt"
left=$(find "$prefix" ! -type d)
test -z "$left" || { echo "left after removing the manifest's files:"; echo "$left"; exit 1; }
