// Socket layer: UDP broadcast and reply collection.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devlink/transport.h"

class QV580DLL_API udp : public transport {
public:
    udp();
    explicit udp(int port);
    ~udp();
    udp(udp&& other) noexcept;
    udp& operator=(udp&& other) noexcept;

    void set_port(int p) { port = p; }
    int get_port() const { return port; }
    int udp_bind();
    int udp_recv(char* data, int size);
    void disconnect();

    // Broadcast on, then bind to any local address and the port (a port >= 0 replaces it).
    bool prepare_for_recieve(int port);
    // Broadcasts the text and its NUL to 255.255.255.255 at the port.
    bool send_only(const std::string& text);
    // Waits (no time-out) for one datagram and returns its text.
    std::string recieve_only(std::string* sender = nullptr);
    // Waits for one datagram and answers its sender with the reply text.
    bool respond(const std::string& reply);
    // Broadcasts the text on every local interface and collects distinct replies.
    bool search(const std::string& text, std::vector<std::string>* senders,
                std::vector<std::string>* replies, int timeout_s);
    // One broadcast to the given address (network byte order) and the collection of replies.
    bool search_network(const std::string& text, uint32_t broadcast,
                        std::vector<std::string>* senders, std::vector<std::string>* replies,
                        int timeout_s);

private:
    bool broadcast_on();

    int port = -1;
    char buf[256];
};
