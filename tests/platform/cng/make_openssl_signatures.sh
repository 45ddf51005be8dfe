#!/usr/bin/env bash
# Writes openssl_signatures.h: keys and signatures made by stock openssl,
# so the Windows backend is checked against what the Linux tools produce.
#   bash tests/platform/cng/make_openssl_signatures.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'kv32.exe\0the publisher signs this exact text' > message
openssl ecparam -name prime256v1 -genkey -noout -out p256.pem
openssl ec -in p256.pem -pubout -out p256.pub 2>/dev/null
openssl ecparam -name prime256v1 -genkey -noout -out other.pem
openssl ec -in other.pem -pubout -out other.pub 2>/dev/null
openssl ecparam -name secp384r1 -genkey -noout -out p384.pem
openssl ec -in p384.pem -pubout -out p384.pub 2>/dev/null
openssl ecparam -name secp256k1 -genkey -noout -out k256.pem
openssl ec -in k256.pem -pubout -out k256.pub 2>/dev/null
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out rsa.pem 2>/dev/null
openssl pkey -in rsa.pem -pubout -out rsa.pub
openssl dgst -sha256 -sign p256.pem -out p256.sig message
openssl dgst -sha256 -sign p384.pem -out p384.sig message
openssl dgst -sha256 -sign k256.pem -out k256.sig message

hex() { od -An -v -tx1 "$1" | tr -d ' \n' | sed 's/../\\x&/g'; }
pem() { sed 's/$/\\n/' "$1" | tr -d '\n'; }
{
  echo '// Made by make_openssl_signatures.sh with stock openssl; do not edit.'
  echo '#ifndef KV_TESTS_PLATFORM_CNG_OPENSSL_SIGNATURES_H_'
  echo '#define KV_TESTS_PLATFORM_CNG_OPENSSL_SIGNATURES_H_'
  echo '#include <string>'
  echo 'namespace kv::openssl_made {'
  printf 'inline const std::string kMessage("%s", %d);\n' "$(hex message)" "$(stat -c %s message)"
  for name in p256 other p384 k256 rsa; do
    printf 'inline const std::string k%sPublicKey = "%s";\n' "${name^}" "$(pem $name.pub)"
  done
  for name in p256 p384 k256; do
    printf 'inline const std::string k%sSignature("%s", %d);\n' "${name^}" "$(hex $name.sig)" \
      "$(stat -c %s $name.sig)"
  done
  echo '}  // namespace kv::openssl_made'
  echo '#endif  // KV_TESTS_PLATFORM_CNG_OPENSSL_SIGNATURES_H_'
} > "$here/openssl_signatures.h"
