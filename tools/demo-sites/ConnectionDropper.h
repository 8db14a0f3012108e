#pragma once

namespace httplib {
struct Request;
}

namespace tarvelin::demo {

// Hangs up on the client of `request` without sending anything: the socket is shut down in both directions, so the
// client sees the connection close before a single byte of answer. The server's own attempt to answer afterwards
// fails quietly (SIGPIPE must be ignored). Returns false when the connection could not be found.
//
// cpp-httplib hands a handler no socket, so the socket is found by its address pair: the one whose local port and
// peer address are those of the request. On one host that pair names exactly one connection.
bool DropConnection(const httplib::Request& request);

} // namespace tarvelin::demo
