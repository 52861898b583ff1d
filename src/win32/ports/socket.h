// The core's Socket on Winsock: events arrive as window messages
// (WSAAsyncSelect) and names are resolved without blocking the thread
// (GetAddrInfoExW overlapped, its result posted back). TLS runs over the
// same events, through a TlsSession.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "ports.h"
#include "ports/message_window.h"

namespace tolvanix::win32 {

class TlsSession;

class WinsockSocket : public Socket {
public:
    WinsockSocket();
    ~WinsockSocket() override;
    WinsockSocket(const WinsockSocket&) = delete;
    WinsockSocket& operator=(const WinsockSocket&) = delete;

    void SetListener(SocketListener* listener) override { listener_ = listener; }
    bool Connect(const std::string& host, std::uint16_t port) override;
    void StartTls(const TlsSettings& settings) override;
    void SendData(const std::string& bytes) override;
    std::string GetData() override;
    void Close() override;
    bool IsClosed() const override { return state_ == State::Closed; }

private:
    enum class State { Closed, Resolving, Connecting, Connected };
    enum class Tls { Off, Handshaking, Up };
    struct Lookup;
    struct Address {
        sockaddr_storage address;
        int length;
    };

    static void CALLBACK Resolved(DWORD error, DWORD bytes, LPWSAOVERLAPPED overlapped);
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnResolved(Lookup* lookup);
    void ConnectNextAddress();
    void OnSocketEvent(WORD event, WORD error);
    // Takes what has arrived, at most `most` bytes; how many came.
    std::size_t ReceiveInto(std::string& into, std::size_t most);
    // Takes what has arrived; false when nothing came.
    bool Receive();
    // The TLS side of a read event: handshake, or records to decrypt.
    void ReceiveSecure();
    void ContinueHandshake();
    void DecryptArrived();
    void Flush();
    void Fail(int error, const std::string& text = {});
    void ClosedByPeer(int error);
    void CloseSocket();

    MessageWindow window_;
    bool winsockStarted_ = false;
    SocketListener* listener_ = nullptr;
    State state_ = State::Closed;
    // Counts connections: events of an earlier one are recognised and dropped.
    unsigned generation_ = 0;
    SOCKET socket_ = INVALID_SOCKET;
    UINT eventMessage_ = 0;
    std::vector<Address> addresses_;
    std::size_t nextAddress_ = 0;
    int lastError_ = 0;
    std::string received_;  // plaintext, once TLS is up
    std::string unsent_;    // what goes on the wire (records, once TLS is up)
    Tls tls_ = Tls::Off;
    std::unique_ptr<TlsSession> session_;
    TlsSettings tlsSettings_;
    std::string unsentPlain_;  // given before the handshake was done
};

}  // namespace tolvanix::win32
