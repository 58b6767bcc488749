// The end of every fuzz target's input: a problem the check found is written
// out and the process aborts, which libFuzzer treats as a crash and keeps
// the input for.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace selfdoc::fuzz {

inline int finishInput(const char* target, const std::string& problem) {
  if (problem.empty()) return 0;
  std::fprintf(stderr, "%s: %s\n", target, problem.c_str());
  std::abort();
}

}  // namespace selfdoc::fuzz
