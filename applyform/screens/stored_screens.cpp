#include "crunched_screens.h"
#include "stored_screen_data.h"

namespace {

template <std::size_t N>
void Draw(const std::uint8_t (&data)[N]) {
  static_assert(N <= 0xFFFF);
  DecodeCrunched(data, 1, 1, static_cast<std::uint16_t>(N));
}

constexpr StoredScreen kScreens[kStoredScreenCount] = {
    {"banner", kBannerScreenData, sizeof kBannerScreenData},
    {"form", kFormScreenData, sizeof kFormScreenData},
    {"title", kTitleScreenData, sizeof kTitleScreenData},
    {"statement", kStatementScreenData, sizeof kStatementScreenData},
    {"upload_samples", kUploadSamplesScreenData, sizeof kUploadSamplesScreenData},
    {"upload", kUploadScreenData, sizeof kUploadScreenData},
};

}  // namespace

void DrawBannerScreen() { Draw(kBannerScreenData); }
void DrawFormScreen() { Draw(kFormScreenData); }
void DrawTitleScreen() { Draw(kTitleScreenData); }
void DrawStatementScreen() { Draw(kStatementScreenData); }
void DrawUploadSamplesScreen() { Draw(kUploadSamplesScreenData); }
void DrawUploadScreen() { Draw(kUploadScreenData); }

const StoredScreen* StoredScreens() { return kScreens; }
