// Traditional PKWARE encryption: the three-key stream cipher of zip entries
// with general purpose flag bit 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zip {

// Bytes of the encryption header in front of an encrypted entry's data.
constexpr std::size_t kEncryptionHeaderSize = 12;

class TraditionalKeys {
 public:
  // Keys set from the password's bytes (no terminator).
  explicit TraditionalKeys(const std::string& password);

  // Deciphers in place, continuing the key sequence.
  void Decrypt(std::uint8_t* data, std::size_t length);

  // Deciphers the 12-byte header in place and tells whether its last byte
  // equals `checkByte`; the keys then stand at the start of the data.
  bool DecryptHeader(std::uint8_t* header, std::uint8_t checkByte);

 private:
  void Update(std::uint8_t plain);
  std::uint8_t StreamByte() const;

  std::uint32_t key0_ = 0x12345678u;
  std::uint32_t key1_ = 0x23456789u;
  std::uint32_t key2_ = 0x34567890u;
};

// The byte the header's last byte must match: the high byte of the local
// header's time when the sizes follow the data (flag bit 3), otherwise the
// high byte of the local header's CRC-32.
std::uint8_t EncryptionCheckByte(std::uint16_t localFlags, std::uint16_t localTime, std::uint32_t localCrc);

}  // namespace zip
