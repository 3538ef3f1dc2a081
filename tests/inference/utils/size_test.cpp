#include "tazu/inference/utils/size.hpp"

#include <gtest/gtest.h>

#include "tazu/core/exceptions.hpp"

namespace tazu::inference::utils {
namespace {

// A JSON binary value of `n` bytes, as attachment data is held.
Json bytes_of(std::size_t n) { return Json::binary(std::vector<std::uint8_t>(n, 0x42)); }

TEST(GetSizeTest, MeasuresTheSerializedFormInBinaryUnits) {
  const Json blob = bytes_of(1536 - 3);  // bin16 header: 3 bytes
  EXPECT_EQ(Json::to_msgpack(blob).size(), 1536u);
  EXPECT_DOUBLE_EQ(get_size(blob), 1536.0);
  EXPECT_DOUBLE_EQ(get_size(blob, SizeUnit::KB), 1.5);
  EXPECT_DOUBLE_EQ(get_size(blob, SizeUnit::MB), 1536.0 / (1024.0 * 1024.0));
  EXPECT_GT(get_size(blob, SizeUnit::GB), 0.0);

  // Byte content counts at full length with little overhead.
  const Json message = {{"role", "user"}, {"attachments", {{{"data", bytes_of(5 * 1024 * 1024)}}}}};
  EXPECT_NEAR(get_size(message, SizeUnit::MB), 5.0, 0.001);
  EXPECT_EQ(static_cast<int>(SizeUnit::GB), 3);
}

TEST(GetSizeTest, RejectsUnitsOutsideTheEnumeration) {
  EXPECT_THROW(get_size(Json::object(), static_cast<SizeUnit>(7)), core::ValueError);
}

}  // namespace
}  // namespace tazu::inference::utils
