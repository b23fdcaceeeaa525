/*
 * Keeps one shared title and job name; the setters change the same object that scan_titles()
 * returns by reference.
 */
#include "config/scan_titles.h"

namespace drav {

namespace {
ScanTitles g_titles;
}  // namespace

ScanTitles& scan_titles() { return g_titles; }
void scan_titles_reset() { g_titles = ScanTitles{}; }

void SCAN_MULTITARGETS_SET_TITLE(TextIn title) { g_titles.multitargets_title.set(title); }
void SCAN_MULTITARGETS_SET_JOBNAME(TextIn name) { g_titles.multitargets_jobname.set(name); }

}  // namespace drav
