// MemoryDosServices: the DOS file services over one document held in memory,
// for the fuzz targets, which open thousands of documents a second and must
// not touch the disk. It behaves as the POSIX binding does where the viewer
// can tell: only the one named file opens, positions below 1 fail to seek,
// a seek past the end succeeds and the read there comes up short, a short
// read keeps the bytes that did arrive. Output files open under any name
// and swallow what is written, counting it.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "services/dos_services.h"

namespace selfdoc::fuzz {

class MemoryDosServices : public DosServices {
 public:
  MemoryDosServices(std::string_view fileBytes, std::string fileName, std::string commandTail = {})
      : bytes_(fileBytes), fileName_(std::move(fileName)), commandTail_(std::move(commandTail)) {}

  void openBinary(std::string_view name, int16_t number) override {
    clearError();
    Slot* slot = freeSlot(number);
    if (slot == nullptr) return;
    if (name != fileName_) {
      recordError(errorOpenFailed);
      return;
    }
    *slot = Slot{true, false, 0};
  }
  void openForOutput(std::string_view name, int16_t number) override {
    clearError();
    Slot* slot = freeSlot(number);
    if (slot == nullptr) return;
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (name.empty()) {
      recordError(errorOpenFailed);
      return;
    }
    *slot = Slot{true, true, 0};
  }
  int32_t fileLength(int16_t number) override {
    clearError();
    Slot* slot = openSlot(number);
    if (slot == nullptr) return -1;
    return slot->output ? 0 : static_cast<int32_t>(bytes_.size());
  }
  void seek(int16_t number, int32_t position) override {
    clearError();
    Slot* slot = openSlot(number);
    if (slot == nullptr) return;
    if (position < 1) {
      recordError(errorSeekFailed);
      return;
    }
    slot->offset = static_cast<std::size_t>(position) - 1;
  }
  uint16_t read(int16_t number, uint8_t* buffer, uint16_t count) override {
    clearError();
    Slot* slot = openSlot(number);
    if (slot == nullptr) return 0;
    std::size_t got = 0;
    if (!slot->output && slot->offset < bytes_.size()) {
      got = bytes_.size() - slot->offset;
      if (got > count) got = count;
      std::memcpy(buffer, bytes_.data() + slot->offset, got);
      slot->offset += got;
    }
    if (got < count) recordError(errorShortRead);
    return static_cast<uint16_t>(got);
  }
  void write(int16_t number, const uint8_t*, uint16_t count) override {
    clearError();
    Slot* slot = openSlot(number);
    if (slot == nullptr) return;
    if (!slot->output) {
      recordError(errorWriteFailed);
      return;
    }
    bytesWritten_ += count;
  }
  void close(int16_t number) override {
    clearError();
    Slot* slot = openSlot(number);
    if (slot == nullptr) return;
    *slot = Slot{};
  }

  void writeStandardOutput(std::string_view text) override { standardOutputBytes_ += text.size(); }
  std::string programPath() override { return fileName_; }
  std::string currentDirectory() override { return "C:\\"; }
  std::string commandTail() override { return commandTail_; }

  std::size_t bytesWritten() const { return bytesWritten_; }
  std::size_t standardOutputBytes() const { return standardOutputBytes_; }

 private:
  struct Slot {
    bool open = false;
    bool output = false;
    std::size_t offset = 0;
  };

  Slot* openSlot(int16_t number) {
    if (number < 1 || number > maxFileNumber || !slots_[static_cast<std::size_t>(number)].open) {
      recordError(errorBadNumber);
      return nullptr;
    }
    return &slots_[static_cast<std::size_t>(number)];
  }
  Slot* freeSlot(int16_t number) {
    if (number < 1 || number > maxFileNumber) {
      recordError(errorBadNumber);
      return nullptr;
    }
    if (slots_[static_cast<std::size_t>(number)].open) {
      recordError(errorNumberInUse);
      return nullptr;
    }
    return &slots_[static_cast<std::size_t>(number)];
  }

  std::string_view bytes_;
  std::string fileName_;
  std::string commandTail_;
  std::array<Slot, maxFileNumber + 1> slots_{};
  std::size_t bytesWritten_ = 0;
  std::size_t standardOutputBytes_ = 0;
};

}  // namespace selfdoc::fuzz
