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
    const char* title;
    art::Canvas (*draw)();
  } screens[] = {
      {"banner", "qUORBEX information banner", art::BannerArt},
      {"form", "qUORBEX application form", art::FormArt},
      {"title", "qUORBEX application title", art::TitleArt},
      {"statement", "qUORBEX statement screen", art::StatementArt},
      {"upload_samples", "qUORBEX upload (with samples)", art::UploadSamplesArt},
      {"upload", "qUORBEX upload", art::UploadArt},
  };
  try {
    for (const auto& screen : screens) {
      const crunch::ScreenImage image = art::ImageOf(screen.draw());
      const std::string path = std::string(argv[1]) + "/" + screen.name + ".bin";
      crunch::SaveBin(image, {screen.title, "Zyphrax", "qUORBEX", "19950303"}, path);
      const crunch::CrunchRange range = crunch::CrunchedSizes(image);
      std::printf("%s: crunches to %zu-%zu bytes\n", path.c_str(), range.smallest, range.largest);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qbx_screen_art: %s\n", e.what());
    return 1;
  }
  return 0;
}
