// tee for the Windows tests: standard input to the file named by the first
// argument and to standard output, bytes as they are. Exit status 0, or 1
// when the file cannot be written.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

int main(int argc, char** argv) {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  std::FILE* file = argc > 1 ? std::fopen(argv[1], "wb") : nullptr;
  if (argc > 1 && file == nullptr) return 1;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) {
    if (file != nullptr && std::fwrite(buffer, 1, got, file) != got) return 1;
    std::fwrite(buffer, 1, got, stdout);
  }
  return file != nullptr && std::fclose(file) != 0 ? 1 : 0;
}
