// The public C API: a context per filter instance.
#include <quorvel/quorvel.h>

extern "C" {

const char* quorvel_version(void) {
  return "0.3.0";
}

}  // extern "C"
