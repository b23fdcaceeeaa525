#include "config/scan_titles.h"

namespace drav {

namespace {
ScanTitles g_titles;
}  // namespace

ScanTitles& scan_titles() { return g_titles; }
void scan_titles_reset() { g_titles = ScanTitles{}; }

void SCAN_SINGLERUN_SET_TITLE(TextIn title) { g_titles.singlerun_title.set(title); }
void SCAN_MULTIRUN_SET_TITLE(TextIn title) { g_titles.multirun_title.set(title); }
void SCAN_MULTITARGETS_SET_TITLE(TextIn title) { g_titles.multitargets_title.set(title); }
void SCAN_SINGLERUN_SET_JOBNAME(TextIn name) { g_titles.singlerun_jobname.set(name); }
void SCAN_MULTIRUN_SET_JOBNAME(TextIn name) { g_titles.multirun_jobname.set(name); }
void SCAN_MULTITARGETS_SET_JOBNAME(TextIn name) { g_titles.multitargets_jobname.set(name); }

}  // namespace drav
