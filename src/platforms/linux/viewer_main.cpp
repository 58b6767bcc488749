// selfdoc-viewer: a document is a copy of this program with the document
// behind it, so the viewer shows its own file.
#include "platforms/linux/terminal_viewer.h"

int main(int argc, char** argv) { return selfdoc::runTerminalViewer(std::string(), argc, argv); }
