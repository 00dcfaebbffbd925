/*
 * Base64 through libsodium's original, padded variant; both calls make sure the library has been
 * initialised once before they use it.
 */
#include "tolvy/base/base64.hpp"

#include <sodium.h>

#include "tolvy/base/error.hpp"

namespace tolvy::base {

namespace {
constexpr int kVariant = sodium_base64_VARIANT_ORIGINAL;

void initSodium() {
  // sodium_init is safe to call repeatedly and from several threads; it answers 1 once already done.
  static const bool ready = sodium_init() >= 0;
  (void)ready;
}
}  // namespace

std::string Base64Encode(std::string_view data) {
  initSodium();
  // The encoded length counts a terminator: 3 input bytes ask for 4 characters plus 1.
  std::string out(sodium_base64_encoded_len(data.size(), kVariant), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                    kVariant);
  out.pop_back();  // the terminating NUL
  return out;
}

Result<std::string> Base64Decode(std::string_view text) {
  initSodium();
  // Room for every full group of four plus one spare group: "Zm9v" gets 6 bytes, of which written
  // reports 3.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  size_t written = 0;
  const char* end = nullptr;
  // The decoder may stop before the text ends, so end must reach its last character; this refuses
  // trailing data such as the second group in "Zg==Zg==".
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                        nullptr, &written, &end, kVariant) != 0 ||
      end != text.data() + text.size()) {
    return NewError("illegal base64 data");
  }
  out.resize(written);
  return out;
}

}  // namespace tolvy::base
