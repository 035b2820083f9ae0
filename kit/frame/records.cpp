// The single instances of the node configuration, the caller's session record and the kit state.
#include "kit/frame/records.h"

NodeConfigRecord NodeConfig;
SessionRecordRecord SessionRecord;
KitStateRecord KitState;
