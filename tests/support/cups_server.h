// CupsServer: a CUPS print scheduler of the test's own, for printing through
// the real spooler. It runs `cupsd -f` as a child of the test, with its
// configuration, spool, state, logs and printcap in a fresh folder, and it
// listens only on a socket in that folder: clients reach it through
// CUPS_SERVER=socket() and never see the system's scheduler, which is left
// alone (no cupsctl, no system socket or port). The destructor ends the
// scheduler by its process id and removes the folder. Where cupsd is not
// installed or does not start, unavailable() says why, naming the Debian
// packages, so that the test can skip.
//
//   CupsServer cups;
//   if (!cups.unavailable().empty()) GTEST_SKIP() << cups.unavailable();
//   ASSERT_TRUE(cups.addPdfQueue("PDF", cups.file("out.pdf")));
//   ... print with CUPS_SERVER=cups.socket() PRINTER=PDF ...
//   ASSERT_TRUE(cups.waitUntilDone("PDF", cups.file("out.pdf")));
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"

namespace selfdoc {

class CupsServer {
 public:
  CupsServer();
  ~CupsServer();
  CupsServer(const CupsServer&) = delete;
  CupsServer& operator=(const CupsServer&) = delete;

  // Empty when the scheduler runs, else why not.
  const std::string& unavailable() const { return unavailable_; }
  const std::string& socket() const { return socket_; }
  // A path in the scheduler's folder, which the print filters may read.
  std::string file(std::string_view name) const { return dir_.file(name); }

  // A queue that prints to a PDF file through texttopdf, on paper of the
  // PPD's size name (Letter, A4).
  bool addPdfQueue(const std::string& name, const std::string& output, const std::string& pageSize = "Letter");
  // A queue that writes each job to the file as lp handed it over.
  bool addRawQueue(const std::string& name, const std::string& output);
  // Waits until the queue holds no job and the output file is there; false
  // when that takes longer than the timeout.
  bool waitUntilDone(const std::string& queue, const std::string& output,
                     std::chrono::seconds timeout = std::chrono::seconds(90));
  // The scheduler's error log and the last lpadmin's own words, for a
  // failure message.
  std::string log() const;

  // Runs a CUPS client (lpadmin, lpstat, lp) against this scheduler; its
  // exit status and what it wrote to standard output and error.
  struct Ran {
    int status = -1;
    std::string output;
  };
  Ran client(const std::vector<std::string>& argv) const;

 private:
  bool start();
  bool administer(const std::vector<std::string>& argv);

  TempDir dir_;
  std::string socket_;
  std::string unavailable_;
  std::string adminOutput_;
  pid_t pid_ = -1;
};

}  // namespace selfdoc
