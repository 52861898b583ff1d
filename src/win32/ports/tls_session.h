// A TLS client session on Schannel (SSPI): the handshake, then records in
// and out. It never touches a socket: the caller hands it the bytes that
// arrived and sends the bytes it gives back, so it works the same on a
// non-blocking socket driven by window messages.
#pragma once

#include <windows.h>
#ifndef SECURITY_WIN32
#define SECURITY_WIN32  // user-mode SSPI
#endif
// SCH_CREDENTIALS, the only settings Schannel negotiates TLS 1.3 with, is
// declared only with this; its TLS_PARAMETERS name UNICODE_STRING.
#ifndef SCHANNEL_USE_BLACKLISTS
#define SCHANNEL_USE_BLACKLISTS
#endif
#include <subauth.h>
#include <schannel.h>
#include <security.h>
#include <sspi.h>
#include <wincrypt.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace tolvanix::win32 {

class TlsSession {
public:
    enum class Handshake { Continues, Done, Failed };
    enum class Reading { Open, PeerClosed, Failed };

    // `schannel`: the SSPI calls to use; none means the system's, looked up
    // when the handshake starts (secur32 loads only then). Tests pass a
    // scripted stand-in.
    explicit TlsSession(const SecurityFunctionTableW* schannel = nullptr) : schannel_(schannel) {}
    ~TlsSession();
    TlsSession(const TlsSession&) = delete;
    TlsSession& operator=(const TlsSession&) = delete;

    // Begins a client handshake (TLS 1.2 or newer) and appends its first
    // message to `toSend`. `sniName` empty: no server name is sent (an IP
    // literal). Schannel checks no certificate here: the caller does, once
    // the handshake is done. False when Schannel refuses to start.
    bool Start(const std::wstring& sniName, std::string& toSend);

    // Keeps bytes that arrived from the peer, until they make whole records.
    void Take(const char* bytes, std::size_t count) { incoming_.append(bytes, count); }
    std::size_t Buffered() const { return incoming_.size(); }

    // Carries the handshake on over what arrived; appends what must go to
    // the peer to `toSend`. Bytes after the handshake stay buffered for
    // Decrypt(), never for another handshake round.
    Handshake Continue(std::string& toSend);

    // After the handshake: the server's certificate, with the certificates
    // it sent along in its store; null when Schannel gives none. The
    // caller frees it with CertFreeCertificateContext.
    PCCERT_CONTEXT ServerCertificate() const;

    // Appends `plain` as records to `toSend`. False when Schannel fails.
    bool Encrypt(std::string_view plain, std::string& toSend);

    // Decrypts every whole record buffered and appends the plaintext to
    // `plain`; an incomplete record waits for more bytes. Messages after
    // the handshake (session tickets, key updates) go to Schannel on the
    // way, and its answers to `toSend`; a request for a new handshake
    // (TLS 1.2 renegotiation) is Failed.
    Reading Decrypt(std::string& plain, std::string& toSend);

    // The last Schannel status that went wrong, for diagnostics.
    SECURITY_STATUS LastStatus() const { return lastStatus_; }

private:
    // One InitializeSecurityContext round over the buffered bytes.
    SECURITY_STATUS Step(std::string& toSend);
    // SCH_CREDENTIALS for TLS 1.2 and 1.3, or SCHANNEL_CRED for 1.2 alone.
    enum class Credentials { Tls13, Tls12Only };
    bool Acquire(Credentials kind);
    void Release();
    // Hands the message DecryptMessage reported with SEC_I_RENEGOTIATE
    // (the buffered bytes begin with it) to InitializeSecurityContext.
    // Continues: Schannel took some of it and wants the rest, which is
    // buffered already.
    enum class PostHandshake { Taken, Continues, WantsMore, Refused };
    PostHandshake TakePostHandshakeMessage(std::string& toSend);
    // Whether the buffered bytes (never empty here) can begin a record. A
    // server that answers in plain text fails at once: Schannel (Wine's, at
    // least) would wait for as many bytes as the text's first ones say.
    bool AtRecord() const;

    const SecurityFunctionTableW* schannel_;
    CredHandle credentials_{};
    bool haveCredentials_ = false;
    CtxtHandle context_{};
    bool haveContext_ = false;
    std::wstring sniName_;
    bool withoutClientCertificate_ = false;  // the server asked for one once
    SecPkgContext_StreamSizes sizes_{};
    std::string incoming_;
    // Schannel reported a message after the handshake and has not taken it
    // yet: the buffered bytes go to InitializeSecurityContext, not to
    // DecryptMessage, until it has.
    bool messageForSchannel_ = false;
    SECURITY_STATUS lastStatus_ = SEC_E_OK;
};

}  // namespace tolvanix::win32
