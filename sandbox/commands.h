// The sub-commands of spindrel-sandbox; each returns the process exit code (0 ok, 1 failure, 2 bad input).
#pragma once

namespace sandbox {

int runTraceCommand(int argc, char** argv);
int runRenderCommand(int argc, char** argv);
int runPanelCommand(int argc, char** argv);
int runLiveCommand(int argc, char** argv);  // built with the live window only

}  // namespace sandbox
