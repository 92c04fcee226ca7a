#pragma once

#include <cstdint>

// Small TCP socket facilities the Qt socket classes do not offer: a plain bind test and the
// half-close of a connected socket.

// True when a TCP socket can be bound to all local IPv4 addresses on the port (a socket that
// cannot be opened counts as not free).
bool IsTcpPortBindable(uint16_t port);

// Closes the sending direction of a connected socket (its descriptor); the receiving direction
// stays open so that the peer's close can still be read.
bool ShutdownSocketSending(intptr_t descriptor);
