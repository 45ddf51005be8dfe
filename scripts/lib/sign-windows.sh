#!/usr/bin/env bash
# Signs Windows programs in place with Authenticode (osslsigncode), when a
# code-signing key is configured; does nothing otherwise:
#   sign-windows.sh FILE.exe...
# The key and certificate come from the environment:
#   KV_SIGN_PKCS12         a PKCS#12 file holding the key and its certificates
# or
#   KV_SIGN_CERT           the certificate (chain) in PEM
#   KV_SIGN_KEY            its private key in PEM
# and optionally
#   KV_SIGN_PASSWORD_FILE  a file holding the key's password (kept off the
#                          command line, where other users could read it)
#   KV_SIGN_TIMESTAMP_URL  an RFC 3161 time-stamp server, so the signature
#                          outlives the certificate
# Exits 0 when nothing is configured, 1 when signing is configured but fails.
set -euo pipefail
args=()
if [ -n "${KV_SIGN_PKCS12:-}" ]; then
  args+=(-pkcs12 "$KV_SIGN_PKCS12")
elif [ -n "${KV_SIGN_CERT:-}" ] || [ -n "${KV_SIGN_KEY:-}" ]; then
  if [ -z "${KV_SIGN_CERT:-}" ] || [ -z "${KV_SIGN_KEY:-}" ]; then
    echo "sign-windows.sh: KV_SIGN_CERT and KV_SIGN_KEY go together" >&2
    exit 1
  fi
  args+=(-certs "$KV_SIGN_CERT" -key "$KV_SIGN_KEY")
else
  exit 0
fi
[ -z "${KV_SIGN_PASSWORD_FILE:-}" ] || args+=(-readpass "$KV_SIGN_PASSWORD_FILE")
[ -z "${KV_SIGN_TIMESTAMP_URL:-}" ] || args+=(-ts "$KV_SIGN_TIMESTAMP_URL")
for file in "$@"; do
  # osslsigncode writes a new file; the original is replaced only when
  # signing worked, so a failure never leaves a half-written program.
  signed=$(mktemp "$file.signing.XXXXXX")
  if ! osslsigncode sign "${args[@]}" -h sha256 -n "KORVANDEL BootStrap" \
       -in "$file" -out "$signed.exe" >"$signed.log" 2>&1; then
    echo "sign-windows.sh: signing $file failed:" >&2
    cat "$signed.log" >&2
    rm -f "$signed" "$signed.exe" "$signed.log"
    exit 1
  fi
  mv -f "$signed.exe" "$file"
  rm -f "$signed" "$signed.log"
  echo "signed $file"
done
