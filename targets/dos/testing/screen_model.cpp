// screen-model: the host build's screen for a KEYFEED script. Runs the viewer
// core on a document with a plain cell grid for a display (blank, attribute
// 7, like the DOS screen after CLS) and the script's keys, and writes the
// grid as 4000 bytes (character, attribute per cell) to SCR0.BIN, SCR1.BIN
// ... in the output folder wherever the script says DUMP, at the moment the
// viewer next asks for a key: the same files KEYFEED writes inside DOSBox.
//
// MARK is nothing here; HOLD answers "no key" while the first 16 cells of
// row 25 stay as they were at its first question, as in KEYFEED.
//
//   screen-model DOCUMENT OUTPUT-FOLDER token ...   (TOKEN*COUNT repeats a token)
//   screen-model DOCUMENT OUTPUT-FOLDER @FILE       (the tokens from a file)
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/start_up.h"
#include "console/display.h"
#include "services/services_posix.h"

namespace {

using namespace selfdoc;

constexpr int dumpToken = -1000;
constexpr int markToken = -1001;
constexpr int holdToken = -1002;

struct Named {
  const char* name;
  int key;
};
constexpr Named namedKeys[] = {
    {"CR", 13},    {"ESC", 27},   {"TAB", 9},     {"BS", 8},      {"SPACE", 32}, {"F1", -59},
    {"F2", -60},   {"F3", -61},   {"F4", -62},    {"F5", -63},    {"F6", -64},   {"F7", -65},
    {"F8", -66},   {"F9", -67},   {"F10", -68},   {"HOME", -71},  {"UP", -72},   {"PGUP", -73},
    {"LEFT", -75}, {"RIGHT", -77}, {"END", -79},  {"DOWN", -80},  {"PGDN", -81}, {"DUMP", dumpToken},
    {"MARK", markToken}, {"HOLD", holdToken},
};

class ScriptKeys : public KeySource {
 public:
  ScriptKeys(const CellDisplay& display, std::string folder, std::vector<int> script)
      : display_(display), folder_(std::move(folder)), script_(std::move(script)) {}

  KeyCode readKey() override {
    for (; at_ < script_.size(); ++at_) {
      if (script_[at_] == dumpToken) {
        dump();
      } else if (script_[at_] == holdToken) {
        const std::string row = lastRow();
        if (!holding_) {
          holding_ = true;
          held_ = row;
          return 0;
        }
        if (row == held_) return 0;
        holding_ = false;
      } else if (script_[at_] != markToken) {
        break;
      }
    }
    // Used up: Esc, so that every screen ends.
    if (at_ >= script_.size()) return 27;
    return static_cast<KeyCode>(script_[at_++]);
  }

 private:
  void dump() {
    const std::string name = folder_ + "/SCR" + std::to_string(dumps_++) + ".BIN";
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (f == nullptr) return;
    for (const ScreenCell& cell : display_.cells()) {
      std::fputc(cell.character, f);
      std::fputc(cell.attribute, f);
    }
    std::fclose(f);
  }

  std::string lastRow() const {
    std::string row;
    for (std::size_t i = 24 * 80; i < 24 * 80 + 16; ++i) {
      row += static_cast<char>(display_.cells()[i].character);
      row += static_cast<char>(display_.cells()[i].attribute);
    }
    return row;
  }

  const CellDisplay& display_;
  std::string folder_;
  bool holding_ = false;
  std::string held_;
  std::vector<int> script_;
  std::size_t at_ = 0;
  int dumps_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: screen-model DOCUMENT OUTPUT-FOLDER token ...\n");
    return 64;
  }
  std::vector<std::string> tokens;
  for (int i = 3; i < argc; ++i) {
    const std::string token = argv[i];
    if (token.size() > 1 && token[0] == '@') {
      std::ifstream file(token.substr(1));
      for (std::string word; file >> word;) tokens.push_back(word);
    } else {
      tokens.push_back(token);
    }
  }
  std::vector<int> script;
  for (std::string token : tokens) {
    // TOKEN*COUNT, as KEYFEED reads it.
    int times = 1;
    const std::size_t star = token.find('*', 1);
    if (star != std::string::npos && star + 1 < token.size() && star + 5 >= token.size() &&
        token.find_first_not_of("0123456789", star + 1) == std::string::npos) {
      times = std::stoi(token.substr(star + 1));
      token.resize(star);
    }
    for (int r = 0; r < times; ++r) {
      bool named = false;
      for (const Named& key : namedKeys) {
        if (token == key.name) {
          script.push_back(key.key);
          named = true;
          break;
        }
      }
      if (!named) {
        for (unsigned char c : token) script.push_back(c);
      }
    }
  }
  PosixDosServices dos(argv[1], "");
  CellDisplay display;
  display.setAdapterClass(7);  // DOSBox's VGA with a colour display
  ScriptKeys keys(display, argv[2], script);
  Console console(display, keys);
  auto program = std::make_unique<Program>(console, dos);
  return startUp(*program);
}
