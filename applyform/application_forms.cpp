#include "application_forms.h"

// Every prompt, list text and label below is written exactly as the screen and
// the file show it; the trailing blanks of a prompt or list text are what wipe
// the longer text that the previous step left on the same row.
namespace {

constexpr FormQuestion kArtistQuestions[] = {
    {"What is your handle?", "What is your handle?", 57},
    {"Do you have any other handles?", "Do you have any other handles?", 57},
    {"What is your voice phone number?", "What is your voice phone number?", 60},
    {"How old are you?                ", "How old are you?                ", 61},
    {"Where are you located?", "Where are you located?", 62},
    {"Will you be able to deliver all your artwork?", "Will you be able to deliver all your artwork?", 63},
    {"What affils do you currently have?           ", "What affils do you currently have?           ", 62},
    {"What past affils have you have?   ", "What past affils have you have?   ", 63},
    {"How many ansi's can you make per month?", "How many ansi's can you make per month?", 39},
    {"How many years have you been drawing ansi's?", "How many years have you been drawing ansi's?", 59},
    {"Have you ever been in an art class?         ", "Have you ever been in an art class?         ", 60},
    {"Are you applying for ansi or bmp or both?", "Are you applying for ansi or bmp or both?", 60},
};

constexpr AnswerLine kArtistAnswerLines[] = {
    {"Handle: ", 1},
    {"Others: ", 2},
    {"Voice#: ", 3},
    {"Age   : ", 4},
    {"Place : ", 5},
    {"affils: ", 7},
    {"past  : ", 8},
    {"How Many ansis/month        ?", 9},
    {"How Long Been drawing       ?", 10},
    {"Can Upload art to Korvhaus  ?", 6},
    {"Have taken classes          ?", 11},
    {"Can make ansis,bmps or both ?", 12},
};

constexpr FormQuestion kCoderQuestions[] = {
    {"What is your handle?", "What is your handle?", 57},
    {"What is your voice phone #?", "What is your voice phone #?", 57},
    {"Where are you located?     ", "Where are you located?     ", 57},
    {"How old are you?      ", "How old are you?      ", 57},
    {"What language do you code in?", "What language do you code in?", 57},
    {"How much experience do you have?", "How much experience do you have?", 57},
    {"Can you code with vga graphics? ", "Can you code with vga graphics? ", 57},
    {"Can you code with a sound board?", "Can you code with a sound board?", 57},
    {"Can you code with modem support (mandatory)?", "Can you code with modem support (mandatory)?", 57},
    {"What affils do you currently have?          ", "What affils do you currently have?          ", 57},
    {"What past affils have you have?   ", "What past affils have you have?   ", 57},
};

constexpr AnswerLine kCoderAnswerLines[] = {
    {"Handle: ", 1},
    {"Voice#: ", 2},
    {"Age   : ", 4},
    {"Place : ", 3},
    {"affils: ", 10},
    {"past  : ", 11},
    {"Code in what language       ?", 5},
    {"How Much Experience         ?", 6},
    {"Code w/ modem support       ?", 9},
    {"Code w/ sound support       ?", 8},
    {"Code using VGA              ?", 7},
};

constexpr ListTextAt kDistroSiteListTexts6[] = {
    {3, "What is your modem brand/speed?"},
    {5, "What is your modem brand/speed?"},
};
constexpr ListTextAt kDistroSiteListTexts10[] = {
    {5, "How long has it been up?  "},
    {9, "How long has it been up?   "},
};
constexpr ListTextAt kDistroSiteListTexts15[] = {
    {13, "What affils does your bbs have?      "},
};
constexpr ListTextAt kDistroSiteListTexts17[] = {
    {15, "List your staff members:           "},
    {16, "List your staff members:           "},
};

constexpr FormQuestion kDistroSiteQuestions[] = {
    {"What is your handle?", "What is your handle?", 57},
    {"How old are you?    ", "How old are you?    ", 57},
    {"Where are you located?", "Where are you located?", 57},
    {"What is the name of your bbs?", "What is the name of your bbs?", 57},
    {"List all phone #'s for the bbs:", "List all phone #'s for the bbs:", 57},
    {"What is your modem brand/speed?", "What is your modem brand/speed? ", 57, kDistroSiteListTexts6},
    {"What type of cpu is your board on?", "What type of cpu is your board on?", 57},
    {"How much total/free HD space do you have?", "How much total/free HD space do you have?", 57},
    {"What software do you run?                ", "What software do you run?                ", 57},
    {"How long has it been up?     ", "How long has it been up? ", 57, kDistroSiteListTexts10},
    {"How many users do you have?", "How many users do you have?", 57},
    {"How many calls do you get per day on avg?", "How many calls do you get per day on avg?", 57},
    {"What is the general theme (art, warez, etc)?", "What is the general theme (art, warez, etc)?", 57},
    {"What affils do you personally have?           ", "What affils do you personally have?         ", 57},
    {"What affils does your bbs have?        ", "What affils does your bbs have?    ", 57, kDistroSiteListTexts15},
    {"What networks does your bbs carry?", "What networks does your bbs carry?", 57},
    {"List your staff members:           ", "List your staff members:          ", 57, kDistroSiteListTexts17},
};

constexpr ClearingBlanksAt kDistroSiteClearingBlanks[] = {
    {14, 25},
    {15, 33},
    {16, 34},
};

constexpr AnswerLine kDistroSiteAnswerLines[] = {
    {"Handle: ", 1},
    {"BBS   : ", 4},
    {"Age   : ", 2},
    {"Place : ", 3},
    {"affils(sysop): ", 14},
    {"affils(board): ", 15},
    {"BBS Number(s): ", 5},
    {"Modem Type   : ", 6},
    {"Cpu Type     : ", 7},
    {"HD Space     : ", 8},
    {"Software     : ", 9},
    {"How Long     : ", 10},
    {"# of users   : ", 11},
    {"calls/day    : ", 12},
    {"BBS Theme    : ", 13},
    {"Sysop affils : ", 14},
    {"Board affils : ", 15},
    {"Networks     : ", 16},
    {"Staff        : ", 17},
};

constexpr FormQuestion kModdingQuestions[] = {
    {"What is your handle?", "What is your handle?", 63},
    {"What is your voice telephone number?", "What is your voice telephone number?", 63},
    {"How old are you?                    ", "How old are you?                    ", 63},
    {"Where are you located?", "Where are you located?", 63},
    {"What software can you mod in (Obv/2 and RG only)?", "What software can you mod in (Obv/2 and RG only)?", 63},
    {"How many original mods can you make in a month?  ", "How many original mods can you make in a month?  ", 63},
    {"Can you upload your mods to the WHQ in 555?    ", "Can you upload your mods to the WHQ in 555?    ", 63},
    {"Can you make your own ansi's? (complete artist app too)", "Can you make your own ansi's? (complete artist app too)", 63},
    {"How long have you been modding?                         ", "How long have you been modding?                         ", 63},
    {"Can you come up with new and original mods?", "Can you come up with new and original mods?", 63},
    {"Your BBS affils:                           ", "Your BBS affils:                           ", 63},
    {"Your BBS nets:  ", "Your BBS nets:  ", 63},
};

constexpr AnswerLine kModdingAnswerLines[] = {
    {"Handle: ", 1},
    {"Voice#: ", 2},
    {"Age   : ", 3},
    {"Place : ", 4},
    {"Nets  : ", 12},
    {"affils: ", 11},
    {"Can make Original mods      ?", 10},
    {"How Many Originals/month    ?", 6},
    {"How Long Been Modding       ?", 9},
    {"Can Upload Mods to Korvhaus ?", 7},
    {"What software ya mod        ?", 5},
    {"Can make original ansis     ?", 8},
};

}  // namespace

constinit const ApplicationForm kArtistForm{
    Position::kArtist, kArtistQuestions, 41, {}, "-art.qbx", kArtistAnswerLines,
};

constinit const ApplicationForm kCoderForm{
    Position::kCoder, kCoderQuestions, 31, {}, "-code.qbx", kCoderAnswerLines,
};

constinit const ApplicationForm kDistroSiteForm{
    Position::kDistroSite, kDistroSiteQuestions, 24, kDistroSiteClearingBlanks, "-dist.qbx",
    kDistroSiteAnswerLines,
};

constinit const ApplicationForm kModdingForm{
    Position::kModdingPosition, kModdingQuestions, 14, {}, "-mod.qbx", kModdingAnswerLines,
};

const ApplicationForm* FormOfPosition(Position position) {
  switch (position) {
    case Position::kArtist: return &kArtistForm;
    case Position::kCoder: return &kCoderForm;
    case Position::kDistroSite: return &kDistroSiteForm;
    case Position::kModdingPosition: return &kModdingForm;
    case Position::kNone: break;
  }
  return nullptr;
}
