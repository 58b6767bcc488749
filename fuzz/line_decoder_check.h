// The line decoder check: encoded lines through the word-at-a-time decoder
// (decodeLine, decodeLineInto into a string that held the line before, and
// decodeLineBytewise, the DOS build's form), each held to the
// byte-at-a-time decoder the viewer had before and to ReferenceDocument's
// plain reading; and the decoded lines searched for a key with
// findUpperCase and its DOS form, held to the byte-at-a-time scan. Every
// line lies in a heap block of its own size, so that a read past it is
// caught.
//
// The input: a byte whose value modulo 26 is the key's length, the key's
// bytes, then lines, each a length byte (0 to 255) and that many code bytes
// (fewer where the input ends).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/search.h"
#include "byte_at_a_time.h"
#include "document/format.h"
#include "findings.h"
#include "reference_document.h"

namespace selfdoc::fuzz {

namespace detail {

inline void checkFind(Findings& findings, std::string_view line, std::string_view key, const std::string& where) {
  const int32_t expected = byteFindUpperCase(line, key);
  const int32_t found = findUpperCase(line, key);
  findings.expect(found == expected, [&] {
    return where + ": findUpperCase of " + shown(key) + " in " + shown(line) + " gives " + std::to_string(found) +
           ", expected " + std::to_string(expected);
  });
  const int32_t bytewise = findUpperCaseBytewise(line, key);
  findings.expect(bytewise == expected, [&] {
    return where + ": findUpperCaseBytewise of " + shown(key) + " in " + shown(line) + " gives " +
           std::to_string(bytewise) + ", expected " + std::to_string(expected);
  });
}

}  // namespace detail

inline std::string checkLineDecoderInput(const uint8_t* data, std::size_t size) {
  Findings findings;
  if (size == 0) return "";
  std::size_t at = 0;
  const std::size_t keyLength = std::min<std::size_t>(data[at++] % 26, size - 1);
  const std::string key(reinterpret_cast<const char*>(data + at), keyLength);
  at += keyLength;
  const std::string normalizedKey = normalizedSearchText(key);

  std::string reused;
  for (int n = 1; at < size && findings.clean(); ++n) {
    const std::size_t wanted = data[at++];
    const std::size_t length = std::min(wanted, size - at);
    auto exact = std::make_unique<uint8_t[]>(length + 1);
    std::copy(data + at, data + at + length, exact.get());
    at += length;
    const uint8_t* codes = exact.get();
    const std::string where = "line " + std::to_string(n);

    const std::string expected = byteDecodeLine(codes, length);
    const std::string plain = ReferenceDocument::decode(std::string_view(reinterpret_cast<const char*>(codes), length));
    findings.expect(expected == plain, [&] {
      return where + ": the byte-at-a-time decoder gives " + shown(expected) + ", the plain reading " + shown(plain);
    });
    const std::string decoded = decodeLine(codes, length);
    findings.expect(decoded == expected, [&] {
      return where + ": decodeLine gives " + shown(decoded) + ", expected " + shown(expected) +
             firstDifference(decoded, expected);
    });
    findings.expect(decodedLength(codes, length) == expected.size(), [&] {
      return where + ": decodedLength " + std::to_string(decodedLength(codes, length)) + " for a line of " +
             std::to_string(expected.size());
    });
    decodeLineInto(codes, length, reused);
    findings.expect(reused == expected, [&] {
      return where + ": decodeLineInto after the line before gives " + shown(reused) + firstDifference(reused, expected);
    });
    std::string bytewise = n % 2 == 0 ? expected + expected : std::string();
    decodeLineBytewise(codes, length, bytewise);
    findings.expect(bytewise == expected, [&] {
      return where + ": decodeLineBytewise gives " + shown(bytewise) + firstDifference(bytewise, expected);
    });

    // The search reads decoded lines; the codes themselves make lines of any
    // bytes.
    auto text = std::make_unique<char[]>(expected.size() + 1);
    std::copy(expected.begin(), expected.end(), text.get());
    const std::string_view line(text.get(), expected.size());
    const std::string_view raw(reinterpret_cast<const char*>(codes), length);
    for (const std::string_view k : {std::string_view(key), std::string_view(normalizedKey)}) {
      detail::checkFind(findings, line, k, where);
      detail::checkFind(findings, raw, k, where + " (its codes as text)");
    }
  }
  return findings.first();
}

}  // namespace selfdoc::fuzz
