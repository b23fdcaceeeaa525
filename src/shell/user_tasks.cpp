/*
 * Turns the user tasks described in usertask.ini into menu texts and into command lines to run.
 * walk_file opens the file, has parse_line take each line apart and passes the result to a
 * visitor, which tracks the current section itself. One visitor fills menu labels and helps, the
 * other collects one task's command, labels and prompts. USER_CMD takes the task number from $1,
 * reads that task, asks for its parameters and queues the finished line with slam_run_next. The
 * parameter block and command live in g_state between calls, and the problems of the last menu
 * read in g_problems.
 */
#include "shell/user_tasks.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

#include "os/oserror.h"
#include "shell/app.h"
#include "shell/cmd_support.h"
#include "shell/slam.h"
#include "support/err.h"
#include "support/fspec.h"
#include "support/rdf.h"
#include "support/str.h"
#include "ui/unattended.h"

namespace drav {

namespace {

constexpr std::string_view kFile = "usertask.ini";
constexpr std::size_t kLineWidth = 256;
// Limit on the finished line, quoting included: 512 characters pass, 513 are refused. The message
// in user_task_line spells the number out, so change both together.
constexpr std::size_t kQueuedLine = 512;
// Counted from the backslash of the "\t" mark, so 14 characters are left for the text after it.
constexpr std::size_t kAcceleratorWidth = 16;
constexpr std::string_view kPrompt = "Enter a value for this parameter";

void init_state(UserTaskState& s) {
    // The names start at $2 because USER_CMD reads the task number from $1. Index 0 is "$2" with
    // the label "Parm 1", index 8 is "$0" with "Parm 9". A larger kUserTaskCarried needs more
    // names here, or the added entries get empty ones.
    static constexpr std::string_view kNames[kUserTaskCarried] = {"$2", "$3", "$4", "$5", "$6",
                                                                  "$7", "$8", "$9", "$0"};
    for (std::size_t i = 0; i < static_cast<std::size_t>(kUserTaskCarried); ++i) {
        s.params.names[i].set(kNames[i]);
        s.params.labels[i].set("Parm " + std::to_string(i + 1));
        s.params.prompts[i].set(kPrompt);
        s.params.types[i] = kParamTextYesNo;
        s.params.flags[i] = kParamAsk | kParamRequired;
        s.params.minima[i] = 0.0F;
        s.params.maxima[i] = 1.0F;
        s.params.given[i] = 0;
        s.params.values[i].clear();
        s.params.numbers[i] = 0.0F;
    }
    s.command.clear();
}

UserTaskState make_state() {
    UserTaskState s;
    init_state(s);
    return s;
}

// USER_CMD renews the labels and prompts for each task that has parameters, but not the values.
// Here only init_state clears those.
UserTaskState g_state = make_state();

// One line of the file, taken apart.
enum class LineKind { skip, section, menu, help, slam, parm, other };
struct UserLine {
    LineKind kind = LineKind::skip;
    std::int32_t section = 0;  // 0 also for a header without "]" or number
    std::int32_t number = 0;   // the line's number in the file, from 1
    std::string header;        // a section header as written
    std::optional<std::string> first;   // the first quoted text, when taken
    std::optional<std::string> second;  // the second one
};

// Headers, comments and keywords count only from the first column, and keywords are
// case-sensitive. Just four characters are compared, so "menu1" is a menu line while " menu" and
// "Menu" are of kind other.
UserLine parse_line(std::string_view line) {
    UserLine u;
    // The blank test must stand first: it keeps line[0] from being read on an empty line.
    if (text_trim(line).empty() || line[0] == ';') return u;
    if (line[0] == '[') {
        u.kind = LineKind::section;
        const std::size_t close = line.find(']');
        u.header = std::string(text_trim(close == std::string_view::npos ? line : line.substr(0, close + 1)));
        if (close != std::string_view::npos) {
            std::int32_t value = 0;
            int bad = 0;
            // The number is the text between the brackets: in "[12]" the "]" is at 3, so substr(1,
            // 2) gives "12". A text that does not convert leaves section 0, which is_task refuses,
            // so the lines below it go to no task.
            STR_TO_INT_RADIX(line.substr(1, close - 1), 10, value, bad);
            u.section = bad == 0 ? value : 0;
        }
        return u;
    }
    const std::string_view key = line.substr(0, 4);
    if (key == "menu") {
        u.kind = LineKind::menu;
    } else if (key == "help") {
        u.kind = LineKind::help;
    } else if (key == "slam") {
        u.kind = LineKind::slam;
    } else if (key == "parm") {
        u.kind = LineKind::parm;
    } else {
        u.kind = LineKind::other;
        return u;
    }
    // Positions of the first four quotes, taken as two pairs. In parm "A" "B" they are 5, 7, 9 and
    // 11, so first is "A" and second is "B". There is no escape: a quote inside a text ends it.
    std::size_t quotes[4];
    std::size_t found = 0;
    for (std::size_t i = 0; i < line.size() && found < 4; ++i)
        if (line[i] == '"') quotes[found++] = i;
    // An empty pair counts as not given, so parm "" "B" keeps the default label and still sets the
    // prompt.
    if (found >= 2 && quotes[1] > quotes[0] + 1)
        u.first = std::string(line.substr(quotes[0] + 1, quotes[1] - quotes[0] - 1));
    if (found >= 4 && quotes[3] > quotes[2] + 1)
        u.second = std::string(line.substr(quotes[2] + 1, quotes[3] - quotes[2] - 1));
    return u;
}

void trace(const std::string& text) { ERR_CONSOLE_LINE(text); }

// Read the file line by line; visit(parsed line) returns false to stop.
// A file that is not there gives 0 and nothing to visit; one that is there
// but cannot be opened (a pipe or a device is refused without waiting)
// gives the open's status, the file named in the pending detail.  A read
// error ends the reading like the end of the file.
// missing, when given, says whether the file was not there.
template <class Visit>
StatusCode walk_file(TextIn sysdata, Visit&& visit, bool* missing = nullptr) {
    FixedText<256> message;
    StatusCode status = 0;
    const RdfChannel channel = RDF_OPEN(kFile, sysdata, message.span(), status);
    if (missing != nullptr) *missing = status == kWinFileNotFound || status == kWinPathNotFound;
    if (status == kWinFileNotFound || status == kWinPathNotFound) {
        // A missing file is reported as success, so the detail is blanked to keep this open from
        // showing up in a later message.
        err_set_pending_detail(" ");
        return 0;
    }
    // A zero channel with status 0 becomes -1, so that callers cannot take it for a file that was
    // read.
    if (status != 0 || channel == 0) return status != 0 ? status : -1;
    const int level = DBG_LEVEL();
    for (std::int32_t number = 1;; ++number) {
        // A fresh buffer for each read, so that text of the line before cannot pass for an
        // unfinished last line.
        FixedText<kLineWidth> line;
        RDF_READ_LINE(channel, line.span(), static_cast<int>(kLineWidth), status);
        // A last line without a line end still counts.
        const bool last = status != 0;
        // Only -1 lets text in the buffer count as a last line. With another nonzero status the
        // buffer is dropped and the reading ends.
        if (last && (status != -1 || text_trim(line.view()).empty())) break;
        if (level >= 2) trace(std::string(text_trim(line.view())));
        UserLine u = parse_line(line.view());
        u.number = number;
        if (u.kind == LineKind::section && level >= 2)
            trace("Task: " + std::to_string(u.section));
        if (u.kind == LineKind::other && level >= 1)
            trace("unrecognized user task line: " + std::string(text_trim(line.view())));
        // visit is called first, so the last line is handled before the loop ends. It also gets
        // skipped and unrecognized lines and must ignore them itself. Both ways out of the loop
        // reach RDF_CLOSE.
        if (!visit(u) || last) break;
    }
    StatusCode ignored = 0;
    RDF_CLOSE(channel, ignored);
    return 0;
}

// The system data logical name; its status.
StatusCode sysdata_name(FixedText<80>& name) {
    StatusCode status = 0;
    APP_LOGICAL_NAME("SYSDATA:", name.span(), status);
    return status;
}

std::string task_text(std::int32_t task) { return "UserTask " + std::to_string(task) + ": "; }

// Must hold before section - 1 is used as an index.
bool is_task(std::int32_t n) { return n >= 1 && n <= kUserTasks; }

std::vector<std::string> g_problems;

}  // namespace

UserTaskState& user_task_state() { return g_state; }

// A reference to the live list: the next USER_READ_MENU or user_task_reset empties it.
const std::vector<std::string>& user_task_problems() { return g_problems; }

void user_task_reset() {
    init_state(g_state);
    g_problems.clear();
}

// Entry k of both spans belongs to task k + 1. The labels are input as well as output: the
// accelerator comes from the old text, and entries the file does not mention keep what the caller
// put there.
StatusCode USER_READ_MENU(std::int32_t count, std::span<FixedText<40>> labels,
                          std::span<FixedText<80>> helps) {
    FixedText<80> sysdata;
    const StatusCode status = sysdata_name(sysdata);
    if (status != 0) return status;
    const int level = DBG_LEVEL();
    g_problems.clear();
    std::int32_t section = -1;  // no section before the first header
    return walk_file(sysdata.view(), [&](const UserLine& u) {
        if (u.kind == LineKind::section) {
            section = u.section;
            if (!is_task(section))
                g_problems.push_back(std::string(kFile) + " line " + std::to_string(u.number) + ": section " +
                                     u.header + " is no user task (1 to " + std::to_string(kUserTasks) +
                                     "): its lines are not used");
            return true;
        }
        // A valid task above count is passed over without a problem entry, unlike a number outside
        // 1 to kUserTasks.
        if (!is_task(section) || section > count || !u.first) return true;
        const auto k = static_cast<std::size_t>(section - 1);
        if (u.kind == LineKind::menu && k < labels.size()) {
            const std::string_view old = text_trim(labels[k].view());
            // Looks for a backslash followed by "t", not for a tab character. With the old label
            // Task\tF5 and the file text Fit, the new one is ...Fit\tF5. It is built in a string
            // of its own because old still points into labels[k].
            const std::size_t tab = old.find("\\t");
            std::string label = "..." + *u.first;
            if (tab != std::string_view::npos) label += old.substr(tab, kAcceleratorWidth);
            labels[k].set(label);
            if (level >= 2) trace("Text: " + labels[k].str());
        } else if (u.kind == LineKind::help && k < helps.size()) {
            helps[k].set(*u.first);
            if (level >= 2) trace("Help: " + helps[k].str());
        }
        return true;
    });
}

namespace {
// USER_READ_TASK; missing says whether the file was not there, and where
// names the folder it was looked for in.
StatusCode read_task(std::int32_t n, TextOut command, std::int32_t& count, std::span<FixedText<32>> labels,
                     std::span<FixedText<80>> prompts, bool& missing, std::string& where) {
    count = 0;
    missing = false;
    // Task 1 has a command before the file is read, so it can run without a slam line or even
    // without the file. A slam line with text replaces it.
    if (n == 1) {
        FixedText<14> prefix;
        APP_TEST_DATA_PREFIX(prefix.span());
        text_set(command, "@" + prefix.str());
    } else {
        text_blank(command);
    }
    FixedText<80> sysdata;
    if (sysdata_name(sysdata) != 0) {
        CMD_SET_ERROR("Error in TEKO$SYSDATA:usertask.ini");
        return -1;
    }
    where = std::string(text_trim(sysdata.view()));
    const int level = DBG_LEVEL();
    std::int32_t section = -1;
    // Every section is looked at: one of another task, or of none, that
    // stands before n's does not hide it.
    return walk_file(sysdata.view(), [&](const UserLine& u) {
        if (u.kind == LineKind::section) {
            section = u.section;
            return true;
        }
        // The check of n matters: n = 0 would otherwise match the lines under a malformed header,
        // and n = -1 those before the first header.
        if (section != n || !is_task(n)) return true;
        if (u.kind == LineKind::slam) {
            if (u.first) text_set(command, *u.first);
            if (level >= 2) trace("Slam: " + std::string(text_trim({command.data(), command.size()})));
        } else if (u.kind == LineKind::parm) {
            // The first parm line beyond kUserTaskMaxParms ends the walk, so nothing after it is
            // read and count stays at the maximum.
            if (count == kUserTaskMaxParms) return false;
            const auto k = static_cast<std::size_t>(count);
            ++count;
            // The parameter's place is its parm line's place within the task, counted even when
            // the line has no texts. Sections repeated for the same task go on counting.
            if (k < labels.size() && u.first) labels[k].set(*u.first);
            if (k < prompts.size() && u.second) prompts[k].set(*u.second);
            if (level >= 2) {
                if (k < labels.size()) trace("Prompt: " + labels[k].str());
                if (k < prompts.size()) trace("Help: " + prompts[k].str());
            }
        }
        return true;
    }, &missing);
}
}  // namespace

// Drops what read_task says about a missing file: the caller gets 0, no parameters and the default
// command.
StatusCode USER_READ_TASK(std::int32_t n, TextOut command, std::int32_t& count,
                          std::span<FixedText<32>> labels, std::span<FixedText<80>> prompts) {
    bool missing = false;
    std::string where;
    return read_task(n, command, count, labels, prompts, missing, where);
}

// Joins the command and the values, in order, with one blank between them. On false, line holds
// only a partial or overlong text and problem says why, so use line only on true.
bool detail::user_task_line(std::int32_t task, TextIn command,
                            std::span<const FixedText<80>> values, std::string& line,
                            std::string& problem) {
    line = std::string(text_trim(command));
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::string_view v = text_trim(values[i].view());
        const std::string which = "parameter " + std::to_string(i + 1);
        // Refused rather than skipped, since leaving it out would move the later values up one
        // place.
        if (v.empty()) {
            problem = task_text(task) + which + " is blank";
            return false;
        }
        // Quotes written twice: the value reads back as typed.
        line += ' ';
        line += slam_quoted(v);
    }
    if (line.size() > kQueuedLine) {
        problem = task_text(task) + "command line longer than 512 characters";
        return false;
    }
    return true;
}

StatusCode USER_CMD(std::int32_t& mode) {
    UserTaskState& s = user_task_state();
    FixedText<80> item;
    float number = 0.0F;
    const bool numeric = SLAM_GET_ITEM("$1", item.span(), number) == 2;
    if (!numeric && text_trim(item.view()).empty()) {
        // Nobody can pick the task in an unattended run.
        CMD_SET_ERROR(ui_unattended() ? ui_no_one_to_answer("USER needs its task number (parameter 1)")
                                      : std::string("UserTask: not yet implemented"));
        return -1;
    }
    // The range is tested before lround so that a huge number never reaches the cast, and the
    // negated form refuses NaN too. Fractions are rounded: 1.4 runs task 1, 0.4 becomes 0 and is
    // refused.
    if (!numeric || !(std::fabs(number) <= static_cast<float>(kUserTasks) + 1.0F) ||
        !is_task(static_cast<std::int32_t>(std::lround(number)))) {
        CMD_SET_ERROR("UserTask " + std::string(text_trim(item.view())) + ": no such task: the user tasks are 1 to " +
                      std::to_string(kUserTasks));
        return -1;
    }
    const auto task = static_cast<std::int32_t>(std::lround(number));

    // Each task starts from the built-in labels and prompts, so that a text
    // a parm line leaves out is never another task's.
    std::array<FixedText<32>, kUserTaskMaxParms> labels;
    std::array<FixedText<80>, kUserTaskMaxParms> prompts;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        labels[i].set("Parm " + std::to_string(i + 1));
        prompts[i].set(kPrompt);
    }
    std::int32_t count = 0;
    bool missing = false;
    std::string where;
    StatusCode status = read_task(task, s.command.span(), count, labels, prompts, missing, where);
    if (status != 0) return status;
    if (text_trim(s.command.view()).empty()) {
        // A file that is not there is said with the folder looked in.
        if (missing) {
            FixedText<256> folder;
            FSPEC_TRANSLATE_DIR(where, folder.span());
            const std::string_view shown = text_trim(folder.view());
            CMD_SET_ERROR(task_text(task) + std::string(kFile) + " not found in " +
                          (shown.empty() ? where : std::string(shown)));
            return -1;
        }
        CMD_SET_ERROR(task_text(task) + "no slam line in usertask.ini");
        return -1;
    }
    if (count > kUserTaskCarried) {
        CMD_SET_ERROR(task_text(task) + "more than " + std::to_string(kUserTaskCarried) +
                      " parameters");
        return -1;
    }

    std::span<const FixedText<80>> values;
    if (count > 0) {
        // Replaces the whole block, not just count entries, so no text of an earlier task remains.
        // This needs kUserTaskMaxParms to be at least kUserTaskCarried.
        for (std::size_t i = 0; i < static_cast<std::size_t>(kUserTaskCarried); ++i) {
            s.params.labels[i] = labels[i];
            s.params.prompts[i] = prompts[i];
        }
        CMD_SET_DIALOG_TITLE("USER TASK options");
        ParamBlock block = s.params.block();
        // Only this local block is shortened to the task's parameters; s.params keeps its full
        // width for the next task.
        block.n = count;
        CMD_GET_PARAMS(mode, block, status);
        if (status != 0) return status;
        // A view into s.params, not a copy. A task without parameters skips this and leaves values
        // empty, so its line is the command alone.
        values = std::span<const FixedText<80>>(s.params.values).first(static_cast<std::size_t>(count));
    }

    std::string line;
    std::string problem;
    if (!detail::user_task_line(task, s.command.view(), values, line, problem)) {
        CMD_SET_ERROR(problem);
        return -1;
    }
    // Reached only after the checks have passed, so a refused or cancelled USER queues nothing.
    slam_run_next(line);
    mode = 1;
    return 0;
}

}  // namespace drav
