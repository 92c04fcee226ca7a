/*
 * Two small socket helpers: a probe for a free TCP port and a shutdown of sending on a raw
 * descriptor.
 */
#include "app/platform/SocketOps.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

bool IsTcpPortBindable(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    // The probe binds without SO_REUSEADDR and closes the socket at once, so the port may be taken
    // again before a later bind.
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

bool ShutdownSocketSending(intptr_t descriptor) {
    if (descriptor < 0)
        return false;
    return ::shutdown(static_cast<int>(descriptor), SHUT_WR) == 0;
}
