#include "ports/socket.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "ports/certificate_check.h"
#include "ports/text.h"
#include "ports/tls_session.h"
#include "query/answer.h"
#include "query/socket_errors.h"
#include "query/tls_errors.h"

namespace tolvanix::win32 {
namespace {

// The resolver's answer, posted from its worker thread.
constexpr UINT kResolvedMessage = WM_APP + 1;
// TLS failed outside a socket event (Schannel would not start, or would
// not encrypt): posted, so the listener hears it after the call returned.
// wParam: the connection's generation.
constexpr UINT kTlsFailedMessage = WM_APP + 2;
// Each connection gets its own event message from this range, so an event
// still queued for a closed socket never passes for the next one's, even
// when Winsock hands out the same socket handle again.
constexpr UINT kFirstEventMessage = WM_APP + 0x100;
constexpr unsigned kEventMessages = 0x100;

constexpr long kEvents = FD_CONNECT | FD_READ | FD_WRITE | FD_CLOSE;

// One event takes at most what the answer reader can keep (and one byte
// to tell it the header is too long): a flood must not fill memory or
// hold the window's thread. Winsock posts FD_READ again for the rest.
constexpr std::size_t kMostPerEvent = query::AnswerReader::kMaxHeaderBytes + 1;
// A handshake needs a few kilobytes; a server that sends more than this
// before it is done is not going to finish.
constexpr std::size_t kMostHandshakeBytes = 1 << 20;

// No server name goes out as SNI for an address.
bool IsAddressLiteral(const std::string& host) {
    IN_ADDR v4;
    return host.find(':') != std::string::npos || inet_pton(AF_INET, host.c_str(), &v4) == 1;
}

}  // namespace

struct WinsockSocket::Lookup {
    WSAOVERLAPPED overlapped{};  // first: the completion routine gets its address
    HWND window = nullptr;
    unsigned generation = 0;
    DWORD error = 0;
    ADDRINFOEXW* result = nullptr;
    HANDLE cancel = nullptr;

    ~Lookup() {
        if (result) FreeAddrInfoExW(result);
    }
};

WinsockSocket::WinsockSocket()
    : window_([this](UINT message, WPARAM wParam, LPARAM lParam) {
          return OnMessage(message, wParam, lParam);
      }) {
    WSADATA data;
    winsockStarted_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

WinsockSocket::~WinsockSocket() {
    Close();
    if (winsockStarted_) WSACleanup();
}

bool WinsockSocket::Connect(const std::string& host, std::uint16_t port) {
    Close();
    if (host.empty() || port == 0 || !winsockStarted_ || !window_.Handle()) return false;

    auto lookup = std::make_unique<Lookup>();
    lookup->window = window_.Handle();
    lookup->generation = generation_;
    ADDRINFOEXW hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    const std::wstring name = Widen(host);
    const std::wstring service = std::to_wstring(port);
    state_ = State::Resolving;
    const int started = GetAddrInfoExW(
        name.c_str(), service.c_str(), NS_ALL, nullptr, &hints, &lookup->result, nullptr,
        &lookup->overlapped, reinterpret_cast<LPLOOKUPSERVICE_COMPLETION_ROUTINE>(&Resolved),
        &lookup->cancel);
    if (started == WSA_IO_PENDING) {
        lookup.release();  // the completion routine owns it now
        return true;
    }
    // Done at once (an address literal) or failed at once: the answer
    // still comes as an event, after Connect has returned.
    lookup->error = DWORD(started);
    if (PostMessageW(window_.Handle(), kResolvedMessage, 0, reinterpret_cast<LPARAM>(lookup.get())))
        lookup.release();
    else
        state_ = State::Closed;
    return state_ != State::Closed;
}

void CALLBACK WinsockSocket::Resolved(DWORD error, DWORD, LPWSAOVERLAPPED overlapped) {
    // On the resolver's thread: hand the answer to the window's thread.
    auto* lookup = reinterpret_cast<Lookup*>(overlapped);
    lookup->error = error;
    if (!PostMessageW(lookup->window, kResolvedMessage, 0, reinterpret_cast<LPARAM>(lookup)))
        delete lookup;  // the socket is gone
}

bool WinsockSocket::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kResolvedMessage) {
        OnResolved(reinterpret_cast<Lookup*>(lParam));
        return true;
    }
    if (message == kTlsFailedMessage) {
        if (wParam == WPARAM(generation_) && tls_ != Tls::Off) Fail(query::kErrorSecureChannelFailed);
        return true;
    }
    if (message >= kFirstEventMessage && message < kFirstEventMessage + kEventMessages) {
        if (message == eventMessage_ && SOCKET(wParam) == socket_ && socket_ != INVALID_SOCKET)
            OnSocketEvent(WSAGETSELECTEVENT(lParam), WSAGETSELECTERROR(lParam));
        return true;
    }
    return false;
}

void WinsockSocket::OnResolved(Lookup* raw) {
    std::unique_ptr<Lookup> lookup(raw);
    if (lookup->generation != generation_ || state_ != State::Resolving) return;
    if (lookup->error != 0) {
        Fail(int(lookup->error));
        return;
    }
    addresses_.clear();
    nextAddress_ = 0;
    // mingw-w64 declares ai_next with a type of its own spelling.
    for (auto* info = lookup->result; info; info = reinterpret_cast<ADDRINFOEXW*>(info->ai_next)) {
        if (!info->ai_addr || info->ai_addrlen > sizeof(sockaddr_storage)) continue;
        if (info->ai_family != AF_INET && info->ai_family != AF_INET6) continue;
        Address a{};
        memcpy(&a.address, info->ai_addr, info->ai_addrlen);
        a.length = int(info->ai_addrlen);
        addresses_.push_back(a);
    }
    lastError_ = WSAHOST_NOT_FOUND;
    ConnectNextAddress();
}

void WinsockSocket::ConnectNextAddress() {
    // Every address the name has, in the resolver's order, until one takes
    // the connection; the last failure is the one reported.
    while (nextAddress_ < addresses_.size()) {
        const Address& a = addresses_[nextAddress_++];
        socket_ = socket(a.address.ss_family, SOCK_STREAM, IPPROTO_TCP);
        if (socket_ == INVALID_SOCKET) {
            lastError_ = WSAGetLastError();
            continue;
        }
        eventMessage_ = kFirstEventMessage + (generation_ % kEventMessages);
        if (WSAAsyncSelect(socket_, window_.Handle(), eventMessage_, kEvents) != 0) {
            lastError_ = WSAGetLastError();
            CloseSocket();
            continue;
        }
        if (connect(socket_, reinterpret_cast<const sockaddr*>(&a.address), a.length) == 0 ||
            WSAGetLastError() == WSAEWOULDBLOCK) {
            state_ = State::Connecting;
            return;
        }
        lastError_ = WSAGetLastError();
        CloseSocket();
    }
    Fail(lastError_);
}

void WinsockSocket::OnSocketEvent(WORD event, WORD error) {
    const unsigned generation = generation_;
    switch (event) {
        case FD_CONNECT:
            if (state_ != State::Connecting) return;
            if (error != 0) {
                lastError_ = error;
                CloseSocket();
                ConnectNextAddress();
                return;
            }
            state_ = State::Connected;
            if (listener_) listener_->Connected();
            return;
        case FD_READ:
            if (tls_ != Tls::Off)
                ReceiveSecure();
            else if (Receive() && listener_)
                listener_->DataArrived(received_.size());
            return;
        case FD_WRITE:
            Flush();
            return;
        case FD_CLOSE:
            if (tls_ != Tls::Off) {
                ReceiveSecure();
                if (generation != generation_) return;
                // Closed in the handshake: a failed handshake, never an
                // end of data.
                if (tls_ == Tls::Handshaking)
                    Fail(query::kErrorSecureChannelFailed);
                else
                    ClosedByPeer(error);
                return;
            }
            // Whatever is still in the socket comes first.
            if (Receive() && listener_) listener_->DataArrived(received_.size());
            if (generation != generation_) return;  // the listener moved on
            ClosedByPeer(error);
            return;
        default:
            return;
    }
}

std::size_t WinsockSocket::ReceiveInto(std::string& into, std::size_t most) {
    std::size_t taken = 0;
    char buffer[16384];
    while (taken < most) {
        const int wanted = int(std::min(sizeof buffer, most - taken));
        const int got = recv(socket_, buffer, wanted, 0);
        if (got <= 0) break;
        into.append(buffer, std::size_t(got));
        taken += std::size_t(got);
    }
    return taken;
}

bool WinsockSocket::Receive() { return ReceiveInto(received_, kMostPerEvent) > 0; }

void WinsockSocket::StartTls(const TlsSettings& settings) {
    if (state_ != State::Connected || tls_ != Tls::Off) return;
    tls_ = Tls::Handshaking;
    tlsSettings_ = settings;
    session_ = std::make_unique<TlsSession>();
    // Whatever came before and was not taken is the server's first word.
    session_->Take(received_.data(), received_.size());
    received_.clear();
    std::string hello;
    const std::wstring sniName =
        IsAddressLiteral(settings.serverName) ? std::wstring() : Widen(settings.serverName);
    if (!session_->Start(sniName, hello)) {
        PostMessageW(window_.Handle(), kTlsFailedMessage, WPARAM(generation_), 0);
        return;
    }
    unsent_ += hello;
    Flush();
}

void WinsockSocket::ReceiveSecure() {
    // The plain bound, held on the records: what waits undecrypted (an
    // incomplete record) counts, so one event never hands over more
    // plaintext than that.
    std::string bytes;
    const std::size_t buffered = session_->Buffered();
    const std::size_t room =
        tls_ == Tls::Up && buffered < kMostPerEvent ? kMostPerEvent - buffered : kMostPerEvent;
    ReceiveInto(bytes, room);
    session_->Take(bytes.data(), bytes.size());
    if (tls_ == Tls::Handshaking) {
        const unsigned generation = generation_;
        ContinueHandshake();
        if (generation != generation_ || tls_ != Tls::Up) return;
    }
    DecryptArrived();
}

void WinsockSocket::ContinueHandshake() {
    std::string toSend;
    const TlsSession::Handshake progress = session_->Continue(toSend);
    unsent_ += toSend;
    Flush();
    if (progress == TlsSession::Handshake::Continues && session_->Buffered() <= kMostHandshakeBytes)
        return;
    if (progress != TlsSession::Handshake::Done) {
        Fail(query::kErrorSecureChannelFailed);
        return;
    }
    PCCERT_CONTEXT certificate = session_->ServerCertificate();
    const query::CertificateProblems problems = CheckServerCertificate(
        certificate, tlsSettings_.serverName, tlsSettings_.trustedCertificatesFile);
    if (certificate) CertFreeCertificateContext(certificate);
    if (const int number = query::CertificateErrorNumber(problems)) {
        Fail(number, query::CertificateErrorText(problems));
        return;
    }
    tls_ = Tls::Up;
    const unsigned generation = generation_;
    if (listener_) listener_->TlsEstablished();
    if (generation == generation_ && !unsentPlain_.empty()) SendData(std::exchange(unsentPlain_, {}));
}

void WinsockSocket::DecryptArrived() {
    const std::size_t before = received_.size();
    std::string toSend;
    const TlsSession::Reading reading = session_->Decrypt(received_, toSend);
    // Schannel's answer to the server (a key update's) goes out before
    // the listener hears of the data and perhaps moves on.
    if (reading == TlsSession::Reading::Open && !toSend.empty()) {
        unsent_ += toSend;
        Flush();
    }
    const unsigned generation = generation_;
    if (received_.size() > before && listener_) listener_->DataArrived(received_.size());
    if (generation != generation_) return;  // the listener moved on
    if (reading == TlsSession::Reading::PeerClosed)
        ClosedByPeer(0);
    else if (reading == TlsSession::Reading::Failed)
        Fail(query::kErrorSecureChannelFailed);
}

void WinsockSocket::SendData(const std::string& bytes) {
    if (state_ != State::Connected) return;
    switch (tls_) {
        case Tls::Off:
            unsent_ += bytes;
            break;
        case Tls::Handshaking:
            unsentPlain_ += bytes;  // goes once the server proved who it is
            return;
        case Tls::Up:
            if (!session_->Encrypt(bytes, unsent_)) {
                PostMessageW(window_.Handle(), kTlsFailedMessage, WPARAM(generation_), 0);
                return;
            }
            break;
    }
    Flush();
}

void WinsockSocket::Flush() {
    while (!unsent_.empty() && socket_ != INVALID_SOCKET) {
        const int sent = send(socket_, unsent_.data(), int(unsent_.size()), 0);
        if (sent == SOCKET_ERROR) return;  // the rest goes on FD_WRITE
        unsent_.erase(0, std::size_t(sent));
    }
}

std::string WinsockSocket::GetData() { return std::exchange(received_, {}); }

void WinsockSocket::Fail(int error, const std::string& text) {
    CloseSocket();
    state_ = State::Closed;
    ++generation_;
    if (listener_) listener_->Failed(error, text);
}

void WinsockSocket::ClosedByPeer(int error) {
    CloseSocket();
    state_ = State::Closed;
    ++generation_;
    if (!listener_) return;
    // A reset or an abort after the answer ends the answer like a close:
    // what came is judged. Any other failure is reported as such.
    if (error == 0 || error == WSAECONNRESET || error == WSAECONNABORTED)
        listener_->PeerClosed();
    else
        listener_->Failed(error, {});
}

void WinsockSocket::CloseSocket() {
    session_.reset();
    tls_ = Tls::Off;
    unsentPlain_.clear();
    if (socket_ == INVALID_SOCKET) return;
    WSAAsyncSelect(socket_, window_.Handle(), 0, 0);
    closesocket(socket_);
    socket_ = INVALID_SOCKET;
}

void WinsockSocket::Close() {
    CloseSocket();
    ++generation_;
    state_ = State::Closed;
    addresses_.clear();
    nextAddress_ = 0;
    received_.clear();
    unsent_.clear();
}

}  // namespace tolvanix::win32
