#include <cstdlib>

#include "app/hanread.h"
#include "platform/platform.h"

// Ends through exit() rather than a return, so that a runtime outliving main (the
// browser edition's, where main is resumed from the wait for a key) ends too.
int main(int argc, char** argv) {
  platform_start(argc, argv);
  std::exit(hanread_main(argc, argv));
}
