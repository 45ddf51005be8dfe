#!/usr/bin/env bash
# Writes published_package.h: a package made by the Linux kvpublish, so the
# Windows backend is checked against what the publisher's tool signs.
#   bash tests/platform/cng/make_published_package.sh build/tools/kvpublish
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
kvpublish=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$kvpublish" keygen private.pem public.pem >/dev/null
printf 'the client program, release 7\n' > kv32.exe
"$kvpublish" pack --release 7 kv32.exe kv32.exe private.pem kv32.upd >/dev/null
hex() { od -An -v -tx1 "$1" | tr -d ' \n' | sed 's/../\\x&/g'; }
pem() { sed 's/$/\\n/' "$1" | tr -d '\n'; }
{
  echo '// Made by make_published_package.sh with the Linux kvpublish; do not edit.'
  echo '#ifndef KV_TESTS_PLATFORM_CNG_PUBLISHED_PACKAGE_H_'
  echo '#define KV_TESTS_PLATFORM_CNG_PUBLISHED_PACKAGE_H_'
  echo '#include <string>'
  echo 'namespace kv::published {'
  printf 'inline const std::string kPublicKey = "%s";\n' "$(pem public.pem)"
  printf 'inline const std::string kContent("%s", %d);\n' "$(hex kv32.exe)" "$(stat -c %s kv32.exe)"
  printf 'inline const std::string kPackage("%s", %d);\n' "$(hex kv32.upd)" "$(stat -c %s kv32.upd)"
  echo '}  // namespace kv::published'
  echo '#endif  // KV_TESTS_PLATFORM_CNG_PUBLISHED_PACKAGE_H_'
} > "$here/published_package.h"
