// The comparison for an idle program: a blocking read() of standard input,
// which wakes only when something comes. Reads until the end of input.
#include <unistd.h>

int main() {
  char buffer[4096];
  while (::read(0, buffer, sizeof buffer) > 0) {
  }
}
