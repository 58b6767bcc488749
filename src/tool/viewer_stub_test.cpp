/*
 * Checks the viewer table from both sides: sample first bytes must lead to the right row or to
 * none, and names must lead to rows with the expected stub files. The program heads are built in
 * memory, so no real stub is needed. The search on disk is not exercised here.
 */
#include "tool/viewer_stub.h"

#include <gtest/gtest.h>

#include <string>

namespace selfdoc {
namespace {

// Makes 256 bytes whose pointer at 3Ch is at, the other three pointer bytes staying zero. The
// signature has to end within the 256 bytes, or replace would lengthen the head.
std::string mzWithHeaderAt(uint8_t at, std::string_view signature) {
  std::string head = "MZ" + std::string(254, '\0');
  head[0x3C] = static_cast<char>(at);
  head.replace(at, signature.size(), signature);
  return head;
}

TEST(ViewerStub, KnowsEachSystemsProgramsByTheirFirstBytes) {
  struct Case {
    std::string head;
    const char* target;  // null: none
  };
  // Offsets 0x80 and 0xF0 are negative as signed chars, so these rows also catch a pointer read
  // with sign extension.
  const Case cases[] = {
      {std::string("\x7F" "ELF\x02\x01\x01", 7), "linux"},
      {mzWithHeaderAt(0x80, std::string_view("PE\0\0", 4)), "windows"},
      {mzWithHeaderAt(0x80, "NE"), "dos"},           // no PE header there: real mode
      {mzWithHeaderAt(0xF0, std::string_view("PE\0\0", 4)), "windows"},
      {mzWithHeaderAt(0x30, std::string_view("PE\0\0", 4)), "dos"},  // inside the MZ header itself
      {"MZ", "dos"},                                   // too short for a PE pointer
      {"<!DOCTYPE html>\n<html lang=\"en\">", "html"},
      {"\xEF\xBB\xBF  <html>", "html"},                  // a byte order mark and blanks first
      {"<p>a fragment</p>", nullptr},
      {"#!/bin/sh\n", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    const ViewerTarget* found = targetOfStub(c.head);
    if (c.target == nullptr) {
      EXPECT_EQ(found, nullptr) << c.head;
    } else {
      // Stops the test before a null row is dereferenced below.
      ASSERT_NE(found, nullptr) << c.target;
      EXPECT_EQ(found->name, c.target);
    }
  }
  // A pointer past the bytes read is no PE header either.
  std::string cut = mzWithHeaderAt(0x80, std::string_view("PE\0\0", 4));
  // With 0x80 bytes left, the last offset where four bytes fit is 0x7C, so 0x7F passes the lower
  // bound but fails the upper one.
  cut[0x3C] = '\x7F';
  cut.resize(0x80);
  ASSERT_NE(targetOfStub(cut), nullptr);
  EXPECT_EQ(targetOfStub(cut)->name, "dos");
}

TEST(ViewerStub, OneRowForEachTarget) {
  EXPECT_EQ(viewerTargetNames(), "linux, dos, windows, html");
  EXPECT_EQ(viewerTargetNames("|"), "linux|dos|windows|html");
  ASSERT_NE(findViewerTarget("windows"), nullptr);
  EXPECT_EQ(findViewerTarget("windows")->stubFile, "selfdoc-viewer.exe");
  EXPECT_EQ(findViewerTarget("dos")->stubFile, "SELFDOC.EXE");
  EXPECT_EQ(findViewerTarget("linux")->stubFile, "selfdoc-viewer");
  ASSERT_NE(findViewerTarget("html"), nullptr);
  EXPECT_EQ(findViewerTarget("html")->stubFile, "selfdoc-viewer.html");
  EXPECT_EQ(findViewerTarget("html")->buildFolder, "") << "the page is made beside the tool";
  // Names match exactly, including case, and no row has an empty name.
  EXPECT_EQ(findViewerTarget("Windows"), nullptr);
  EXPECT_EQ(findViewerTarget(""), nullptr);
}

}  // namespace
}  // namespace selfdoc
