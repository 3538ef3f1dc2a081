// Cosine similarity of one reference vector against candidate vectors, for
// ranking embeddings. Returns one score per candidate, in candidate order:
//   std::vector<double> scores = core::similarity::cosine(query, {doc_a, doc_b});
#pragma once
#include <span>
#include <vector>

namespace tazu::core::similarity {

// Each score lies in [-1, 1]; a candidate or reference of norm zero scores 0.
// Raises ValueError when `candidates` is empty, the reference is empty, or a
// candidate's dimension differs from the reference's. Pure; thread-safe.
std::vector<double> cosine(std::span<const double> reference,
                           const std::vector<std::vector<double>>& candidates);

}  // namespace tazu::core::similarity

namespace tazu::core {
using similarity::cosine;
}  // namespace tazu::core
