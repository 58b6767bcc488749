// Helpers for the tool's tests: running the tool's command line on string
// streams, the code page 437 bytes of a few characters, and a stand-in for
// the viewer binary.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tool/commands.h"
#include "tool/text_import.h"

namespace selfdoc {

struct CommandResult {
  int code = -1;
  std::string out;
  std::string err;
};

// The whole tool, as `selfdoc ARGS...` with `input` on standard input.
inline CommandResult runTool(const std::vector<std::string>& args, const std::string& input = {},
                             const std::string& selfPath = {}, const ViewerRunner& viewer = {}) {
  std::istringstream in(input);
  std::ostringstream out;
  std::ostringstream err;
  CommandIo io{in, out, err, selfPath, viewer};
  CommandResult result;
  result.code = runSelfdoc(args, io);
  result.out = out.str();
  result.err = err.str();
  return result;
}

// What a viewer binary looks like to the tool: bytes without a trailer.
inline std::string fakeStub(std::size_t size = 600) {
  std::string stub = "MZ fake viewer";
  for (std::size_t k = stub.size(); k < size; ++k) stub += static_cast<char>(k * 7 % 256);
  return stub;
}

inline std::vector<std::vector<std::string>> importPages(const std::string& text,
                                                         ImportOptions options = {}) {
  return importText(text, options).pages();
}

// The message of the ToolError that importing `text` throws, or "" if none.
inline std::string importError(const std::string& text, ImportOptions options = {}) {
  try {
    importText(text, options);
  } catch (const ToolError& e) {
    return e.what();
  }
  return std::string();
}

}  // namespace selfdoc
