/*
 * Checks the page form of a document from both ends: the template and parsing functions directly,
 * and the tool's build, info, dump and view commands through runTool. The fixture gives each test
 * a fresh folder with a small viewer page and a text to build from, and buildPage makes a document
 * page out of the two. Tests then compare that page with a program holding the same document,
 * convert it back and forth, damage copies of it, or name viewers that do not fit the target.
 */
#include "tool/html_container.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "tool/document_check.h"
#include "tool/document_reader.h"
#include "tool/tool_test_helpers.h"

namespace selfdoc {
namespace {

// A page shaped like the web viewer's: its text, the empty marker, the rest.
std::string pageTemplate() {
  return "<!DOCTYPE html>\n<html><head><title>t</title></head><body><pre id=\"screen\"></pre>\n" +
         std::string(htmlDocumentMarker) + "0000000000\"></script>\n</body>\n</html>\n";
}

class HtmlContainerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(writeFile(viewer, pageTemplate()));
    std::string text;
    // The text holds a character outside ASCII, markup, an entity and a closing script tag, which
    // would end the marker's element early if it reached the page unencoded. At the 20 lines a
    // page that buildPage asks for, 45 lines do not fit on two pages.
    for (int i = 1; i <= 45; ++i) text += "Line " + std::to_string(i) + " \xE2\x94\x82 <b>&amp;</b> </script>\n";
    ASSERT_TRUE(writeFile(input, text));
  }

  CommandResult tool(std::vector<std::string> args) { return runTool(args); }

  CommandResult buildPage(const std::string& out) {
    return tool({"build", input, "-o", out, "--target", "html", "--stub", viewer, "--lines-per-page", "20"});
  }

  std::string dump(const std::string& path) {
    const CommandResult r = tool({"dump", path});
    // The exit code is checked here so that comparing two dumps cannot succeed quietly on two
    // failed commands with the same output.
    EXPECT_EQ(r.code, 0) << r.err;
    return r.out;
  }

  // Declared before the paths, because members are initialised in this order and the paths are
  // made from it.
  TempDir dir;
  // The name matters: the last test expects the tool to find this viewer by itself in the folder
  // it is said to run from.
  std::string viewer = dir.file("selfdoc-viewer.html");
  std::string input = dir.file("notes.txt");
  std::string page = dir.file("notes.html");
};

TEST(HtmlTemplate, SplitsAtTheOneEmptyMarker) {
  HtmlTemplate parts;
  std::string error;
  const std::string page = pageTemplate();
  ASSERT_TRUE(splitHtmlTemplate(page, parts, error)) << error;
  // The ten digits and the two characters after them are the one stretch that neither part holds;
  // putting them back must give the page again.
  EXPECT_EQ(std::string(parts.head) + "0000000000\">" + std::string(parts.tail), page);
  // The stub is the page up to the payload, and counts itself.
  const std::string stub = htmlStub(parts);
  // The last 12 characters are the ten digits, the quote and the bracket. Seven literal zeros fit
  // because this stub's length has three digits, 168.
  EXPECT_EQ(stub.substr(stub.size() - 12), "0000000" + std::to_string(stub.size()) + "\">");

  struct Case {
    const char* name;
    std::string page;
  };
  const std::string marker(htmlDocumentMarker);
  // The first two cases fail on the number of markers, the last two on the comparison with the
  // empty form: one has a count that is not zero, the other ends after five digits.
  const Case refused[] = {
      {"no marker", "<!DOCTYPE html><p>a page</p>"},
      {"two markers", page + marker + "0000000000\"></script>"},
      {"a marker with a document in it", "<!DOCTYPE html>" + marker + "0000000015\">AAAA</script>"},
      {"a marker cut short", "<!DOCTYPE html>" + marker + "00000"},
  };
  for (const Case& c : refused) {
    // Cleared in each round, so that a message left from the case before cannot pass for this
    // one's.
    error.clear();
    EXPECT_FALSE(splitHtmlTemplate(c.page, parts, error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
}

TEST(HtmlTemplate, KnowsAPageByItsStart) {
  EXPECT_TRUE(looksLikeHtml("<!DOCTYPE html>\n<html>"));
  EXPECT_TRUE(looksLikeHtml("\xEF\xBB\xBF  \n<!doctype HTML>"));
  EXPECT_TRUE(looksLikeHtml("<html lang=en>"));
  // The literal is split because a hex escape takes as many hex digits as follow, and E is one.
  EXPECT_FALSE(looksLikeHtml("\x7f" "ELF"));
  EXPECT_FALSE(looksLikeHtml("MZ"));
  EXPECT_FALSE(looksLikeHtml("Some text <!DOCTYPE html>"));
}

TEST_F(HtmlContainerTest, ThePageCarriesTheDocumentAtItsOwnPositions) {
  const CommandResult built = buildPage(page);
  ASSERT_EQ(built.code, 0) << built.err;
  struct stat info {};
  ASSERT_EQ(::stat(page.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u) << "a page is no program";

  const std::string text = readFile(page);
  EXPECT_EQ(text.find("<b>"), std::string::npos) << "document text never stands in the page as markup";
  HtmlDocument carried;
  ASSERT_TRUE(parseHtmlDocument(text, carried));
  EXPECT_TRUE(carried.problem.empty()) << carried.problem;
  EXPECT_FALSE(carried.cutShort);
  // The count is the page's text before the payload.
  EXPECT_EQ(carried.before, text.find("\">", text.rfind(htmlDocumentMarker)) + 2);

  // The same text behind a program stub is the same document from the
  // position after the stub on.
  // (In a folder of its own, under the same name: the name is in the trailer.)
  ASSERT_EQ(::mkdir(dir.file("program").c_str(), 0700), 0);
  const std::string program = dir.file("program/notes.html");
  const std::string stub = dir.file("stub");
  // With a stub of exactly carried.before bytes the pages start at the same position in both
  // files, so the positions stored in them agree and the bytes behind the stub can be compared one
  // for one.
  ASSERT_TRUE(writeFile(stub, fakeStub(static_cast<std::size_t>(carried.before))));
  ASSERT_EQ(tool({"build", input, "-o", program, "--stub", stub, "--lines-per-page", "20"}).code, 0);
  const std::string bytes = readFile(program);
  EXPECT_EQ(carried.bytes, bytes.substr(static_cast<std::size_t>(carried.before)));
  EXPECT_EQ(carried.size(), bytes.size());

  EXPECT_EQ(dump(page), dump(program));
  const CommandResult shown = tool({"info", page});
  EXPECT_EQ(shown.code, 0) << shown.err;
  EXPECT_NE(shown.out.find("platform:          web page (HTML)"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("stubSize:          " + std::to_string(carried.before)), std::string::npos) << shown.out;
  // The file size is that of the HTML text, larger than the carried document because of the base64
  // and the tail, while stubSize above is a position within the document.
  EXPECT_NE(shown.out.find("fileSize:          " + std::to_string(text.size())), std::string::npos) << shown.out;
}

TEST_F(HtmlContainerTest, APageRepacksIntoEveryTargetAndBack) {
  ASSERT_EQ(buildPage(page).code, 0);
  const std::string stub = dir.file("stub");
  ASSERT_TRUE(writeFile(stub, fakeStub()));
  const std::string program = dir.file("program");
  // No target is named here or in the build back below; the viewer given with --stub decides what
  // kind of file comes out.
  const CommandResult repacked = tool({"build", page, "-o", program, "--stub", stub, "--title", "Again"});
  ASSERT_EQ(repacked.code, 0) << repacked.err;
  EXPECT_EQ(dump(program), dump(page));
  const std::string again = dir.file("again.html");
  const CommandResult back = tool({"build", program, "-o", again, "--stub", viewer});
  ASSERT_EQ(back.code, 0) << back.err;
  EXPECT_EQ(dump(again), dump(page));
  // The second build names no title, so finding this one shows that it was carried over from the
  // program's trailer.
  EXPECT_NE(tool({"info", again}).out.find("\"Again\""), std::string::npos);
  // view hands a page to the browser.
  const CommandResult viewed = tool({"view", page});
  EXPECT_EQ(viewed.code, 65);
  EXPECT_NE(viewed.err.find("open it in a browser"), std::string::npos) << viewed.err;
}

TEST_F(HtmlContainerTest, ADamagedPageIsReportedAndNeverReadPastItsEnd) {
  ASSERT_EQ(buildPage(page).code, 0);
  const std::string whole = readFile(page);
  // The payload begins right behind the marker's opening tag, with the newline HtmlPageSink writes
  // first, and runs to the closing tag, in front of which stands the newline of the last base64
  // line.
  const std::size_t payload = whole.find("\">", whole.rfind(htmlDocumentMarker)) + 2;
  const std::size_t end = whole.find("</script>", payload);
  struct Case {
    const char* name;
    std::string text;
    const char* why;  // in the first problem, or in the message when no trailer is left
  };
  const Case cases[] = {
      {"cut in the payload", whole.substr(0, payload + (end - payload) / 2), "cut short"},
      {"cut one character into a group", whole.substr(0, end - 3), "cut short"},
      {"cut in the count", whole.substr(0, payload - 6), "count"},
      {"a character that is not base64", whole.substr(0, payload + 40) + "*" + whole.substr(payload + 41),
       "not base64"},
      {"data after the padding", whole.substr(0, end - 1) + "=AAAA" + whole.substr(end), "not base64"},
  };
  for (const Case& c : cases) {
    const std::string bad = dir.file("bad.html");
    ASSERT_TRUE(writeFile(bad, c.text));
    const DocumentCheck checked = checkDocument(bad);
    // A damaged page must still be recognised as a page; otherwise the message would speak of some
    // other kind of file.
    EXPECT_TRUE(checked.htmlPage) << c.name;
    EXPECT_FALSE(checked.valid()) << c.name;
    const CommandResult info = tool({"info", bad});
    EXPECT_NE(info.code, 0) << c.name;
    EXPECT_NE((info.out + info.err).find(c.why), std::string::npos) << c.name << ": " << info.out << info.err;
    const CommandResult dumped = tool({"dump", bad});
    EXPECT_NE(dumped.code, 0) << c.name;
    // Re-packing refuses it and writes nothing.
    const std::string out = dir.file("out");
    EXPECT_NE(tool({"build", bad, "-o", out, "--stub", viewer}).code, 0) << c.name;
    struct stat info2 {};
    // stat has to fail, since a refused build must not leave an output file behind.
    EXPECT_NE(::stat(out.c_str(), &info2), 0) << c.name;
  }
}

TEST_F(HtmlContainerTest, TheTargetMustBeKnownAndItsViewerTheRightKind) {
  CommandResult r = tool({"build", input, "-o", page, "--target", "mac"});
  EXPECT_EQ(r.code, 64);
  EXPECT_NE(r.err.find("'mac' is not one of linux, dos, windows, html"), std::string::npos) << r.err;

  // A viewer is for what it is: a program named with --target html makes a
  // program, with a note, and the page named with another target a page.
  const std::string stub = dir.file("stub");
  ASSERT_TRUE(writeFile(stub, fakeStub()));
  r = tool({"build", input, "-o", dir.file("program"), "--target", "html", "--stub", stub});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("is a DOS (MZ, real mode) viewer, not a web page (HTML) one"), std::string::npos) << r.err;
  // The program starts with the stub byte for byte, which shows that the viewer's kind won over
  // the named target.
  EXPECT_EQ(readFile(dir.file("program")).substr(0, fakeStub().size()), fakeStub());
  r = tool({"build", input, "-o", dir.file("page.html"), "--target", "linux", "--stub", viewer});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("is a web page (HTML) viewer, not a Linux (ELF) one"), std::string::npos) << r.err;
  EXPECT_NE(dump(dir.file("page.html")).find("Line 45 "), std::string::npos);
  EXPECT_NE(tool({"info", dir.file("page.html")}).out.find("platform:          web page (HTML)\n"),
            std::string::npos);
  // A file of no kind known named as the page of the html target is refused.
  ASSERT_TRUE(writeFile(stub, "a viewer of no kind"));
  r = tool({"build", input, "-o", page, "--target", "html", "--stub", stub});
  EXPECT_EQ(r.code, 65);
  EXPECT_NE(r.err.find("not the web viewer's page"), std::string::npos) << r.err;
  EXPECT_FALSE(fileExists(page));
  // A document page is no viewer page either.
  ASSERT_EQ(buildPage(page).code, 0);
  // This page's marker already has a count and a payload, so splitHtmlTemplate does not accept it
  // as a viewer.
  r = tool({"build", input, "-o", dir.file("second.html"), "--stub", page});
  EXPECT_EQ(r.code, 65) << r.err;

  // Without --stub the target's viewer is looked for beside the tool.
  r = runTool({"build", input, "-o", dir.file("found.html"), "--target", "html"}, {}, dir.file("selfdoc"));
  EXPECT_EQ(r.code, 0) << r.err;
  r = runTool({"build", input, "-o", dir.file("found.exe"), "--target", "dos"}, {}, dir.file("selfdoc"));
  EXPECT_EQ(r.code, 66);
  EXPECT_NE(r.err.find("cannot find the DOS (MZ, real mode) viewer"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("SELFDOC.EXE"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace selfdoc
