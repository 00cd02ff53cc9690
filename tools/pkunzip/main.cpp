// pkunzip.exe: the pack extractor that the door runs beside itself.
#include <iostream>
#include <string>
#include <vector>

#include "pkunzip.h"
#include "stop_signals.h"

int main(int argc, char** argv) {
  pkunzip::InstallStopSignals();
  std::vector<std::string> words(argv + 1, argv + argc);
  const int code = pkunzip::RunPkunzip(words, std::cerr);
  std::cerr.flush();
  // Asked to stop: the staging directory and unzip are gone by now.
  if (pkunzip::StopSignal() != 0) pkunzip::DieOfSignal(pkunzip::StopSignal());
  return code;
}
