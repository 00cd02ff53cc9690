// pkunzip.exe: the pack extractor that the door runs beside itself.
#include <iostream>
#include <string>
#include <vector>

#include "pkunzip.h"

int main(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  const int code = pkunzip::RunPkunzip(words, std::cerr);
  std::cerr.flush();
  return code;
}
