// FaultyDosServices: a DosServices that passes every call on to another one
// and can make a chosen read, write or open fail, for the faults a real file
// system will not produce on demand (a read that stops halfway, a disk that
// is not ready in the middle of a print run). Test support; it holds no
// platform code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "services/dos_services.h"

namespace selfdoc {

class FaultyDosServices : public DosServices {
 public:
  explicit FaultyDosServices(DosServices& inner) : inner_(inner) {}

  // The nth read from now (1 = the next one) delivers only `keep` bytes, the
  // rest of the caller's buffer untouched, and fails with `code`.
  void failRead(int32_t nth, uint16_t keep = 0, int16_t code = errorShortRead) {
    readFault_ = {reads_ + nth, keep, code};
  }
  // The nth write from now passes only `keep` bytes on and fails with `code`.
  void failWrite(int32_t nth, uint16_t keep = 0, int16_t code = errorWriteFailed) {
    writeFault_ = {writes_ + nth, keep, code};
  }
  // The nth open (either kind) from now fails without reaching the inner one.
  void failOpen(int32_t nth, int16_t code = errorOpenFailed) { openFault_ = {opens_ + nth, 0, code}; }

  int32_t reads() const { return reads_; }
  int32_t writes() const { return writes_; }
  int32_t opens() const { return opens_; }
  int32_t seeks() const { return seeks_; }

  void openBinary(std::string_view name, int16_t number) override {
    if (openFails()) return;
    inner_.openBinary(name, number);
    mirror();
  }
  void openForOutput(std::string_view name, int16_t number) override {
    if (openFails()) return;
    inner_.openForOutput(name, number);
    mirror();
  }
  int32_t fileLength(int16_t number) override {
    const int32_t length = inner_.fileLength(number);
    mirror();
    return length;
  }
  void seek(int16_t number, int32_t position) override {
    ++seeks_;
    inner_.seek(number, position);
    mirror();
  }
  uint16_t read(int16_t number, uint8_t* buffer, uint16_t count) override {
    ++reads_;
    if (reads_ == readFault_.at) {
      const uint16_t keep = readFault_.keep < count ? readFault_.keep : count;
      const uint16_t got = keep > 0 ? inner_.read(number, buffer, keep) : 0;
      recordError(readFault_.code);
      return got;
    }
    const uint16_t got = inner_.read(number, buffer, count);
    mirror();
    return got;
  }
  void write(int16_t number, const uint8_t* bytes, uint16_t count) override {
    ++writes_;
    if (writes_ == writeFault_.at) {
      const uint16_t keep = writeFault_.keep < count ? writeFault_.keep : count;
      if (keep > 0) inner_.write(number, bytes, keep);
      recordError(writeFault_.code);
      return;
    }
    inner_.write(number, bytes, count);
    mirror();
  }
  void close(int16_t number) override {
    inner_.close(number);
    mirror();
  }

  // An injected fault has no words of its own.
  std::string_view failureReason() const override {
    return errorState() == inner_.errorState() ? inner_.failureReason() : std::string_view();
  }
  void writeStandardOutput(std::string_view text) override { inner_.writeStandardOutput(text); }
  std::string programPath() override { return inner_.programPath(); }
  std::string currentDirectory() override { return inner_.currentDirectory(); }
  std::string commandTail() override { return inner_.commandTail(); }
  void installCriticalErrorHandler() override { inner_.installCriticalErrorHandler(); }
  void restoreCriticalErrorHandler() override { inner_.restoreCriticalErrorHandler(); }

 private:
  struct Fault {
    int32_t at = 0;  // operation count at which it strikes; 0 never
    uint16_t keep = 0;
    int16_t code = errorNone;
  };

  bool openFails() {
    ++opens_;
    if (opens_ != openFault_.at) return false;
    recordError(openFault_.code);
    return true;
  }
  void mirror() { recordError(inner_.errorState()); }

  DosServices& inner_;
  Fault readFault_, writeFault_, openFault_;
  int32_t reads_ = 0, writes_ = 0, opens_ = 0, seeks_ = 0;
};

}  // namespace selfdoc
