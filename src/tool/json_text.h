// A small JSON writer for `info --json`: one flat object of strings,
// numbers, booleans, nulls and lists of strings. Strings are escaped fully
// (quotes, backslashes, every control character); bytes that are not UTF-8
// become U+FFFD, so the output is always valid JSON.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace selfdoc {

// `text` as a JSON string literal, quotes included.
std::string jsonString(std::string_view text);

class JsonObject {
 public:
  explicit JsonObject(std::ostream& out);
  void string(std::string_view key, std::string_view value);
  void number(std::string_view key, int64_t value);
  void boolean(std::string_view key, bool value);
  void null(std::string_view key);
  void strings(std::string_view key, const std::vector<std::string>& values);
  // Ends the object and the line.
  void close();

 private:
  void key(std::string_view name);
  std::ostream& out_;
  bool first_ = true;
};

}  // namespace selfdoc
