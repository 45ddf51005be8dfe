#!/usr/bin/env bash
# Signing of the Windows programs and the setup, with throwaway keys made
# here: signed with a PEM pair and with a password-protected PKCS#12 file,
# each program and the setup verify against the throwaway certificate; an
# unsigned build stays unsigned; a changed byte breaks the signature; a
# broken signing setting stops the build instead of leaving unsigned files;
# the signed setup installs under Wine, and the programs it puts down carry
# their signatures.
#   setup_signing_test.sh SOURCE-DIR WINE-PREFIX PROGRAM.exe...
set -euo pipefail
root=$1
prefix=$2
shift 2
programs=("$@")
work=$(mktemp -d /tmp/kv-signing-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

make_setup() {  # make_setup OUT-DIR, signing settings from the environment
  bash "$root/scripts/lib/make-windows-setup.sh" "$1" 1.0.0.11 1.00.0011 "${programs[@]}" \
    >"$1.log" 2>&1
}
verify() {  # verify FILE CA-FILE
  osslsigncode verify -CAfile "$2" -ignore-crl -in "$1" >"$1.verify.log" 2>&1
}
packed_files() {  # the programs as packed, and the setup
  local dir=$1
  for p in "${programs[@]}"; do echo "$dir/$(basename "$p")"; done
  echo "$dir/KORVANDEL-setup.exe"
}

# Throwaway code-signing certificate and keys.
openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -nodes \
  -subj "/CN=KORVANDEL Test Signer $$" -addext "extendedKeyUsage=codeSigning" \
  -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
printf 'pass phrase with blanks\n' >"$work/password"
openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" \
  -passout file:"$work/password" -out "$work/signer.p12"
# A second certificate, the one a verifier must not trust instead.
openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -nodes -subj "/CN=Someone Else" \
  -keyout "$work/other-key.pem" -out "$work/other-cert.pem" 2>/dev/null

# Unsigned: no signing settings, no signatures.
(unset KV_SIGN_PKCS12 KV_SIGN_CERT KV_SIGN_KEY KV_SIGN_PASSWORD_FILE KV_SIGN_TIMESTAMP_URL
 make_setup "$work/unsigned") || fail "unsigned build failed: $(cat "$work/unsigned.log")"
while read -r file; do
  [ -f "$file" ] || { fail "unsigned: $file missing"; continue; }
  if verify "$file" "$work/cert.pem"; then fail "unsigned: $file verifies"; fi
  grep -q "No signature found" "$file.verify.log" || fail "unsigned: $file: $(cat "$file.verify.log")"
done < <(packed_files "$work/unsigned")

# Signed, both forms of key.
run_signed() {  # run_signed NAME VAR=VALUE...
  local name=$1
  shift
  (unset KV_SIGN_PKCS12 KV_SIGN_CERT KV_SIGN_KEY KV_SIGN_PASSWORD_FILE KV_SIGN_TIMESTAMP_URL
   export "$@"
   make_setup "$work/$name") || { fail "$name build failed: $(cat "$work/$name.log")"; return; }
  while read -r file; do
    verify "$file" "$work/cert.pem" || fail "$name: $file does not verify: $(cat "$file.verify.log")"
    grep -q "KORVANDEL Test Signer $$" "$file.verify.log" || fail "$name: $file: signer not named"
    if verify "$file" "$work/other-cert.pem"; then fail "$name: $file verifies against a stranger"; fi
  done < <(packed_files "$work/$name")
}
run_signed pem KV_SIGN_CERT="$work/cert.pem" KV_SIGN_KEY="$work/key.pem"
run_signed pkcs12 KV_SIGN_PKCS12="$work/signer.p12" KV_SIGN_PASSWORD_FILE="$work/password"

# A changed byte in the code of a signed program, or anywhere in the signed
# setup's data, is caught.
for file in "$work/pem/KORVANDEL.exe" "$work/pem/KORVANDEL-setup.exe"; do
  [ -f "$file" ] || continue
  tampered=$work/tampered-$(basename "$file")
  cp "$file" "$tampered"
  offset=$(( $(stat -c %s "$file") / 2 ))
  old=$(od -An -tu1 -j "$offset" -N1 "$file" | tr -d ' ')
  printf "$(printf '\\%03o' $(( (old + 1) % 256 )))" |
    dd of="$tampered" bs=1 seek="$offset" conv=notrunc status=none
  cmp -s "$file" "$tampered" && fail "tampering changed nothing in $file"
  if verify "$tampered" "$work/cert.pem"; then fail "tampered $(basename "$file") verifies"; fi
done

# The signed setup passes its own integrity check and installs programs
# that are still signed; its uninstaller hands over to a copy of itself, so
# the uninstall has ended when that copy has removed itself and then the
# folder; waiting for the folder, not just the copy, keeps the check from
# racing the copy's last step.
installed="$prefix/drive_c/Program Files/KORVANDEL"
rm -rf "$installed"
if "$root/scripts/lib/wine-run.sh" "$prefix" "$work/pem/KORVANDEL-setup.exe" /S >"$work/install.log" 2>&1; then
  for p in "${programs[@]}"; do
    name=$(basename "$p")
    verify "$installed/$name" "$work/cert.pem" ||
      fail "installed $name does not verify: $(cat "$installed/$name.verify.log" 2>/dev/null)"
  done
  rm -f "$installed"/*.verify.log
  "$root/scripts/lib/wine-run.sh" "$prefix" 'C:\Program Files\KORVANDEL\KORVANDEL-uninstall.exe' /S \
    >>"$work/install.log" 2>&1 || fail "the signed setup's uninstaller failed"
  for _ in $(seq 1 1200); do
    [ -e "$installed" ] || break
    sleep 0.1
  done
  [ ! -e "$installed" ] || fail "the uninstall left $(ls "$installed")"
else
  fail "the signed setup did not install: $(cat "$work/install.log")"
fi
rm -rf "$installed"

# Broken signing settings stop the build before anything is packed.
broken() {  # broken NAME VAR=VALUE...
  local name=$1
  shift
  if (unset KV_SIGN_PKCS12 KV_SIGN_CERT KV_SIGN_KEY KV_SIGN_PASSWORD_FILE KV_SIGN_TIMESTAMP_URL
      export "$@"
      make_setup "$work/$name"); then
    fail "$name: build succeeded"
  fi
  [ ! -e "$work/$name/KORVANDEL-setup.exe" ] || fail "$name: a setup was left"
}
printf 'wrong\n' >"$work/wrong-password"
broken cert-without-key KV_SIGN_CERT="$work/cert.pem"
broken wrong-password KV_SIGN_PKCS12="$work/signer.p12" KV_SIGN_PASSWORD_FILE="$work/wrong-password"
broken missing-key KV_SIGN_CERT="$work/cert.pem" KV_SIGN_KEY="$work/no-such-key.pem"

if ((failures)); then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "signing: all good"
