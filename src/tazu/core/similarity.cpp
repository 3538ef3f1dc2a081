/*
 * Computes the cosine similarity of each candidate against one reference vector: the reference
 * norm is computed once, then each candidate's dot product and norm in a single pass, with input
 * checks before scoring.
 */
#include "tazu/core/similarity.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "tazu/core/exceptions.hpp"

namespace tazu::core::similarity {

std::vector<double> cosine(std::span<const double> reference,
                           const std::vector<std::vector<double>>& candidates) {
  if (candidates.empty()) throw ValueError("Candidates must not be empty.");
  if (reference.empty()) throw ValueError("Reference vector must not be empty.");
  double ref_norm = 0.0;
  for (double x : reference) ref_norm += x * x;
  ref_norm = std::sqrt(ref_norm);
  std::vector<double> scores;
  scores.reserve(candidates.size());
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const auto& candidate = candidates[i];
    if (candidate.size() != reference.size()) {
      throw ValueError("Candidate " + std::to_string(i) + " has dimension " +
                       std::to_string(candidate.size()) + ", expected " +
                       std::to_string(reference.size()) + ".");
    }
    double dot = 0.0;
    double norm = 0.0;
    for (std::size_t k = 0; k < candidate.size(); ++k) {
      dot += reference[k] * candidate[k];
      norm += candidate[k] * candidate[k];
    }
    norm = std::sqrt(norm);
    // A zero norm would make the division 0/0 and produce NaN, so such pairs score 0.
    const double score = (ref_norm == 0.0 || norm == 0.0) ? 0.0 : dot / (ref_norm * norm);
    // Rounding can push identical vectors slightly above 1, so scores are clamped into [-1, 1].
    scores.push_back(std::clamp(score, -1.0, 1.0));
  }
  return scores;
}

}  // namespace tazu::core::similarity
