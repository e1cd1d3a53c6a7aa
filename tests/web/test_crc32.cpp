// The web page's CRC-32 is zlib's: its check value, and a sum taken in
// pieces (frame after frame) is the sum of the whole.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "web/crc32.h"

namespace {

TEST(Crc32, IsZlibsAndContinuesAcrossPieces) {
  constexpr std::string_view kCheck = "123456789";
  const auto* check = reinterpret_cast<const unsigned char*>(kCheck.data());
  EXPECT_EQ(Crc32(0, check, kCheck.size()), 0xCBF43926u);
  EXPECT_EQ(Crc32(0, nullptr, 0), 0u);

  std::vector<unsigned char> bytes(3 * 64000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 31 + i / 251);
  std::uint32_t pieces = 0;
  for (std::size_t at = 0; at < bytes.size(); at += 64000) pieces = Crc32(pieces, bytes.data() + at, 64000);
  EXPECT_EQ(pieces, Crc32(0, bytes.data(), bytes.size()));
}

}  // namespace
