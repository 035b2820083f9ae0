// The console peer's user from the kernel (SO_PEERCRED), fixed when the connection was made.
#include "host/console/peer.h"

#include <sys/socket.h>
#include <unistd.h>

bool TrustedConsolePeer(int fd, unsigned* peerUid) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer) return false;
  if (peerUid) *peerUid = peer.uid;
  return peer.uid == geteuid() || peer.uid == 0;
}
