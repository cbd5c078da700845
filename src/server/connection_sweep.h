// Ending kept-alive connections at shut-down. cpp-httplib's workers wait out the whole
// keep-alive timeout on an idle connection before they notice the server stopped, which would
// make stop() take that long; shutting the read side of our accepted sockets wakes them at once.
#pragma once

namespace ducktrail::server {

// Shuts down the read side of every connected TCP socket of this process whose local port is
// `port` (the connections accepted by the server listening there). A request already being
// answered still gets its answer; the connection then closes instead of waiting for another.
void shut_down_accepted_connections(int port);

}  // namespace ducktrail::server
