// Linked into what draws pictures without a program beside it (tests, benchmarks):
// the pictures' code is taken from the binary itself rather than from the module.
#include "platform/picture_module.h"

namespace {

const bool kLinked = (picture_module_use(linked_pictures()), true);

}  // namespace
