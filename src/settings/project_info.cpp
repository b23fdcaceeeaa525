// The current project: its description and its name.
#include "settings/project_info.h"

namespace drav {

namespace {

constexpr std::string_view kInitialProjectName = "ylid000";

ProjectInfo g_project_info;
FixedText<80> g_project_name{kInitialProjectName};

}  // namespace

ProjectInfo& project_info() { return g_project_info; }

void CRYST_GET_PROJNAME(TextOut name) { text_set(name, g_project_name.view()); }

void CRYST_SET_PROJNAME(TextIn name) { g_project_name.set(name); }

void project_info_reset() {
    g_project_info = ProjectInfo{};
    g_project_name.set(kInitialProjectName);
}

}  // namespace drav
