/*
 * Checks that MultipartBody puts a text field and a file part between boundary lines,
 * percent-encodes the quote and CR/LF in the file name, and ends with the closing boundary. It
 * also checks that default-constructed bodies get different boundaries.
 */
#include "tazu/net/multipart_body.hpp"

#include <gtest/gtest.h>

namespace tazu::net {
namespace {

TEST(MultipartBody, EncodesFieldsAndFiles) {
  MultipartBody form("XyZ");
  form.add_field("purpose", "batch");
  form.add_file("file", "in\"put\r\n.jsonl", "application/jsonl", Bytes{'{', '}', '\n'});
  EXPECT_EQ(form.content_type(), "multipart/form-data; boundary=XyZ");
  EXPECT_EQ(form.body(),
            "--XyZ\r\nContent-Disposition: form-data; name=\"purpose\"\r\n\r\nbatch\r\n"
            "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"in%22put%0D%0A.jsonl\"\r\n"
            "Content-Type: application/jsonl\r\n\r\n{}\n\r\n--XyZ--\r\n");
  EXPECT_NE(MultipartBody().boundary(), MultipartBody().boundary());
}

}  // namespace
}  // namespace tazu::net
