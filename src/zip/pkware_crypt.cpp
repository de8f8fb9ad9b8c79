/*
 * Deciphers traditional zip encryption: the password's bytes stir three keys, each keystream byte
 * is derived from key2, and each deciphered byte then advances the keys, so the header and then
 * the data must be deciphered in one pass, in order.
 */
#include "zip/pkware_crypt.h"

#include "zip/crc32.h"
#include "zip/zip_records.h"

namespace zip {

TraditionalKeys::TraditionalKeys(const std::string& password) {
  for (char c : password) Update(static_cast<std::uint8_t>(c));
}

void TraditionalKeys::Update(std::uint8_t plain) {
  key0_ = Crc32Step(key0_, plain);
  key1_ = (key1_ + (key0_ & 0xFFu)) * 134775813u + 1u;
  key2_ = Crc32Step(key2_, static_cast<std::uint8_t>(key1_ >> 24));
}

std::uint8_t TraditionalKeys::StreamByte() const {
  const std::uint32_t t = (key2_ | 2u) & 0xFFFFu;
  return static_cast<std::uint8_t>((t * (t ^ 1u)) >> 8);
}

void TraditionalKeys::Decrypt(std::uint8_t* data, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    // Update takes the byte just deciphered, not the ciphertext, so each keystream byte depends on
    // all the plaintext before it.
    data[i] ^= StreamByte();
    Update(data[i]);
  }
}

bool TraditionalKeys::DecryptHeader(std::uint8_t* header, std::uint8_t checkByte) {
  Decrypt(header, kEncryptionHeaderSize);
  return header[kEncryptionHeaderSize - 1] == checkByte;
}

std::uint8_t EncryptionCheckByte(std::uint16_t localFlags, std::uint16_t localTime, std::uint32_t localCrc) {
  if (localFlags & kFlagDataDescriptor) return static_cast<std::uint8_t>(localTime >> 8);
  return static_cast<std::uint8_t>(localCrc >> 24);
}

}  // namespace zip
