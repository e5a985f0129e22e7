// The user's compile or link command: the -dump-config log of the options and
// the command, and the end of a -V run that names no command.
#pragma once

// Called once by main after the configuration is loaded. Under -dump-config it
// opens the log (message 22 when it cannot) and writes its head, the options
// used and the command; without a command the log is finished and closed.
// With -V and no command the process ends here with status 0.
void prepare_command();
