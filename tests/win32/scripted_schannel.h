// A small Schannel for TlsSession's tests, behind a SecurityFunctionTableW:
// Wine's own never negotiates TLS 1.3, so what a Windows 11 Schannel does
// after a 1.3 handshake is played here. Records are framed like TLS (type,
// 3 3, two length bytes, payload) and "encryption" leaves them as they are:
// header 5 bytes, trailer none. One instance at a time.
#pragma once

#include <string>
#include <vector>

#include "ports/tls_session.h"

namespace tolvanix::win32 {

// Record types as TLS numbers them.
constexpr unsigned char kHandshakeRecord = 22;
constexpr unsigned char kApplicationRecord = 23;

// Messages after the handshake, as their first byte tells them apart
// inside an application record: [type][one length byte][body]. A message
// may span several records. Test data never starts with these bytes.
constexpr unsigned char kHelloRequest = 0;  // TLS 1.2: "start a new handshake"
constexpr unsigned char kNewSessionTicket = 4;
constexpr unsigned char kKeyUpdate = 24;

std::string Record(unsigned char type, const std::string& payload);
std::string Message(unsigned char type, const std::string& body);
std::string Data(const std::string& text);               // one application record
std::string Ticket(const std::string& body = "ticket");  // one record

class ScriptedSchannel {
public:
    ScriptedSchannel();
    ~ScriptedSchannel();
    ScriptedSchannel(const ScriptedSchannel&) = delete;
    ScriptedSchannel& operator=(const ScriptedSchannel&) = delete;

    const SecurityFunctionTableW* Table() const { return &table_; }

    // What the client's first round gives, and the server's whole handshake.
    static std::string ClientHello() { return Record(kHandshakeRecord, "client hello"); }
    static std::string ServerHandshake() { return Record(kHandshakeRecord, "server done"); }
    // Schannel's answer to a key update that asks for one.
    static std::string KeyUpdateAnswer() {
        return Record(kApplicationRecord, Message(kKeyUpdate, std::string(1, '\0')));
    }

    // The script. Where SCH_CREDENTIALS (version 5) is refused, as on
    // systems before it: never, when acquiring, or at the first round.
    enum class NewCredentials { Taken, RefusedWhenAcquired, RefusedAtHello };
    NewCredentials newCredentials = NewCredentials::Taken;
    // An older Schannel: SEC_I_RENEGOTIATE keeps the message inside and
    // gives no SECBUFFER_EXTRA; the first round after it takes no input.
    bool keepsMessageInside = false;
    // A Schannel that takes a message spanning records a record at a time:
    // SEC_I_CONTINUE_NEEDED with nothing to send until the last one.
    bool takesRecordsOneByOne = false;

    // What was seen.
    std::vector<unsigned long> credentialVersions;  // each acquiring, in order
    DWORD credentialFlags = 0;                      // of the last one acquired
    DWORD enabledProtocols = 0;                     // SCHANNEL_CRED's
    DWORD tlsParameterCount = 0;                    // SCH_CREDENTIALS'
    DWORD disabledProtocols = 0;
    int openCredentials = 0;
    int openContexts = 0;

private:
    enum class Phase { None, Handshake, Established, Renegotiating };
    friend struct ScriptedCalls;

    SECURITY_STATUS Acquire(void* settings, PCredHandle credentials);
    SECURITY_STATUS Initialize(PCredHandle credentials, PCtxtHandle context, PSecBufferDesc input,
                               PCtxtHandle newContext, PSecBufferDesc output);
    SECURITY_STATUS PostHandshakeRound(SecBuffer* token, SecBuffer* extra, SecBuffer* output);
    SECURITY_STATUS Decrypt(PSecBufferDesc message);

    SecurityFunctionTableW table_{};
    Phase phase_ = Phase::None;
    // A message reported by SEC_I_RENEGOTIATE that has not been handed to
    // InitializeSecurityContextW yet: until it is, nothing decrypts.
    bool messageOwed_ = false;
    std::string messageKeptInside_;
    std::string messageSoFar_;  // takesRecordsOneByOne: the records taken
};

}  // namespace tolvanix::win32
