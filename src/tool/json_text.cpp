/*
 * Writes JSON text: jsonString() quotes and escapes one string, and JsonObject streams a single
 * flat object, one member to a line. The constructor writes the opening brace, each member call
 * goes out at once through key(), and close() must come last to end the object.
 */
#include "tool/json_text.h"

#include <cstdio>
#include <ostream>

#include "services/code_page_437.h"
#include "tool/cp437_encoding.h"

namespace selfdoc {

std::string jsonString(std::string_view text) {
  std::string out = "\"";
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    const uint8_t b = s[i];
    if (b >= 0x80) {
      const Utf8Char c = decodeUtf8(s + i, text.size() - i);
      // Only one byte is skipped, so decoding resumes at the very next one and a valid character
      // after a stray byte is kept.
      if (c.length == 0) {
        appendUtf8(out, 0xFFFD);
        ++i;
      } else {
        out.append(text.substr(i, c.length));
        i += c.length;
      }
      continue;
    }
    ++i;
    switch (b) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (b < 0x20 || b == 0x7F) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", b);
          out += escape;
        } else {
          out += static_cast<char>(b);
        }
    }
  }
  out += '"';
  return out;
}

JsonObject::JsonObject(std::ostream& out) : out_(out) { out_ << '{'; }

void JsonObject::key(std::string_view name) {
  // The comma goes before each member but the first, so none is left trailing whichever member
  // turns out to be last.
  out_ << (first_ ? "\n  " : ",\n  ") << jsonString(name) << ": ";
  first_ = false;
}

void JsonObject::string(std::string_view name, std::string_view value) {
  key(name);
  out_ << jsonString(value);
}

void JsonObject::number(std::string_view name, int64_t value) {
  key(name);
  out_ << value;
}

void JsonObject::boolean(std::string_view name, bool value) {
  key(name);
  out_ << (value ? "true" : "false");
}

void JsonObject::null(std::string_view name) {
  key(name);
  out_ << "null";
}

void JsonObject::strings(std::string_view name, const std::vector<std::string>& values) {
  key(name);
  out_ << '[';
  for (std::size_t k = 0; k < values.size(); ++k) out_ << (k == 0 ? "" : ", ") << jsonString(values[k]);
  out_ << ']';
}

// An object without members closes on the same line, as {}.
void JsonObject::close() { out_ << (first_ ? "}\n" : "\n}\n"); }

}  // namespace selfdoc
