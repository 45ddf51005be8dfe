#!/usr/bin/env bash
# scripts/install-user.sh against a build, with a temporary home: the
# programs, the desktop entry and the icon arrive under ~/.local, the update
# module sits where the programs look for it, the example settings become the
# user's settings (readable by the user alone), and a second run leaves
# settings the user already has alone.
#   install_user_test.sh <source-dir> <build-dir>
set -euo pipefail
source_dir=$1
build_dir=$2
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

run_install() {
  env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u KV_PREFIX HOME="$home" \
    bash "$source_dir/scripts/install-user.sh" "$build_dir" >"$home/out.txt"
}

run_install
for program in KORVANDEL KORVANDEL-connect kvpublish; do
  [ -x "$home/.local/bin/$program" ] || fail "$program is not installed in ~/.local/bin"
done
# The programs look for the update module in lib/korvandel beside bin/.
module=$home/.local/bin/../lib/korvandel/korvandel-update.so
[ -f "$module" ] || fail "the update module is not where the installed programs look for it"
# The installed module is the built one without its debug information: the
# same exported entry points.
[ "$(nm -D --defined-only "$build_dir/app/linux/lib/korvandel/korvandel-update.so" | awk '{print $3}')" = \
  "$(nm -D --defined-only "$module" | awk '{print $3}')" ] ||
  fail "the installed update module is not the built one"
# Installed lean: no debug information and no symbol table in the programs
# and the module, while the build folder keeps its full copies.
for file in "$home/.local/bin/KORVANDEL" "$home/.local/bin/KORVANDEL-connect" \
  "$home/.local/bin/kvpublish" "$module"; do
  if readelf -S "$file" | grep -qE '\.debug_info|\.symtab'; then
    fail "$(basename "$file") is installed with its debug information"
  fi
done
readelf -S "$build_dir/app/linux/launcher/KORVANDEL" | grep -q '\.debug_info' ||
  fail "the build folder's KORVANDEL lost its debug information"
readelf -p .korvandel_version "$home/.local/bin/KORVANDEL" | grep -q 'FileVersion=' ||
  fail "the installed KORVANDEL lost its version block"
cmp -s "$source_dir/packaging/korvandel.desktop" "$home/.local/share/applications/korvandel.desktop" ||
  fail "the desktop entry is missing or differs"
cmp -s "$source_dir/app/resources/korvandel.png" \
  "$home/.local/share/icons/hicolor/64x64/apps/korvandel.png" || fail "the icon is missing or differs"
settings=$home/.config/KORVANDEL/registry.reg
cmp -s "$source_dir/docs/registry-example.reg" "$settings" || fail "no example settings for the user"
[ "$(stat -c %a "$settings")" = 600 ] || fail "the settings file is readable by others"
grep -q "wrote example settings" "$home/out.txt" || fail "the user is not told to fill in the settings"

# The installed publisher tool runs: without arguments it is a usage error.
status=0
"$home/.local/bin/kvpublish" >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "the installed kvpublish ran with status $status, not 2"

"$home/.local/bin/kvpublish" --version | grep -q "^kvpublish [0-9]" || fail "the installed kvpublish does not tell its version"

echo '"ServerHost"="mine.example"' >>"$settings"
run_install
grep -q 'mine.example' "$settings" || fail "a second install replaced the user's settings"
grep -q "wrote example settings" "$home/out.txt" && fail "a second install claimed to write settings"
echo "install-user: all in place"
