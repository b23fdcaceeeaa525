// The default titles and job names the SCAN forms offer.  The project
// commands set them from the current project (its title, and its name as the
// job name); the SCAN forms read them when they are built.  Main thread only.
#pragma once

#include "support/text.h"

namespace drav {

struct ScanTitles {
    FixedText<80> singlerun_title;
    FixedText<80> multirun_title;
    FixedText<80> multitargets_title;
    FixedText<80> singlerun_jobname;
    FixedText<80> multirun_jobname;
    FixedText<80> multitargets_jobname;
};
ScanTitles& scan_titles();
void scan_titles_reset();

void SCAN_SINGLERUN_SET_TITLE(TextIn title);
void SCAN_MULTIRUN_SET_TITLE(TextIn title);
void SCAN_MULTITARGETS_SET_TITLE(TextIn title);
void SCAN_SINGLERUN_SET_JOBNAME(TextIn name);
void SCAN_MULTIRUN_SET_JOBNAME(TextIn name);
void SCAN_MULTITARGETS_SET_JOBNAME(TextIn name);

}  // namespace drav
