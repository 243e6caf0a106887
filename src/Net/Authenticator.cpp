/*
 * Builds each log-in request from its credentials and writes it to a socket.
 */
#include "Net/Authenticator.h"

#include "Net/Greeting.h"

bool Authenticator::sendGreetingPayload(SocketHandle socket) {
    std::string error;
    Bytes bytes = request(error);
    // An empty request, from credentials too long to encode, sends nothing and returns false; the
    // error text is dropped here.
    return !bytes.empty() && writeSocket(socket, reinterpret_cast<const char*>(bytes.data()), uint32_t(bytes.size()));
}

Bytes PasswordAuthenticator::request(std::string& error) const {
    return Protocol::encodePasswordLogin(user, password, error);
}

Bytes SessionAuthenticator::request(std::string& error) const {
    return Protocol::encodeSessionLogin(user, id, error);
}
