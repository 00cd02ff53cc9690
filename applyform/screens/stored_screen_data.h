// The crunched bytes of the six screens. Each array is generated from its
// art/<name>.bin by the crunch tool (see README.md); the sizes are fixed, as
// the drawing operations pass them.
#pragma once

#include <cstdint>

extern const std::uint8_t kBannerScreenData[686];
extern const std::uint8_t kFormScreenData[694];
extern const std::uint8_t kTitleScreenData[1524];
extern const std::uint8_t kStatementScreenData[1733];
extern const std::uint8_t kUploadSamplesScreenData[1459];
extern const std::uint8_t kUploadScreenData[1368];
