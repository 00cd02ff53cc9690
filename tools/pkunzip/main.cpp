// pkunzip.exe: the pack extractor that the door runs beside itself.
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "messages.h"
#include "pkunzip.h"
#include "signals.h"

int main(int argc, char** argv) {
  // The wait for unzip ends unzip's group for an ending signal, and the
  // extraction cleans up on its way back here. SIGTERM, SIGINT and SIGHUP
  // do so even when pkunzip.exe was started with them ignored (in the
  // background of a script, say).
  platform::signals::InstallProgramHandlers({SIGTERM, SIGINT, SIGHUP});
  // Without TZ the C library looks at the zone file again for every local
  // time it works out, in unzip once for each file it writes; naming the
  // file it would use anyway makes it read it once.
  setenv("TZ", ":/etc/localtime", /*overwrite=*/0);
  std::vector<std::string> words(argv + 1, argv + argc);
  pkunzip::Messages messages(STDERR_FILENO);
  const int code = pkunzip::RunPkunzip(words, messages);
  messages.Flush();
  // Asked to stop: the staging directory and unzip are gone by now.
  if (const int signal = platform::signals::PendingTermination()) platform::signals::EndBySignal(signal);
  return code;
}
