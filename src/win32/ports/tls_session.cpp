#include "ports/tls_session.h"

#include <algorithm>
#include <cstring>

namespace tolvanix::win32 {
namespace {

constexpr ULONG kContextRequirements = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT |
                                       ISC_REQ_CONFIDENTIALITY | ISC_REQ_ALLOCATE_MEMORY |
                                       ISC_REQ_STREAM | ISC_REQ_MANUAL_CRED_VALIDATION;

// The content type of a TLS 1.2 alert record. (TLS 1.3 hides the type
// inside: there, Schannel's own answer is all there is to go by.)
constexpr unsigned char kAlertRecord = 21;

SecBuffer Buffer(unsigned long type, void* data = nullptr, std::size_t size = 0) {
    SecBuffer buffer{};
    buffer.BufferType = type;
    buffer.pvBuffer = data;
    buffer.cbBuffer = static_cast<unsigned long>(size);
    return buffer;
}

}  // namespace

TlsSession::~TlsSession() { Release(); }

bool TlsSession::Acquire(Credentials kind) {
    // The certificate is checked by the caller, never by Schannel's
    // defaults; no client certificate is picked from the user's store.
    constexpr DWORD kFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
    // SCH_CREDENTIALS names what is refused, so a version newer than 1.3
    // would be offered too.
    TLS_PARAMETERS parameters{};
    parameters.grbitDisabledProtocols =
        SP_PROT_SSL2_CLIENT | SP_PROT_SSL3_CLIENT | SP_PROT_TLS1_0_CLIENT | SP_PROT_TLS1_1_CLIENT;
    SCH_CREDENTIALS current{};
    current.dwVersion = SCH_CREDENTIALS_VERSION;
    current.dwFlags = kFlags;
    current.cTlsParameters = 1;
    current.pTlsParameters = &parameters;
    SCHANNEL_CRED older{};
    older.dwVersion = SCHANNEL_CRED_VERSION;
    older.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT;
    older.dwFlags = kFlags;

    TimeStamp expiry;
    wchar_t package[] = UNISP_NAME_W;
    void* settings = kind == Credentials::Tls13 ? static_cast<void*>(&current) : &older;
    lastStatus_ = schannel_->AcquireCredentialsHandleW(nullptr, package, SECPKG_CRED_OUTBOUND,
                                                       nullptr, settings, nullptr, nullptr,
                                                       &credentials_, &expiry);
    haveCredentials_ = lastStatus_ == SEC_E_OK;
    return haveCredentials_;
}

bool TlsSession::Start(const std::wstring& sniName, std::string& toSend) {
    if (haveCredentials_) return false;
    if (!schannel_) schannel_ = InitSecurityInterfaceW();
    if (!schannel_) return false;
    sniName_ = sniName;
    // TLS 1.2 and 1.3 through SCH_CREDENTIALS (Windows 10 1809 and later;
    // SCHANNEL_CRED never negotiates 1.3). A Schannel that refuses them,
    // when acquiring or when writing the hello (older Windows, Wine), is
    // asked for 1.2 alone the old way. Nothing has gone out before the hello.
    const std::size_t unsent = toSend.size();
    for (const Credentials kind : {Credentials::Tls13, Credentials::Tls12Only}) {
        if (!Acquire(kind)) continue;
        const SECURITY_STATUS status = Step(toSend);
        if (status == SEC_I_CONTINUE_NEEDED) return true;
        lastStatus_ = status;
        toSend.resize(unsent);
        Release();
    }
    return false;
}

void TlsSession::Release() {
    if (haveContext_) schannel_->DeleteSecurityContext(&context_);
    if (haveCredentials_) schannel_->FreeCredentialsHandle(&credentials_);
    haveContext_ = false;
    haveCredentials_ = false;
}

SECURITY_STATUS TlsSession::Step(std::string& toSend) {
    const bool first = !haveContext_;
    SecBuffer in[2] = {Buffer(SECBUFFER_TOKEN, incoming_.data(), incoming_.size()),
                       Buffer(SECBUFFER_EMPTY)};
    SecBufferDesc inDescription{SECBUFFER_VERSION, 2, in};
    SecBuffer out[1] = {Buffer(SECBUFFER_TOKEN)};
    SecBufferDesc outDescription{SECBUFFER_VERSION, 1, out};
    ULONG requirements = kContextRequirements;
    if (withoutClientCertificate_) requirements |= ISC_REQ_USE_SUPPLIED_CREDS;
    ULONG granted = 0;
    const SECURITY_STATUS status = schannel_->InitializeSecurityContextW(
        &credentials_, first ? nullptr : &context_,
        sniName_.empty() ? nullptr : sniName_.data(), requirements, 0, 0,
        first ? nullptr : &inDescription, 0, &context_, &outDescription, &granted, nullptr);
    if (first && !FAILED(status)) haveContext_ = true;

    if (out[0].pvBuffer) {
        // Sent when the round succeeded: the next message of the handshake
        // (with TLS 1.3 the last one comes with SEC_E_OK).
        if (!FAILED(status) && out[0].cbBuffer > 0)
            toSend.append(static_cast<const char*>(out[0].pvBuffer), out[0].cbBuffer);
        schannel_->FreeContextBuffer(out[0].pvBuffer);
    }
    if (first || status == SEC_E_INCOMPLETE_MESSAGE || status == SEC_I_INCOMPLETE_CREDENTIALS)
        return status;  // nothing of the input was used
    if (in[1].BufferType == SECBUFFER_EXTRA && in[1].cbBuffer <= incoming_.size())
        incoming_.erase(0, incoming_.size() - in[1].cbBuffer);  // the rest is the next message's
    else
        incoming_.clear();
    return status;
}

TlsSession::Handshake TlsSession::Continue(std::string& toSend) {
    if (!haveContext_) return Handshake::Failed;
    while (!incoming_.empty()) {
        if (!AtRecord()) {
            lastStatus_ = SEC_E_ILLEGAL_MESSAGE;
            return Handshake::Failed;
        }
        const std::size_t before = incoming_.size();
        const SECURITY_STATUS status = Step(toSend);
        switch (status) {
            case SEC_E_OK:
                lastStatus_ = schannel_->QueryContextAttributesW(
                    &context_, SECPKG_ATTR_STREAM_SIZES, &sizes_);
                if (lastStatus_ != SEC_E_OK || sizes_.cbMaximumMessage == 0) return Handshake::Failed;
                return Handshake::Done;
            case SEC_I_CONTINUE_NEEDED:
                if (incoming_.size() == before) return Handshake::Continues;  // wants more bytes
                continue;
            case SEC_E_INCOMPLETE_MESSAGE:
                return Handshake::Continues;
            case SEC_I_INCOMPLETE_CREDENTIALS:
                // The server asks for a client certificate: go on without
                // one, as a browser without one does; the server decides.
                if (!withoutClientCertificate_) {
                    withoutClientCertificate_ = true;
                    continue;
                }
                [[fallthrough]];
            default:
                lastStatus_ = status;
                return Handshake::Failed;
        }
    }
    return Handshake::Continues;
}

bool TlsSession::AtRecord() const {
    // A record's content type (change_cipher_spec 20 to heartbeat 24),
    // then major version 3.
    const auto type = static_cast<unsigned char>(incoming_[0]);
    return type >= 20 && type <= 24 && (incoming_.size() < 2 || incoming_[1] == 3);
}

PCCERT_CONTEXT TlsSession::ServerCertificate() const {
    if (!haveContext_) return nullptr;
    PCCERT_CONTEXT certificate = nullptr;
    auto* context = const_cast<CtxtHandle*>(&context_);
    if (schannel_->QueryContextAttributesW(context, SECPKG_ATTR_REMOTE_CERT_CONTEXT,
                                           &certificate) != SEC_E_OK)
        return nullptr;
    return certificate;
}

bool TlsSession::Encrypt(std::string_view plain, std::string& toSend) {
    if (!haveContext_ || sizes_.cbMaximumMessage == 0) return false;
    std::string record;
    while (!plain.empty()) {
        const std::size_t length = std::min<std::size_t>(plain.size(), sizes_.cbMaximumMessage);
        record.assign(sizes_.cbHeader + length + sizes_.cbTrailer, '\0');
        char* header = record.data();
        char* data = header + sizes_.cbHeader;
        std::memcpy(data, plain.data(), length);
        SecBuffer buffers[4] = {Buffer(SECBUFFER_STREAM_HEADER, header, sizes_.cbHeader),
                                Buffer(SECBUFFER_DATA, data, length),
                                Buffer(SECBUFFER_STREAM_TRAILER, data + length, sizes_.cbTrailer),
                                Buffer(SECBUFFER_EMPTY)};
        SecBufferDesc description{SECBUFFER_VERSION, 4, buffers};
        const SECURITY_STATUS status = schannel_->EncryptMessage(&context_, 0, &description, 0);
        if (status != SEC_E_OK) {
            lastStatus_ = status;
            return false;
        }
        // The trailer may come out shorter than its room.
        toSend.append(record.data(), buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer);
        plain.remove_prefix(length);
    }
    return true;
}

TlsSession::Reading TlsSession::Decrypt(std::string& plain, std::string& toSend) {
    if (!haveContext_) return Reading::Failed;
    // Where the last post-handshake message was found in this call: found
    // again at the same place, nothing was used and it would never end.
    std::size_t lastMessageAt = std::string::npos;
    while (!incoming_.empty() || messageForSchannel_) {
        if (messageForSchannel_) {
            switch (TakePostHandshakeMessage(toSend)) {
                case PostHandshake::Taken:
                case PostHandshake::Continues:
                    continue;
                case PostHandshake::WantsMore:
                    return Reading::Open;
                case PostHandshake::Refused:
                    return Reading::Failed;
            }
        }
        if (!AtRecord()) {
            lastStatus_ = SEC_E_ILLEGAL_MESSAGE;
            return Reading::Failed;
        }
        const bool alert = static_cast<unsigned char>(incoming_[0]) == kAlertRecord;
        SecBuffer buffers[4] = {Buffer(SECBUFFER_DATA, incoming_.data(), incoming_.size()),
                                Buffer(SECBUFFER_EMPTY), Buffer(SECBUFFER_EMPTY),
                                Buffer(SECBUFFER_EMPTY)};
        SecBufferDesc description{SECBUFFER_VERSION, 4, buffers};
        const SECURITY_STATUS status =
            schannel_->DecryptMessage(&context_, &description, 0, nullptr);
        if (status == SEC_E_INCOMPLETE_MESSAGE) return Reading::Open;
        if (status == SEC_I_CONTEXT_EXPIRED) return Reading::PeerClosed;  // close_notify
        if (status != SEC_E_OK && status != SEC_I_RENEGOTIATE) {
            lastStatus_ = status;
            return Reading::Failed;
        }
        // Decrypted in place: the plaintext, then what follows the record.
        bool haveExtra = false;
        std::size_t extra = 0;
        for (const SecBuffer& buffer : buffers) {
            if (buffer.BufferType == SECBUFFER_DATA && buffer.pvBuffer && buffer.cbBuffer > 0)
                plain.append(static_cast<const char*>(buffer.pvBuffer), buffer.cbBuffer);
            else if (buffer.BufferType == SECBUFFER_EXTRA) {
                haveExtra = true;
                extra = buffer.cbBuffer;
            }
        }
        if (status == SEC_I_RENEGOTIATE) {
            // A message after the handshake (with TLS 1.3 a session ticket
            // or a key update): the extra bytes begin with it, and Schannel
            // takes them as a handshake token. No extra buffer: Schannel
            // kept the message and takes an empty token.
            incoming_.erase(0, haveExtra ? incoming_.size() - std::min(extra, incoming_.size())
                                         : incoming_.size());
            if (incoming_.size() == lastMessageAt) {
                lastStatus_ = SEC_E_INTERNAL_ERROR;
                return Reading::Failed;
            }
            lastMessageAt = incoming_.size();
            messageForSchannel_ = true;
            continue;
        }
        if (extra >= incoming_.size()) {
            lastStatus_ = SEC_E_INTERNAL_ERROR;  // no record used: it would never end
            return Reading::Failed;
        }
        incoming_.erase(0, incoming_.size() - extra);
        // After the handshake an alert is close_notify or a fatal one: the
        // end either way. (Wine's Schannel decrypts close_notify as an empty
        // record instead of saying SEC_I_CONTEXT_EXPIRED.)
        if (alert) return Reading::PeerClosed;
    }
    return Reading::Open;
}

TlsSession::PostHandshake TlsSession::TakePostHandshakeMessage(std::string& toSend) {
    const std::size_t before = incoming_.size();
    std::string answer;
    const SECURITY_STATUS status = Step(answer);
    switch (status) {
        case SEC_E_OK:
            // A key update's answer, if any; the bytes after the message
            // (Step kept them) are records to decrypt again.
            messageForSchannel_ = false;
            toSend += answer;
            return PostHandshake::Taken;
        case SEC_E_INCOMPLETE_MESSAGE:
            return PostHandshake::WantsMore;  // the rest goes to Schannel too
        case SEC_I_CONTINUE_NEEDED:
            // With nothing to send, Schannel took part of a message that
            // spans records and waits for the rest: more of it goes there
            // too. A hello to send is a renegotiation (below).
            if (answer.empty()) {
                return incoming_.empty() || incoming_.size() == before ? PostHandshake::WantsMore
                                                                       : PostHandshake::Continues;
            }
            [[fallthrough]];
        default:
            // SEC_I_CONTINUE_NEEDED is a TLS 1.2 renegotiation: a whole new
            // handshake, with a certificate to check again. The program
            // asks one question per connection and never needs one, so the
            // connection ends as failed and Schannel's hello is not sent.
            lastStatus_ = status == SEC_I_CONTINUE_NEEDED ? SEC_I_RENEGOTIATE : status;
            return PostHandshake::Refused;
    }
}

}  // namespace tolvanix::win32
