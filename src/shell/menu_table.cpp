/*
 * Supplies the program's menu as data. A constant list gives the label, command line and help line
 * of each entry, and one working table is filled from it on first use. The edits for the detector
 * type and for service rewrite single characters in the labels of the table they are given and
 * leave the constant list alone, so loading the table again brings its texts back. Ids are not in
 * the list: they are handed out by position and must be set before the command-line entry is
 * looked up. The order of the list therefore matters to the ids and to the detector edit alike.
 */
#include "shell/menu_table.h"

#include <cstddef>

namespace drav {

namespace {

// Label, command line, help line of entries 1 to 176.
constexpr std::array<MenuTableEntry, kMenuEntries> kEntries = {{
    {"Pro&ject", "...PROJECT...",
     "Perform project management function"},  // 1
    {"...&Switch", "PROJECT /SWITCH",
     "Change to a different, existing project"},  // 2
    {"..2&Load", "PROJECT /LOAD",
     "Load a configuration file and create a new project"},  // 3
    {"._.------------", "---------",
     "---------"},  // 4
    {"...&New", "PROJECT /NEW",
     "Create a new project from scratch"},  // 5
    {"...&Copy", "PROJECT /COPY",
     "Copy the current project to a new project"},  // 6
    {"...&Edit", "PROJECT /EDIT",
     "Edit the current project settings"},  // 7
    {"._2------------", "---------",
     "---------"},  // 8
    {"..2&Backup", "PROJECT /BACKUP",
     "Backup all files in the specified project's directories"},  // 9
    {"..2&Remove", "PROJECT /REMOVE",
     "Remove a project from the project database"},  // 10
    {"..2&Delete", "PROJECT /DELETE",
     "Delete all project files and remove from the project database"},  // 11
    {"._3------------", "--------",
     "------------"},  // 12
    {"..3&Overwrite defaults", "PROJECT /MAKEDEF",
     "Overwrite the default configuration with the current settings"},  // 13
    {"._.------------", "--------",
     "---------"},  // 14
    {"...E&xit", "EXIT",
     "Leave program and return to operating system"},  // 15
    {"&File", "...FILE...",
     "Choose file function"},  // 16
    {"...&Display", "---------",
     "---------"},  // 17
    {"......&Open...\\tCtrl+D", "DISPLAY /NEW",
     "Display a detector frame on the screen"},  // 18
    {"......Ne&xt \\tCtrl+Right", "DISPLAY /NEXT",
     "Display next frame in this series"},  // 19
    {"......Pre&vious \\tCtrl+Left", "DISPLAY /PREV",
     "Display previous frame in this series"},  // 20
    {"......Movie&+ \\tCtrl+Up", "DISPLAY /MOVIE+",
     "Repeatedly display next frame until key is pressed"},  // 21
    {"......Movie&- \\tCtrl+Down", "DISPLAY /MOVIE-",
     "Repeatedly display previous frame until key is pressed"},  // 22
    {"...&Load...\\tCtrl+O", "LOAD",
     "Read a frame from disk into frame accumulation memory"},  // 23
    {"...&Save...\\tCtrl+S", "SAVE",
     "Save new detector frame to a disk file"},  // 24
    {"..2&3D Display...", "SURFACE",
     "Redisplay current frame as 3D surface plot"},  // 25
    {"._.------------", "--------",
     "---------"},  // 26
    {"...Lo&gfile...", "LOGFILE /NEW",
     "Create a new log file and start recording"},  // 27
    {".+.---Enabled", "LOGFILE /LTOGGLE",
     "Start/stop recording commands and output in log file"},  // 28
    {"..2&Scriptfile...", "LOGFILE /SCRNEW",
     "Create a new script file and start recording"},  // 29
    {".+2---Enabled", "LOGFILE /STOGGLE",
     "Start/stop recording commands in script file"},  // 30
    {"._.------------", "--------",
     "---------"},  // 31
    {"...&Print...\\tCtrl+P", "PRINT",
     "Dump screen to HP LaserJet or compatible printer"},  // 32
    {"._Z------------", "--------",
     "---------"},  // 33
    {"..ZE&xit", "EXIT",
     "Leave program and return to operating system"},  // 34
    {"&Edit", "...EDIT...",
     "Choose the parameters to change"},  // 35
    {"...&Configure", "---------",
     "---------"},  // 36
    {"......&User Settings...", "CONFIGURE /EDIT",
     "Edit the current user configuration settings"},  // 37
    {".....2&Admin Settings...", "CONFIGURE /ADMIN",
     "View/Edit the current administrator configuration settings"},  // 38
    {".....2&Read...", "CONFIGURE /READ",
     "Read a new configuration from a disk file"},  // 39
    {".....2&Write...", "CONFIGURE /WRITE",
     "Save the current configuration to a disk file"},  // 40
    {"......&ShowModel", "CONFIGURE /SHOWMODEL",
     "Display the current goniometer and controller type"},  // 41
    {"......&Color Settings...", "CONFIGURE /COLORS",
     "Edit the current color configuration"},  // 42
    {"...C&lear...\\tCtrl+Del", "CLEAR",
     "Erase the data array and/or display screen"},  // 43
    {"...Con&trast \\tCtrl+T", "CONTRAST",
     "Change screen intensities and contrast"},  // 44
    {"...&Zoom \\tCtrl+Z", "ZOOM",
     "Magnify a specified square area on the display"},  // 45
    {"...&Frame info...\\tCtrl+F", "FRAME_INFO",
     "View a frame header"},  // 46
    {"&Collect", "...COLLECT...",
     "Collect frame data or control goniometer"},  // 47
    {"...&Detector", "---------",
     "---------"},  // 48
    {"......&Cu Bias \\tCtrl+Shft+C", "DETECTOR /CU",
     "Set PDC to Cu (low) bias setting"},  // 49
    {"......&Fe Bias \\tCtrl+Shft+F", "DETECTOR /FE",
     "Set PDC to Fe (high) bias setting"},  // 50
    {"...._.------------", "--------",
     "--------"},  // 51
    {"......&Y vs X", "DETECTOR /YVSX",
     "Set PDC for normal positional display"},  // 52
    {"......&E vs E", "DETECTOR /EVSE",
     "Set PDC for energy vs energy for bias calibration"},  // 53
    {"......&Add...", "DETECTOR /ADD",
     "Accumulate a frame with temporary LINEAR flood-field"},  // 54
    {"......&Reset \\tCtrl+Shft+R", "DETECTOR /DETRESET",
     "Reset to X-position vs Y-position, Cu bias"},  // 55
    {".....2X-E &vs X", "DETECTOR /XEVSX",
     "Set PDC for X preamp calibration"},  // 56
    {".....2Y-E v&s X", "DETECTOR /YEVSX",
     "Set PDC for Y preamp calibration"},  // 57
    {"...._S------------", "--------",
     "--------"},  // 58
    {".....S&Custom", "DETECTOR /PDCCUSTOM",
     "Enter values to be loaded into PDC setup registers"},  // 59
    {"...&Goniometer", "---------",
     "---------"},  // 60
    {"......&Drive...\\tCtrl+Shft+D", "GONIOMETER /DRIVE",
     "Move goniometer axis to specified position"},  // 61
    {"......&Manual...\\tCtrl+Shft+M", "GONIOMETER /MANUAL",
     "Control goniometer from manual box"},  // 62
    {".....2&Update...", "GONIOMETER /UPDATE",
     "Enter observed goniometer position"},  // 63
    {".....3&Limits...", "GONIOMETER /LIMITS",
     "Enter software collision limits"},  // 64
    {".....3&Speeds...", "GONIOMETER /SPEEDS",
     "Enter slew drive speeds of axis"},  // 65
    {".....4&Zero\\tCtrl+Shft+Z", "GONIOMETER /ZERO",
     "Drive axis to home position (zero mm)"},  // 66
    {"......&Attenuator\\tCtrl+Shft+N", "GONIOMETER /ATTENUATOR",
     "Insert/remove attenuator"},  // 67
    {"......S&hutter\\tCtrl+Shft+S", "GONIOMETER /SHUTTER",
     "Open/close shutter"},  // 68
    {"......&Generator...\\tCtrl+Shft+G", "GONIOMETER /GENERATOR",
     "Control the high voltage generator: kV & mA settings"},  // 69
    {".....2&Home axis...", "GONIOMETER /HOMEAXIS",
     "Home goniometer axis"},  // 70
    {"......&Temperature...\\tCtrl+Shft+T", "GONIOMETER /TEMP",
     "QMR-70 Temperature Controller"},  // 71
    {".....S&Encoders...", "GONIOMETER /ENCODERS",
     "Adjust encoder zero offsets"},  // 72
    {"...&Scan", "---------",
     "---------"},  // 73
    {"......&SingleRun...\\tCtrl+Shft+F1", "SCAN /SINGLERUN",
     "Collect at uniform sample positions (constant step size)"},  // 74
    {"......&MultiRun...\\tCtrl+Shft+F2", "SCAN /MULTIRUN",
     "Collect at various sample positions as set up in EditRuns"},  // 75
    {"......&EditRuns...\\tCtrl+Shft+F3", "SCAN /EDITRUNS",
     "Edit parameters for MULTIRUN scans"},  // 76
    {"...._.------------", "---------",
     "---------"},  // 77
    {"......&Veldrony...\\tCtrl+Shft+F9", "SCAN /VELDRONY",
     "Set up grid and collect a veldrony"},  // 78
    {"......&AcceptTargets...\\tCtrl+Shft+F10", "SCAN /ACCEPTTARGETS",
     "Toggle mode to accept targets from veldrony program"},  // 79
    {"......Edit&Targets...\\tCtrl+Shft+F11", "SCAN /EDITTARGETS",
     "Edit parameters for MUTLITARGETS scans"},  // 80
    {"......Mu&ltiTargets...\\tCtrl+Shft+F12", "SCAN /MULTITARGETS",
     "Perform same scans on multiple targets on same sample"},  // 81
    {"...&Add...\\tCtrl+Shft+A", "ADD",
     "Accumulate an area detector frame"},  // 82
    {"...S&hutter\\tCtrl+Shft+S", "SHUTTER",
     "Open/close x-ray beam shutter"},  // 83
    {"&Process", "...PROCESS...",
     "Choose a frame processing function"},  // 84
    {"..2&Flood", "---------",
     "---------"},  // 85
    {"..2..S&New...", "FLOOD /NEW",
     "Acquire data to generate new flood-field correction"},  // 86
    {"..2..2&Load...", "FLOOD /LOAD",
     "Install a disk-resident flood-field correction table"},  // 87
    {"..2..S&Reprocess...", "FLOOD /REPROCESS",
     "Generate new table from previous projection data (on disk)"},  // 88
    {"..2..2Li&near", "FLOOD /LINEAR",
     "Reset to linear table (i.e., no correction)"},  // 89
    {"...&Spatial", "---------",
     "---------"},  // 90
    {".....S&New...", "SPATIAL /NEW",
     "Acquire data and generate new spatial correction"},  // 91
    {".....2&Load...", "SPATIAL /LOAD",
     "Install a disk-resident spatial correction"},  // 92
    {".....2Li&near", "SPATIAL /LINEAR",
     "Revert to linear table (i.e., no correction)"},  // 93
    {".....S&Process...", "SPATIAL /PROCESS",
     "Compute correction from current LOADed brass plate frame"},  // 94
    {"......&Unwarp...\\tCtrl+U", "SPATIAL /UNWARP",
     "Apply spatial correction and write unwarped output frame"},  // 95
    {"...&Corr_LPA...", "LPA",
     "Lorentz, polarization, and absorption corrections"},  // 96
    {"...Sm&ooth", "---------",
     "---------"},  // 97
    {"......&Average", "SMOOTH /AVERAGE",
     "Smooth image with 3x3 boxcar average filter"},  // 98
    {"......&Median", "SMOOTH /MEDIAN",
     "Smooth image with 3x3 median filter"},  // 99
    {"......&Convolve...", "SMOOTH /CONVOLVE",
     "Convolve with average neighborhood"},  // 100
    {"...Ca&librate...", "CALIBRATE",
     "Calibrate detector distance and angle using standard"},  // 101
    {"&Analyze", "...ANALYZE...",
     "Choose a frame analysis function"},  // 102
    {"...&Cursors", "---------",
     "---------"},  // 103
    {"......&Box \\tF5", "CURSORS /BOX",
     "Display statistics of pixels in rectangular region"},  // 104
    {"......&Circle \\tF6", "CURSORS /CIRCLE",
     "Display position and size of circular cursor"},  // 105
    {"......&Pixel \\tF7", "CURSORS /PIXEL",
     "Show pixel positions and values in displayed frame"},  // 106
    {"......&Vector \\tF8", "CURSORS /VECTOR",
     "Measure distances on displayed frame"},  // 107
    {"......Co&nic \\tF9", "CURSORS /CONIC",
     "Display constant two-theta conic lines"},  // 108
    {"......&RBox \\tF10", "CURSORS /RBOX",
     "Display statistics of pixels in rotated rectangular region"},  // 109
    {"...&Graph", "---------",
     "---------"},  // 110
    {"......&File...\\tCtrl+G", "GRAPH /FILE",
     "Plot points from ASCII disk file"},  // 111
    {"......&Vector...\\tCtrl+V", "GRAPH /VECTOR",
     "Plot profile along vector in displayed frame"},  // 112
    {"......&Poster...", "GRAPH /POSTER",
     "Interactively annotate displayed graph or frame"},  // 113
    {"...&Transmission...", "TRANSMISSION",
     "Calculate transmission value for sample"},  // 114
    {"...&Background...", "BACKGROUND",
     "Perform pixel by pixel background correction"},  // 115
    {"Pea&ks", "...PEAKS...",
     "Choose a peak processing function"},  // 116
    {"...&Mask", "---------",
     "Active pixel mask operations"},  // 117
    {"......&Create...", "MASK /CREATE",
     "Create a new active pixel mask for this frame"},  // 118
    {"......&Edit...", "MASK /EDIT",
     "Edit the active pixel mask"},  // 119
    {"......&Save...", "MASK /SAVE",
     "Save active pixel mask to disk file"},  // 120
    {"......&Read...", "MASK /READ",
     "Read active pixel mask from disk file"},  // 121
    {"......&View...", "MASK /VIEW",
     "View active pixel mask on screen"},  // 122
    {"...._.------------", "---------",
     "---------"},  // 123
    {"......&Octagon...", "MASK /OCTAGON",
     "Alternate active pixel mask using octagon region"},  // 124
    {"...&Integrate", "---------",
     "Integrate region by chi or theta"},  // 125
    {"......&Chi...", "INTEGRATE /CHI",
     "Perform chi integration in conic region -> F(2T)"},  // 126
    {"......&2Theta...", "INTEGRATE /2THETA",
     "Perform 2theta integration in conic region -> F(chi)"},  // 127
    {"......&Area...", "INTEGRATE /AREA",
     "Perform area integration in conic region -> integer"},  // 128
    {"......&Pixel...", "INTEGRATE /PIXEL",
     "Perform pixel integration in rectangular region -> F(pixels)"},  // 129
    {"......&Write...", "INTEGRATE /WRITE",
     "Write integration results to disk file(s)"},  // 130
    {"......C&lear", "INTEGRATE /CLEAR",
     "Clear graph on top of image"},  // 131
    {"..S..S&Rectangle...", "INTEGRATE /RECTANGLE",
     "Perform rectangle integration for detector testing"},  // 132
    {"..4&Peaks...", "PEAKS",
     "Extract peak information from integration spectrums"},  // 133
    {"...P&lots", "PLOTS",
     "Plots 1-D spectra, calculate slope & intercept"},  // 134
    {"......&Plot...", "PLOTS /PLOT",
     "Plot 1-D spectra with selected axes scaling"},  // 135
    {"......&Zoom...", "PLOTS /ZOOM",
     "Select new axes and replot"},  // 136
    {"......&Baseline...", "PLOTS /BASELINE",
     "Baseline removal on displayed trace"},  // 137
    {"......&Smooth...", "PLOTS /SMOOTH",
     "Smooth data with Savitzky-Golay algorithm"},  // 138
    {"......&LeastSQ...", "PLOTS /LEASTSQ",
     "Linear Least Squares to obtain slope and intercept"},  // 139
    {"......&Subtract...", "PLOTS /SUBTRACT",
     "Subtract out linear fit"},  // 140
    {"......&Write...", "PLOTS /WRITE",
     "Write current data to file"},  // 141
    {"......E&xport...", "PLOTS /EXPORT",
     "Export current data to ASCII file using current scales"},  // 142
    {"&Special", "...SPECIAL...",
     "Choose a special application"},  // 143
    {"...&Commandmode \\tCtrl+K", "MENUMODE",
     "Switch between command line and menu mode"},  // 144
    {"...&System...", "SYSTEM",
     "Suspend PROGRAM and invoke the DOS command processor"},  // 145
    {"...Spawn &KARVENplus", "SPAWN",
     "Spawn KARVENplus with current spectra"},  // 146
    {"...&Redraw", "REDRAW",
     "Re-draw current screen, e.g., if corrupted by window manager"},  // 147
    {"._.------------", "---------",
     "Switch among user-interface complexity levels"},  // 148
    {".+.Level &1 \\tCtrl+1", "LEVEL1",
     "Switch to simpler menu interface"},  // 149
    {"...Level &2 \\tCtrl+2", "LEVEL2",
     "Switch to more complete menu interface"},  // 150
    {"..SLevel &3 \\tCtrl+3", "LEVEL3",
     "Switch to the full menu interface for system administration"},  // 151
    {"&User", "...USER...",
     "User tasks"},  // 152
    {"...&Demo loop \\tCtrl+F1", "USER 1",
     "Run demo loop"},  // 153
    {"..Znone \\tCtrl+F2", "USER 2",
     "..."},  // 154
    {"..Znone \\tCtrl+F3", "USER 3",
     "..."},  // 155
    {"..Znone \\tCtrl+F4", "USER 4",
     "..."},  // 156
    {"..Znone \\tCtrl+F5", "USER 5",
     "..."},  // 157
    {"..Znone \\tCtrl+F6", "USER 6",
     "..."},  // 158
    {"..Znone \\tCtrl+F7", "USER 7",
     "..."},  // 159
    {"..Znone \\tCtrl+F8", "USER 8",
     "..."},  // 160
    {"..Znone \\tCtrl+F9", "USER 9",
     "..."},  // 161
    {"..Znone \\tCtrl+F10", "USER 10",
     "..."},  // 162
    {"..Znone \\tCtrl+F11", "USER 11",
     "..."},  // 163
    {"..Znone \\tCtrl+F12", "USER 12",
     "..."},  // 164
    {"..Znone \\tShft+F1", "USER 13",
     "..."},  // 165
    {"..Znone \\tShft+F2", "USER 14",
     "..."},  // 166
    {"..Znone \\tShft+F3", "USER 15",
     "..."},  // 167
    {"..Znone \\tShft+F4", "USER 16",
     "..."},  // 168
    {"&Help", "...HELP...",
     "Display on-line documentation"},  // 169
    {"...&Software Reference \\tCtrl+H", "HELP /REFERENCE",
     "Display Software Reference on-line documentation"},  // 170
    {"...&User's Guide \\tCtrl+M", "HELP /USERSGUIDE",
     "Display User's Guide on-line documentation"},  // 171
    {"...&Veldrony Program", "HELP /RAD",
     "Display Veldrony Program on-line documentation"},  // 172
    {"...&Errata", "HELP /ERRATA",
     "Display Errata (to all manuals) on-line documentation"},  // 173
    {"...&Release Notes", "HELP /RELNOTES",
     "Display Release Notes on-line documentation"},  // 174
    {"._.------------", "--------",
     "--------"},  // 175
    {"...&About \\tCtrl+A", "ABOUT",
     "Display program, trademark, and license information"},  // 176
}};

// Compares each text with the width of its field; a text that fills its field exactly still
// passes. The "\\t" in a label is two characters, a backslash and a t, and both count:
// "......&AcceptTargets...\\tCtrl+Shft+F10" comes to 38. It is constexpr so that the check can run
// while compiling.
constexpr bool fits(const std::array<MenuTableEntry, kMenuEntries>& entries) {
    for (const MenuTableEntry& e : entries) {
        if (e.label.size() > kMenuLabelWidth || e.command.size() > kMenuCommandWidth ||
            e.help.size() > kMenuHelpWidth)
            return false;
    }
    return true;
}
// Stops the build on a text that is too long, before it can reach the fixed fields of MenuTable.
// It does not check the number of entries: one too many is a compile error by itself, but one too
// few leaves an empty entry at the end, which passes here.
static_assert(fits(kEntries), "a menu table text is longer than its field");

// The working table lives in a local static, so it is built on the first call and does not depend
// on the order in which other files' globals are initialized. Only the texts are loaded at that
// point; the ids still have to be given out by menu_table_set_ids.
MenuTable& storage() {
    static MenuTable table = [] {
        MenuTable t;
        menu_table_load(t);
        return t;
    }();
    return table;
}

// Takes one three-character group from the front of a label. The first two characters must match
// as well as the S, so a group with another middle character than '.' or '+' is not taken, and
// neither is an S that belongs to the visible text.
bool group_is_service(std::string_view group) { return group == "..S" || group == ".+S"; }

}  // namespace

// The texts as written above, before any edit. Use it to compare with or restore from; changes
// made through menu_table do not show here.
const std::array<MenuTableEntry, kMenuEntries>& menu_table_entries() { return kEntries; }

// The shared table, open to change. Edits made through this reference are seen by every later
// caller until the texts are loaded again or the table is reset.
MenuTable& menu_table() { return storage(); }

// Overwrites the three texts of each entry and leaves the ids as they are. Run on an edited table
// it undoes both label edits, so they have to be applied again afterwards if they are still
// wanted.
void menu_table_load(MenuTable& table) {
    for (std::size_t i = 0; i < kEntries.size(); ++i) {
        table.labels[i].set(kEntries[i].label);
        table.commands[i].set(kEntries[i].command);
        table.help[i].set(kEntries[i].help);
    }
}

void menu_table_reset() {
    MenuTable& t = storage();
    // Assigning to the existing object keeps references handed out by menu_table valid. It also
    // puts the ids back to their initial values, which a plain menu_table_load would not do, so
    // menu_table_set_ids is needed again before ids are used.
    t = MenuTable{};
    menu_table_load(t);
}

// Ids run without gaps in table order: entry 1 gets kMenuFirstId and entry 144, at index 143, gets
// kMenuFirstId + 143. Inserting or removing an entry therefore moves the id of each entry after
// it, so code should find an id through the table and not keep a fixed number.
void menu_table_set_ids(MenuTable& table) {
    for (std::int32_t i = 0; i < kMenuEntries; ++i)
        table.ids[static_cast<std::size_t>(i)] = kMenuFirstId + i;
}

// Finds the entry by its command text and not by its position, so it still works when entries are
// added before it. It returns whatever id is stored there, which means menu_table_set_ids must
// have run on this same table first.
std::int32_t menu_table_command_line_id(const MenuTable& table) {
    // The text is trimmed because the field is wider than the command and blanks may surround it.
    // The comparison is exact, so a command with an option after the word would not match, and the
    // first match ends the search.
    for (std::size_t i = 0; i < table.commands.size(); ++i)
        if (text_trim(table.commands[i].view()) == "MENUMODE") return table.ids[i];
    // Reached when no entry has the command; a caller must take 0 as no id.
    return 0;
}

// Marks the entries below the Detector heading for each detector type except 1. The entries are
// found by their distance from the heading, so the order of that part of the list is fixed: a line
// inserted there would shift the marks onto the wrong entries. Running it twice gives the same
// labels as running it once.
void menu_table_edit_detector(MenuTable& table, std::int32_t detector_type) {
    // Type 1 keeps the labels as they were loaded. Nothing is restored here, so going back to type
    // 1 after another type needs menu_table_load first.
    if (detector_type == 1) return;
    // Three dots come before the text, so only a heading one step below a menu title matches. In
    // the built-in list that is entry 48 alone.
    constexpr std::string_view kHeading = "...&Detector";
    for (std::size_t i = 0; i < table.labels.size(); ++i) {
        // Compares only the front of the label, so anything that follows the heading text in the
        // field does not matter. A label shorter than the heading is cut at its own end by substr
        // and simply does not match.
        if (table.labels[i].view().substr(0, kHeading.size()) != kHeading) continue;
        // Offsets 1 to 11 from entry 48 are entries 49 to 59, that is from Cu Bias to Custom with
        // the two separators between them. Entry 60, the Goniometer heading, is the first one left
        // alone.
        for (std::size_t d = 1; d <= 11; ++d) {
            // Offset 6 is entry 54, the /ADD command, which keeps its label for every detector
            // type. The second test keeps the index inside the table should the heading ever stand
            // close to its end; with entry 48 the highest index reached is 58.
            if (d == 6 || i + d >= table.labels.size()) continue;
            // Position 5 is the last character of the second three-character group. "......&Cu
            // Bias" becomes ".....P&Cu Bias", and a mark already there is replaced, so ".....2X-E
            // &vs X" becomes ".....PX-E &vs X". The length of the label does not change, so the
            // visible text stays where it was.
            table.labels[i + d][5] = 'P';
        }
    }
}

// Replaces the S marks in the first two groups of each label, in place. The replaced groups no
// longer match, so a second run changes nothing. It can run before or after
// menu_table_edit_detector with the same result: the entry both would change, Custom, ends with P
// either way, because P is no S and the detector edit overwrites a 3.
void menu_table_edit_service(MenuTable& table) {
    for (FixedText<40>& label : table.labels) {
        // Each label needs at least three characters, since substr throws when it starts beyond
        // the end; the shortest built-in ones, such as "&File", have five. A length that runs past
        // the end is only cut short.
        const std::string_view l = label.view();
        // The first group is positions 0 to 2. Level &3 is the exception and gets a dot, so
        // "..SLevel &3" becomes "...Level &3", the same prefix as Level &2; other labels get a 3.
        // The eight characters compared start right after the group, so the shortcut text behind
        // them plays no part.
        if (group_is_service(l.substr(0, 3))) label[2] = l.substr(3, 8) == "Level &3" ? '.' : '3';
        // The second group, positions 3 to 5, is tested on its own, as a label can carry the mark
        // in either place or in both: "..2..S&New..." becomes "..2..3&New..." and
        // "..S..S&Rectangle..." becomes "..3..3&Rectangle...". The write to position 2 above does
        // not reach the characters read here.
        if (group_is_service(l.substr(3, 3))) label[5] = '3';
    }
}

}  // namespace drav
