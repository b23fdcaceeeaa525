// The default title and job name of the SCAN /MULTITARGETS form.  The project
// commands set them from the current project (its title, and its name as the
// job name); the form reads them when it is built.  Main thread only.  (The
// SCAN /SINGLERUN and /MULTIRUN forms keep theirs: instrument/scan_cmd.h.)
#pragma once

#include "support/text.h"

namespace drav {

struct ScanTitles {
    FixedText<80> multitargets_title;
    FixedText<80> multitargets_jobname;
};
ScanTitles& scan_titles();
void scan_titles_reset();

void SCAN_MULTITARGETS_SET_TITLE(TextIn title);
void SCAN_MULTITARGETS_SET_JOBNAME(TextIn name);

}  // namespace drav
