#ifndef KV_HTTPFILE_VARIANT_H_
#define KV_HTTPFILE_VARIANT_H_

#include <cstdint>
#include <string>
#include <variant>

namespace kv {

// A value of any of the types a host may hand a property: empty, text,
// whole number, floating-point number or flag.
using Variant = std::variant<std::monostate, std::string, std::int32_t, double, bool>;

// The value as text: empty gives "", numbers their decimal form, flags
// "True" / "False".
std::string VariantToText(const Variant& value);

// The value as a whole number. Text is converted as a numeric text,
// fractions round half to even, a flag is -1 (true) or 0. Raises 13 for
// text that is no number and 6 outside the target range.
std::int16_t VariantToInteger16(const Variant& value);
std::int32_t VariantToInteger32(const Variant& value);

}  // namespace kv

#endif  // KV_HTTPFILE_VARIANT_H_
