/* A C99 program of a project that builds ameq with add_subdirectory. */
#include <ameq.h>
#include <stdio.h>

#ifndef AMEQ_VERSION_MAJOR
#error "ameq.h does not define AMEQ_VERSION_MAJOR"
#endif

int main(void) {
  if (NextNumPowerOfTwo(1000) != 1024) {
    fprintf(stderr, "subproject: NextNumPowerOfTwo(1000) != 1024\n");
    return 1;
  }
  printf("subproject: ameq %d.%d.%d (%s)\n", AMEQ_VERSION_MAJOR, AMEQ_VERSION_MINOR,
         AMEQ_VERSION_PATCH, AMEQ_VERSION_STRING);
  return 0;
}
