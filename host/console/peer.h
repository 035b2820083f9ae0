// Who is at the other end of the attachable console's socket: both the door and graffo-console
// ask, so no other local user's program can read the door's screen or take the sysop's keys.
#pragma once

// Whether the program at the other end of the connected Unix socket fd may share the console: it
// runs as this program's own user or as root. false when the kernel cannot say; *peerUid (when
// given) is the peer's user.
bool TrustedConsolePeer(int fd, unsigned* peerUid = nullptr);
