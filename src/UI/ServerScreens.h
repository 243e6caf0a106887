#pragma once
// The multi-player screens: the saved servers, the log-in and registration
// forms, and the screens shown while a log-in or a registration is under way
// on a worker thread. The port is always 14201.
#include <memory>
#include <string>
#include <vector>

#include "Core/CommandQueue.h"
#include "Net/ServerSessions.h"
#include "UI/WidgetDisplay.h"

class Authenticator;

constexpr int gamePort = 14201;

class ServerSelection : public WidgetDisplay {
public:
    ServerSelection();
    // Logs in again with the session's stored identifier.
    static void onSessionChosen(ServerSession session);

    std::vector<ServerSession> storedSessions;
    ServerSession selectedSession;
};

class LoginDisplay : public WidgetDisplay {
public:
    LoginDisplay(std::string message, std::string server, std::string userName);
    void onLogin();

    std::string server, userName, password;
    // Input the form refuses, shown under the given message.
    std::string status;
};

class RegisterDisplay : public WidgetDisplay {
public:
    RegisterDisplay(std::string message, std::string server, std::string userName);
    void onRegister();

    std::string message, server, userName, password, passwordRepeat;
};

// "Connecting...": logs in on a worker thread, then opens the server's world,
// the log-in form again (an expired session) or a message.
class ConnectingDisplay : public WidgetDisplay {
public:
    using Queue = CommandQueue<ConnectingDisplay>;
    ConnectingDisplay(std::shared_ptr<Authenticator> authenticator, std::string host, int port);
    void update() override;
    // A message whose "OK" leads to the server list.
    static void error(const std::string& text);

private:
    // Shared with the worker: a result posted after this screen has gone
    // lands in a queue nobody drains.
    std::shared_ptr<Queue> m_queue = std::make_shared<Queue>();
};

// "Registering...": asks the server for an account on a worker thread and
// shows its answer.
class RegisteringDisplay : public WidgetDisplay {
public:
    using Queue = CommandQueue<RegisteringDisplay>;
    RegisteringDisplay(std::string userName, std::string password, std::string host, int port);
    void update() override;
    static void finish(const std::string& text);

private:
    std::shared_ptr<Queue> m_queue = std::make_shared<Queue>();
};
