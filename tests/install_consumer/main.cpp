// A program outside the source tree that links the installed library.
#include <iostream>

#include "tazu/core/version.hpp"

int main() {
  std::cout << "linked tazu_inference " << tazu::core::kVersion << "\n";
  return 0;
}
