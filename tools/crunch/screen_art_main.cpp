// qbx_screen_art DIRECTORY: draws the six screens and writes them as
// DIRECTORY/<name>.bin, overwriting what is there.
#include <cstdio>
#include <string>

#include "crunch_encoder.h"
#include "screen_art.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qbx_screen_art DIRECTORY\n");
    return 2;
  }
  const struct {
    const char* name;
    art::Canvas (*draw)();
  } screens[] = {
      {"banner", art::BannerArt}, {"form", art::FormArt},
      {"title", art::TitleArt},   {"statement", art::StatementArt},
      {"upload_samples", art::UploadSamplesArt}, {"upload", art::UploadArt},
  };
  try {
    for (const auto& screen : screens) {
      const art::Canvas canvas = screen.draw();
      const std::string path = std::string(argv[1]) + "/" + screen.name + ".bin";
      crunch::SaveBin(canvas.Image(), path);
      const crunch::CrunchRange range = crunch::CrunchedSizes(canvas.Image());
      std::printf("%s: crunches to %zu-%zu bytes\n", path.c_str(), range.smallest, range.largest);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qbx_screen_art: %s\n", e.what());
    return 1;
  }
  return 0;
}
