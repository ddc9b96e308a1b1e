// TCP_NODELAY on the connections between a session and its workers (see
// sockets.cpp).
#ifndef DORVIK_SYSTEM_SOCKETS_H
#define DORVIK_SYSTEM_SOCKETS_H

namespace dorvik {

// Sets TCP_NODELAY on every connected TCP socket of the process whose own
// (local true: in the session) or peer's (local false: on a worker) port is
// port (1 .. 65535); returns the number set (0 on Windows).
int socketsNoDelay(int port, bool local);

}  // namespace dorvik

#endif
