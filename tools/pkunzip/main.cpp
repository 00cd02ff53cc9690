// pkunzip.exe: the pack extractor that the door runs beside itself.
#include <iostream>
#include <string>
#include <vector>

#include "pkunzip.h"
#include "signals.h"

int main(int argc, char** argv) {
  // SIGTERM, SIGINT and SIGHUP are noted; the wait for unzip ends unzip's
  // group for them and the extraction cleans up on its way back here.
  platform::signals::InstallProgramHandlers();
  std::vector<std::string> words(argv + 1, argv + argc);
  const int code = pkunzip::RunPkunzip(words, std::cerr);
  std::cerr.flush();
  // Asked to stop: the staging directory and unzip are gone by now.
  if (const int signal = platform::signals::PendingTermination()) platform::signals::EndBySignal(signal);
  return code;
}
