#pragma once
// The start-up logo's data, made here: the mechanical figure of the first
// part (a hub with eight turning gears, a spinning star, pistons and two
// electrodes the arc runs between, with the bones the logo looks for), the
// emblem of the second part, and the five 8-bit images with their alphas.
// Everything is drawn and animated in code.
#include <string>
#include <vector>

#include "datakit/ActorWriter.h"
#include "datakit/Collection.h"

namespace datakit {

// The bones of the first figure that the logo reads.
extern const char* const kLogoFigureBones[18];

struct LogoFigureOptions {
    std::string leaveOut;       // a bone name the figure does without ("" keeps all)
    float duration = 3.0f;      // the motion's length in seconds
    bool withMotion = true;
};

ActorBytes Logo_FirstFigure(const LogoFigureOptions& options = {});
ActorBytes Logo_SecondFigure();

// 8-bit BMPs: flare A and its alpha (128 x 128), flare B and its alpha
// (128 x 128), the backdrop (256 x 256), the title line (512 x 64) and the
// title (512 x 128), each of the last three its own alpha.
ActorBytes Logo_FlareA();
ActorBytes Logo_FlareAAlpha();
ActorBytes Logo_FlareB();
ActorBytes Logo_FlareBAlpha();
ActorBytes Logo_Backdrop();
ActorBytes Logo_TitleLine();
ActorBytes Logo_Title();

// The logo's files in a program folder, under "logo\" by the names the
// engine's logo reads (Logo/Logo.h).
std::vector<DatakitEntry> Logo_DemoEntries(const LogoFigureOptions& options = {});

} // namespace datakit
