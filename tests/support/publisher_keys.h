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

}  // namespace kv

#endif  // KV_TESTS_SUPPORT_PUBLISHER_KEYS_H_
