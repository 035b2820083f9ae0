// The single instances of the node configuration, the caller's session record, the kit state and the
// start-up globals.
// They start zero-filled; start-up fills them (records_io.cpp, startup.cpp) and nothing frees them.
#include "kit/frame/records.h"

NodeConfigRecord NodeConfig;
DropFileRecord SessionRecord;
KitStateRecord KitState;
StartupStateRecord StartupState;
