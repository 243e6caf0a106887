/*
 * Drives the multi-player flow. The server list offers stored sessions and opens the log-in and
 * registration forms; each form checks its input and then hands off to a screen that runs the
 * network exchange on a worker thread. The worker never touches that screen: it posts one command
 * into a queue they share, and the screen's update drains it on the game thread. There the command
 * replaces m_currentDisplay with the world, the log-in form, or a message whose OK returns to the
 * server list.
 */
#include "UI/ServerScreens.h"

#include "Core/Format.h"
#include "Core/Log.h"
#include "Net/Authenticator.h"
#include "Net/ClientConnection.h"
#include "Net/Greeting.h"
#include "Net/RemoteWorld.h"
#include "UI/ConnectionWorkers.h"
#include "UI/Controls.h"
#include "UI/Layout.h"
#include "UI/ListBox.h"
#include "UI/MainMenuDisplay.h"
#include "UI/MessageDisplay.h"
#include "UI/ScreenParts.h"
#include "UI/WorldDisplay.h"

namespace {
// The target of every Cancel button and every message's OK here; a fresh server list also rereads
// the stored sessions.
void showServerList() { Display::m_currentDisplay = std::make_shared<ServerSelection>(); }

// What the user reads when the server refuses a log-in.
std::string refusalText(Protocol::ReplyCode code, Version serverVersion) {
    using Protocol::ReplyCode;
    switch (code) {
    case ReplyCode::LoginFailed: return "Login failed.";
    case ReplyCode::IncompatibleVersion:
        return formatString("Incompatible server (you have version $+, server is $+)", Version::ofThisBuild,
                            serverVersion);
    case ReplyCode::WrongPassword: return "Wrong username or password.";
    case ReplyCode::Banned: return "You are banned from this server.";
    case ReplyCode::AwaitingApproval: return "Your account is awaiting approval from an admin.";
    // Any code without a case of its own is shown by its number.
    default: return formatString("Unrecognized greeting code: $+", unsigned(code));
    }
}

// What the user reads when an attempt got no answer from the server; empty
// when it did. Runs on the game thread, where the resolver's failure is logged.
std::string failureText(ConnectionFailure failure) {
    switch (failure) {
    // No failure gives empty text, which callers take as the sign to fall back to their own
    // message or reply code.
    case ConnectionFailure::None: return "";
    case ConnectionFailure::Unresolved:
        Log::error("getaddrinfo failed!");
        return "Failed to resolve the server address.";
    case ConnectionFailure::Unreachable: return "Connection failed.";
    case ConnectionFailure::Disconnected: return "Server disconnected.";
    case ConnectionFailure::BadGreeting: return "Invalid server greeting.";
    }
    return "";
}
}  // namespace

// The sessions are read once, when the list is built, so a new ServerSelection is needed to see
// later changes.
ServerSelection::ServerSelection() : storedSessions(getServerSessions()) {
    // A static handler serves as the chosen-entry callback, so choosing an entry needs nothing
    // from this screen.
    auto* list = new ListBox<ServerSession>(storedSessions, selectedSession, onSessionChosen);
    setWidget(new Center(new Column(
        new Center(new Label("Select server")), formRule(1),
        new Row(list, gap(2, 1), new Panel({1, 1}, ruleGrey), gap(2, 1),
                new Column(new Button("Log in", [] { m_currentDisplay = std::make_shared<LoginDisplay>("", "", ""); }),
                           gap(2, 1),
                           new Button("Register",
                                      [] { m_currentDisplay = std::make_shared<RegisterDisplay>("", "", ""); }))),
        formRule(100),
        new Center(new Button("<< Back", [] { m_currentDisplay = std::make_shared<MainMenuDisplay>(); })))));
    // Focus goes to the list so its keys work without a first click.
    list->focus();
}

void ServerSelection::onSessionChosen(ServerSession session) {
    auto authenticator = std::make_shared<SessionAuthenticator>(session.user, session.id);
    // A stored session skips the form and goes straight to connecting, with its stored host on the
    // fixed game port.
    m_currentDisplay = std::make_shared<ConnectingDisplay>(authenticator, session.host, gamePort);
}

LoginDisplay::LoginDisplay(std::string message, std::string server, std::string userName)
    : server(std::move(server)), userName(std::move(userName)) {
    // Enter in any field and the Log in button run the same check.
    auto login = [this] { onLogin(); };
    // The fields bind to this->server and this->userName, the members, because the same-named
    // parameters were moved from. message is shown as given, while statusText below it follows
    // status, so a refusal appears without rebuilding the form.
    setWidget(new Center(new Column(
        new Center(new Label("Login")), formRule(100), wrappedLabel(message), statusText(status), gap(100, 2),
        new Label("Server:"), new TextField(this->server, login), new Label("User name:"),
        new TextField(this->userName, login), new Label("Password:"), new TextField(password, login, true),
        formRule(100), new Row(1, new Button("Log in", login), 1, new Button("Cancel", showServerList)))));
}

void LoginDisplay::onLogin() {
    // With any field empty the press does nothing and the status stays as it was.
    if (server.empty() || userName.empty() || password.empty()) return;
    // The request carries its lengths in single bytes: longer input is
    // refused here rather than sent with wrapped lengths.
    std::string error;
    // The encoded request is discarded: encoding here only checks that the input fits, and its
    // error text becomes the status.
    if (Protocol::encodePasswordLogin(userName, password, error).empty()) {
        status = error;
        return;
    }
    auto authenticator = std::make_shared<PasswordAuthenticator>(userName, password);
    // The authenticator carries the typed credentials to the worker; this form is dropped.
    m_currentDisplay = std::make_shared<ConnectingDisplay>(authenticator, server, gamePort);
}

RegisterDisplay::RegisterDisplay(std::string message, std::string server, std::string userName)
    : message(std::move(message)), server(std::move(server)), userName(std::move(userName)) {
    auto submit = [this] { onRegister(); };
    // One string is both the opening message and the error line, so the first refusal replaces the
    // text the form opened with.
    setWidget(new Center(new Column(
        new Center(new Label("Register")), formRule(100), statusText(this->message), gap(100, 2),
        new Label("Server:"), new TextField(this->server, submit), new Label("User name:"),
        new TextField(this->userName, submit), new Label("Password:"), new TextField(password, submit, true),
        new Label("Re-type password:"), new TextField(passwordRepeat, submit, true), formRule(100),
        new Row(1, new Button("Register", submit), 1, new Button("Cancel", showServerList)))));
}

void RegisterDisplay::onRegister() {
    if (server.empty() || userName.empty() || password.empty()) return;
    // A password typed only once also stops here, because its empty repeat does not match.
    if (password != passwordRepeat) {
        message = "Passwords did not match!";
        return;
    }
    std::string error;
    if (Protocol::encodeRegistration(userName, password, error).empty()) {
        message = error;
        return;
    }
    // Only the raw credentials go on; the request encoded above was just a length check.
    m_currentDisplay = std::make_shared<RegisteringDisplay>(userName, password, server, gamePort);
}

ConnectingDisplay::ConnectingDisplay(std::shared_ptr<Authenticator> authenticator, std::string host, int port) {
    setWidget(new Center(new Label("Connecting...")));
    // The worker captures copies of the queue pointer, the authenticator and the address, never
    // this screen.
    startConnectionWorker([queue = m_queue, authenticator, host, port] {
        // logIn blocks the worker until the exchange ends; the result is shared so that the posted
        // command can hold it.
        std::shared_ptr<LoginResult> result =
            std::make_shared<LoginResult>(logIn(host, uint16_t(port), *authenticator));
        // The user name is read on the worker, so reopening the log-in form later needs only plain
        // strings.
        const std::string user = authenticator->getUserName();
        // The command runs on the game thread from update's drain; it ignores the screen it is
        // given and acts through the static m_currentDisplay and error.
        queue->add([result, host, user](ConnectingDisplay&) {
            switch (result->status) {
            case LoginResult::Status::LoggedIn: {
                // The connection moves into the remote world, and the world screen follows that
                // world's own player.
                auto world = std::make_shared<RemoteWorld>(std::move(*result->connection));
                m_currentDisplay = std::make_shared<WorldDisplay>(world, world->getOurPlayer());
                break;
            }
            case LoginResult::Status::Refused:
                // An expired stored session reopens the log-in form with its host and user filled
                // in, so only the password is missing.
                if (result->code == Protocol::ReplyCode::SessionInvalid)
                    m_currentDisplay = std::make_shared<LoginDisplay>("Session expired. Please enter your password.",
                                                                      host, user);
                else
                    error(refusalText(result->code, result->serverVersion));
                break;
            case LoginResult::Status::Failed: {
                // A request refused before sending (lengths the forms check too) keeps its own words.
                const std::string text = failureText(result->failure);
                // When failureText has no words, the result's own message is shown.
                error(text.empty() ? result->message : text);
                break;
            }
            }
        });
    });
}

void ConnectingDisplay::update() {
    WidgetDisplay::update();
    // Draining after the base update runs any posted command on the game thread, at most once per
    // update.
    m_queue->drain(*this);
}

void ConnectingDisplay::error(const std::string& text) {
    // Static so that the command, which ignores the screen, can call it.
    m_currentDisplay = std::make_shared<MessageDisplay>(text, showServerList);
}

RegisteringDisplay::RegisteringDisplay(std::string userName, std::string password, std::string host, int port) {
    setWidget(new Center(new Label("Registering...")));
    startConnectionWorker([queue = m_queue, userName, password, host, port] {
        auto result = std::make_shared<RegisterResult>(registerAccount(host, uint16_t(port), userName, password));
        queue->add([result](RegisteringDisplay&) {
            // Any answer the server sent is shown as its text, whatever it says.
            if (result->answered) {
                // A server's text ends at its first NUL.
                finish(result->message.substr(0, result->message.find('\0')));
            } else if (const std::string text = failureText(result->failure); !text.empty()) {
                // A transport failure is reported ahead of any reply code.
                finish(text);
            } else if (result->code == Protocol::ReplyCode::AccountRefused) {
                finish(result->message);  // refused before sending (lengths the form checks too)
            } else if (result->code == Protocol::ReplyCode::IncompatibleVersion) {
                // A version mismatch gets the same text as on log-in.
                finish(refusalText(result->code, result->serverVersion));
            } else {
                finish(formatString("Unrecognized greeting code: $+", unsigned(result->code)));
            }
        });
    });
}

void RegisteringDisplay::update() {
    WidgetDisplay::update();
    m_queue->drain(*this);
}

// Every outcome, success included, ends at a message whose OK leads back to the server list.
void RegisteringDisplay::finish(const std::string& text) {
    m_currentDisplay = std::make_shared<MessageDisplay>(text, showServerList);
}
