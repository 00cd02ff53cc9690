// The four application forms as constant records for the form engine.
#pragma once

#include "form_engine.h"

extern const ApplicationForm kArtistForm;       // 12 questions, "-art.qbx"
extern const ApplicationForm kCoderForm;        // 11 questions, "-code.qbx"
extern const ApplicationForm kDistroSiteForm;   // 17 questions, "-dist.qbx"
extern const ApplicationForm kModdingForm;      // 12 questions, "-mod.qbx"

// The form of a position; nullptr for none.
const ApplicationForm* FormOfPosition(Position position);
