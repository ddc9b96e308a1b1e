// Sending cluster messages at once. A message is written to its socket in
// pieces of a few KB; with Nagle's algorithm on, every piece after the
// first waits for the other end to acknowledge the first, and an end that
// only reads acknowledges late (about 40 ms on Linux), so a round whose
// call or reply is larger than one piece costs that much, whatever the
// work. TCP_NODELAY sends each piece as it is written. The connections are
// found among the process's open descriptors: on a worker the TCP socket
// whose peer is the session's port, in the session those whose own port it
// is (the connections its workers made to it).
#include "sockets.h"

#ifndef _WIN32
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cstdlib>

namespace {

// TCP_NODELAY on fd if it is a connected TCP socket whose own (local) or
// peer's port is port; whether set.
bool noDelayTo(int fd, int port, bool local)
{
    sockaddr_storage peer, self;
    socklen_t len = sizeof peer, selfLen = sizeof self;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0) return false;
    if (local) {
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&self), &selfLen) != 0) return false;
        peer = self;
    }
    int peerPort = -1;
    if (peer.ss_family == AF_INET)
        peerPort = ntohs(reinterpret_cast<sockaddr_in*>(&peer)->sin_port);
    else if (peer.ss_family == AF_INET6)
        peerPort = ntohs(reinterpret_cast<sockaddr_in6*>(&peer)->sin6_port);
    if (peerPort != port) return false;
    int type = 0;
    socklen_t tl = sizeof type;
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &tl) != 0 || type != SOCK_STREAM)
        return false;
    int one = 1;
    return setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) == 0;
}

}  // namespace
#endif

int dorvik::socketsNoDelay(int port, bool local)
{
    int set = 0;
#ifndef _WIN32
    // The open descriptors: listed by the system where it can (Linux, the
    // BSDs and macOS), else the first 1024.
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) dir = opendir("/dev/fd");
    if (dir) {
        const int listing = dirfd(dir);
        while (dirent* e = readdir(dir)) {
            char* end = nullptr;
            const long fd = std::strtol(e->d_name, &end, 10);
            if (end == e->d_name || *end != '\0' || fd == listing) continue;
            set += noDelayTo(static_cast<int>(fd), port, local);
        }
        closedir(dir);
    } else {
        for (int fd = 0; fd < 1024; ++fd) set += noDelayTo(fd, port, local);
    }
#else
    (void)port;
    (void)local;
#endif
    return set;
}
