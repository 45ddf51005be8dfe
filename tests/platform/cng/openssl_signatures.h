// Made by make_openssl_signatures.sh with stock openssl; do not edit.
#ifndef KV_TESTS_PLATFORM_CNG_OPENSSL_SIGNATURES_H_
#define KV_TESTS_PLATFORM_CNG_OPENSSL_SIGNATURES_H_
#include <string>
namespace kv::openssl_made {
inline const std::string kMessage("\x6b\x76\x33\x32\x2e\x65\x78\x65\x00\x74\x68\x65\x20\x70\x75\x62\x6c\x69\x73\x68\x65\x72\x20\x73\x69\x67\x6e\x73\x20\x74\x68\x69\x73\x20\x65\x78\x61\x63\x74\x20\x74\x65\x78\x74", 44);
inline const std::string kP256PublicKey = "-----BEGIN PUBLIC KEY-----\nMFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAErkMccG69lAMtUIg39voCKMEylOub\nI+60ynTpOUko+F7klYo8oHZjhoaxpS+OqQUkYkWQNh3zpnsZOKOchR4TQQ==\n-----END PUBLIC KEY-----\n";
inline const std::string kOtherPublicKey = "-----BEGIN PUBLIC KEY-----\nMFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEKe8CQQDAIKaIkq5u13Tlx1GETb0R\nm2lSqVpZE9jQnEZWVimy3tqJH/qraUdhLVmt9GU2bfAm8Qj0eBVdYnmncg==\n-----END PUBLIC KEY-----\n";
inline const std::string kP384PublicKey = "-----BEGIN PUBLIC KEY-----\nMHYwEAYHKoZIzj0CAQYFK4EEACIDYgAERCfo8zKXDrIhBX3YjozlHvwmN30bZhx6\nvuLhw/qyDhhsE6YSJT9YUhbig4x0ZzISEzcuXMuk9HTjm/mBf6I9LbYmBOQcrn/T\nV4BeH9BG8px31eKd9yUyzDt4BEhWuqj+\n-----END PUBLIC KEY-----\n";
inline const std::string kK256PublicKey = "-----BEGIN PUBLIC KEY-----\nMFYwEAYHKoZIzj0CAQYFK4EEAAoDQgAEP+nqBzKMR6dl6qpU88V6m7Idh4KZ66ow\npHw26k8c+bVuV9Ryd8Mmojz0KW4clEWqkY8MfMcu7WEu3m3gPcpFEA==\n-----END PUBLIC KEY-----\n";
inline const std::string kRsaPublicKey = "-----BEGIN PUBLIC KEY-----\nMIGfMA0GCSqGSIb3DQEBAQUAA4GNADCBiQKBgQDZDDf8HZBQu/SckRVxtaJZUGQE\nu2gDQfBHY/rGb1dQIhZuumgvF2venrqGCqf72jyZENH6rgtAsOqFSg6akv4ESocq\n2J11LODveIJb6gUv26IbQlHRLVXM3w3pJOHZmaG25nzSPkHsYn3oMY29y7UcDnOd\nFzFrNVIYSKHfT6GYdQIDAQAB\n-----END PUBLIC KEY-----\n";
inline const std::string kP256Signature("\x30\x45\x02\x21\x00\xc6\x61\x8b\x95\x23\x00\xcf\xb5\xcc\x79\xc0\xa3\xf1\x34\xb6\x56\x36\xbc\x09\x69\x4d\x71\x2d\xdd\x3f\xf4\x79\xe2\x95\x98\x11\x2b\x02\x20\x74\x81\xc0\x1e\x59\x81\x15\x53\x49\x99\x0b\x92\x3d\x3f\xad\xa0\xc6\x94\xc5\x24\x40\x61\x5f\xf2\x2b\x71\x94\x74\x37\x90\xf5\xb3", 71);
inline const std::string kP384Signature("\x30\x65\x02\x30\x24\xe0\x94\x0f\x31\xae\xf3\x29\x79\xe1\xe7\xcb\x5e\x37\x92\x62\x3f\xe1\x08\x3f\xfc\x13\xd8\xf2\x86\xb4\x27\x03\x34\x35\xfe\x1e\xb0\x6c\x0f\x5b\x21\xbd\xe9\xc0\xc5\x02\x8d\xe4\x99\xb9\x8e\x94\x02\x31\x00\xf5\x59\xf1\xae\x55\x8f\xdb\x52\x5c\x72\xb6\x7d\x0a\xc2\x6d\xcf\x34\xae\xac\xca\xa7\x53\x9e\xab\x45\x84\x41\xa2\xae\xf4\x6b\xb7\xe6\x08\xa3\x72\x97\x0e\x9e\x1c\x2f\xd5\x94\x7f\x37\x82\x92\xac", 103);
inline const std::string kK256Signature("\x30\x45\x02\x21\x00\xd3\xcf\x42\xf5\x1f\xcd\xcb\x63\x83\xc8\x15\x22\x17\x44\xc7\x70\x83\xdd\x6a\x18\x82\x1a\x3f\xde\x33\x0e\x59\xa7\x3f\x03\x93\xc1\x02\x20\x22\xa9\xae\x13\xba\x42\xde\x04\xb2\x0a\x24\x8d\x55\x9f\xf7\x82\xc3\xa8\x6e\x48\x79\x8a\x68\x4f\xc0\xf7\x02\xf4\x8a\x63\x26\x12", 71);
}  // namespace kv::openssl_made
#endif  // KV_TESTS_PLATFORM_CNG_OPENSSL_SIGNATURES_H_
