/*
 * Checks the Base64 encoder and the image data URI built around the same encoding, written whole
 * or cut to a short form.
 */
#include "converter/data_uri.hpp"

#include <gtest/gtest.h>

namespace vellumo {
namespace {

TEST(DataUri, Base64OfEveryPaddingLength) {
  EXPECT_EQ(base64_encode(""), "");
  EXPECT_EQ(base64_encode("f"), "Zg==");
  EXPECT_EQ(base64_encode("fo"), "Zm8=");
  EXPECT_EQ(base64_encode("foo"), "Zm9v");
  EXPECT_EQ(base64_encode("foob"), "Zm9vYg==");
  // The explicit length keeps the zero byte in the input.
  EXPECT_EQ(base64_encode(std::string("\xff\x00\x80", 3)), "/wCA");
}

TEST(DataUri, FullOrShortened) {
  EXPECT_EQ(image_data_uri("image/png", "foo", true), "data:image/png;base64,Zm9v");
  EXPECT_EQ(image_data_uri("image/png", "foo", false), "data:image/png;base64...");
}

}  // namespace
}  // namespace vellumo
