/*
 * Checks that cosine scores each candidate against a reference in candidate order, and that empty
 * lists, mismatched lengths and an empty reference raise ValueError.
 */
#include "tazu/core/similarity.hpp"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "tazu/core/exceptions.hpp"

namespace tazu::core {
namespace {

TEST(Cosine, ScoresEachCandidateInOrder) {
  const std::vector<double> reference = {1.0, 0.0};
  // Against (1,0): parallel scores 1, orthogonal 0, opposite -1, and (1,1) gives 1/sqrt(2) since
  // its norm is sqrt(2).
  const auto scores = cosine(reference, {{2.0, 0.0}, {0.0, 3.0}, {-1.0, 0.0}, {1.0, 1.0}, {0.0, 0.0}});
  ASSERT_EQ(scores.size(), 5u);
  EXPECT_DOUBLE_EQ(scores[0], 1.0);
  EXPECT_DOUBLE_EQ(scores[1], 0.0);
  EXPECT_DOUBLE_EQ(scores[2], -1.0);
  EXPECT_NEAR(scores[3], 1.0 / std::sqrt(2.0), 1e-12);
  EXPECT_DOUBLE_EQ(scores[4], 0.0);  // zero vector scores 0
}

TEST(Cosine, RejectsBadInput) {
  const std::vector<double> reference = {1.0, 2.0};
  EXPECT_THROW(cosine(reference, {}), ValueError);
  EXPECT_THROW(cosine(reference, {{1.0, 2.0}, {1.0}}), ValueError);
  EXPECT_THROW(cosine(std::vector<double>{}, {{}}), ValueError);
}

}  // namespace
}  // namespace tazu::core
