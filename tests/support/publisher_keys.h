#ifndef KV_TESTS_SUPPORT_PUBLISHER_KEYS_H_
#define KV_TESTS_SUPPORT_PUBLISHER_KEYS_H_

#include "tools/package_writer.h"

namespace kv {

// Key pairs made once per test program on first use: making one is slow
// and no test changes them.
inline const KeyPair& PublisherKeys() {
  static const KeyPair keys = GenerateKeyPair();
  return keys;
}

// A second publisher, whose packages the first one's key must refuse.
inline const KeyPair& StrangerKeys() {
  static const KeyPair keys = GenerateKeyPair();
  return keys;
}

// A public key in valid PEM on another curve (P-384): the right form, the
// wrong kind of key.
inline constexpr char kP384PublicKey[] =
    "-----BEGIN PUBLIC KEY-----\n"
    "MHYwEAYHKoZIzj0CAQYFK4EEACIDYgAE0ooAbmumtdXFreNlJxZgEyHQBSEEgU8U\n"
    "RCAiAQ01UR50tU0l2W9hFlt9poJ2AuY+x/K/m+qeQtvKLiIsP998njSrUE0VDNsH\n"
    "CZUoQcoA1tECHAjCoTZlxvmCSQ9okgPk\n"
    "-----END PUBLIC KEY-----\n";

}  // namespace kv

#endif  // KV_TESTS_SUPPORT_PUBLISHER_KEYS_H_
