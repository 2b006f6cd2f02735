#include "fleet/plan_fingerprint.h"

#include <openssl/evp.h>

namespace quillet::fleet {

std::string PlanFingerprint(std::string_view normalisedPlan) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(normalisedPlan.data(), normalisedPlan.size(), digest, &size, EVP_sha256(), nullptr) != 1) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0x0f];
  }
  return hex;
}

}  // namespace quillet::fleet
