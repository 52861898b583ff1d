/*
 * Plays a scripted Schannel behind a SecurityFunctionTableW, so TlsSession's tests can drive what
 * happens after a handshake without a real provider. The constructor fills the table with static
 * ScriptedCalls entries, which forward to the single live instance held in `current`. Constructing
 * an instance sets `current` and destroying it clears it, so only one instance may exist at a
 * time. Acquire records what credentials were offered. Initialize runs a one-record handshake and,
 * once established, takes post-handshake messages, while Decrypt passes application data through
 * and flags such a message with SEC_I_RENEGOTIATE. messageOwed_ ties the two together: after
 * Decrypt reports a message, it refuses to decrypt until an InitializeSecurityContextW round
 * consumes that message.
 */
#include "scripted_schannel.h"

#include <cstring>
#include <utility>

namespace tolvanix::win32 {
namespace {

// Size of a TLS-style record header: a type byte, two version bytes and two big-endian length
// bytes. It is also reported as the stream header size, and there is no trailer.
constexpr std::size_t kHeader = 5;

// The instance the table's static entries forward to. The constructor sets it and the destructor
// clears it.
ScriptedSchannel* current = nullptr;

// The length of the whole record at `bytes`, or 0 while it is incomplete.
std::size_t WholeRecord(const unsigned char* bytes, std::size_t size) {
    // Example: a header of 23 3 3 0 10 gives 5 + 10 = 15. If only 12 bytes are available the
    // result is 0, which callers turn into SEC_E_INCOMPLETE_MESSAGE.
    if (size < kHeader) return 0;
    const std::size_t length = kHeader + (std::size_t(bytes[3]) << 8 | bytes[4]);
    return length <= size ? length : 0;
}

// Post-handshake messages are told apart from application data only by the first payload byte,
// which relies on test data never starting with these values.
bool IsPostHandshakeMessage(unsigned char first) {
    return first == kHelloRequest || first == kNewSessionTicket || first == kKeyUpdate;
}

// Returns the first buffer of the requested type, or null when the description is null or holds no
// such buffer.
SecBuffer* Find(PSecBufferDesc description, unsigned long type) {
    for (unsigned long i = 0; description && i < description->cBuffers; ++i)
        if (description->pBuffers[i].BufferType == type) return &description->pBuffers[i];
    return nullptr;
}

void SetBuffer(SecBuffer* buffer, unsigned long type, void* data, std::size_t size) {
    // A null buffer is ignored, so callers can pass a missing output or extra slot without
    // checking it first.
    if (!buffer) return;
    buffer->BufferType = type;
    buffer->pvBuffer = data;
    buffer->cbBuffer = static_cast<unsigned long>(size);
}

// Output tokens are Schannel's memory (ISC_REQ_ALLOCATE_MEMORY).
void GiveToken(SecBuffer* output, const std::string& bytes) {
    // Allocated with new[] so that FreeBuffer's delete[] releases it when the session returns it
    // through FreeContextBuffer.
    char* copy = new char[bytes.size()];
    std::memcpy(copy, bytes.data(), bytes.size());
    SetBuffer(output, SECBUFFER_TOKEN, copy, bytes.size());
}

}  // namespace

std::string Record(unsigned char type, const std::string& payload) {
    // The payload length goes in two bytes, high byte first. Example: a 12-byte payload gives the
    // header type 3 3 0 12.
    std::string record{char(type), 3, 3, char(payload.size() >> 8), char(payload.size() & 0xff)};
    return record + payload;
}

std::string Message(unsigned char type, const std::string& body) {
    // The length byte counts only the body, so a whole message is 2 + body bytes, which is the
    // rule PostHandshakeRound uses to know it holds all of a message.
    return std::string{char(type), char(body.size())} + body;
}

std::string Data(const std::string& text) {
    return Record(kApplicationRecord, text);
}

std::string Ticket(const std::string& body) {
    // The ticket message always sits whole inside a single application record.
    return Record(kApplicationRecord, Message(kNewSessionTicket, body));
}

// The table's entries: plain functions that hand over to the current one.
struct ScriptedCalls {
    static SECURITY_STATUS WINAPI Acquire(SEC_WCHAR*, SEC_WCHAR*, unsigned long, void*,
                                          void* settings, SEC_GET_KEY_FN, void*,
                                          PCredHandle credentials, PTimeStamp) {
        return current->Acquire(settings, credentials);
    }
    static SECURITY_STATUS WINAPI FreeCredentials(PCredHandle) {
        // Undoes the count that Acquire adds, so openCredentials shows how many credentials
        // handles remain unfreed.
        --current->openCredentials;
        return SEC_E_OK;
    }
    static SECURITY_STATUS WINAPI Initialize(PCredHandle credentials, PCtxtHandle context,
                                             SEC_WCHAR*, unsigned long, unsigned long,
                                             unsigned long, PSecBufferDesc input, unsigned long,
                                             PCtxtHandle newContext, PSecBufferDesc output,
                                             unsigned long*, PTimeStamp) {
        return current->Initialize(credentials, context, input, newContext, output);
    }
    static SECURITY_STATUS WINAPI DeleteContext(PCtxtHandle) {
        --current->openContexts;
        return SEC_E_OK;
    }
    static SECURITY_STATUS WINAPI QueryAttributes(PCtxtHandle, unsigned long attribute,
                                                  void* into) {
        // Only stream sizes are answered: a header of kHeader, trailer 0, maximum message 16384, 4
        // buffers and block size 1, which matches the pass-through framing of Encrypt and Decrypt.
        if (attribute != SECPKG_ATTR_STREAM_SIZES) return SEC_E_UNSUPPORTED_FUNCTION;
        *static_cast<SecPkgContext_StreamSizes*>(into) = {kHeader, 0, 16384, 4, 1};
        return SEC_E_OK;
    }
    static SECURITY_STATUS WINAPI FreeBuffer(void* buffer) {
        delete[] static_cast<char*>(buffer);
        return SEC_E_OK;
    }
    static SECURITY_STATUS WINAPI Encrypt(PCtxtHandle, unsigned long, PSecBufferDesc message,
                                          unsigned long) {
        SecBuffer* header = Find(message, SECBUFFER_STREAM_HEADER);
        SecBuffer* data = Find(message, SECBUFFER_DATA);
        // The caller must reserve exactly kHeader header bytes. The data is left in place
        // unencrypted, and only the header is written.
        if (!header || !data || header->cbBuffer != kHeader) return SEC_E_INVALID_TOKEN;
        // A record of spaces of the same length yields the correct header bytes, and only those
        // first kHeader bytes are copied.
        const std::string framed = Record(kApplicationRecord, std::string(data->cbBuffer, ' '));
        std::memcpy(header->pvBuffer, framed.data(), kHeader);
        if (SecBuffer* trailer = Find(message, SECBUFFER_STREAM_TRAILER)) trailer->cbBuffer = 0;
        return SEC_E_OK;
    }
    static SECURITY_STATUS WINAPI Decrypt(PCtxtHandle, PSecBufferDesc message, unsigned long,
                                          unsigned long*) {
        return current->Decrypt(message);
    }
};

ScriptedSchannel::ScriptedSchannel() {
    // Registers this instance as the target of the static entries.
    current = this;
    table_.dwVersion = SECURITY_SUPPORT_PROVIDER_INTERFACE_VERSION;
    table_.AcquireCredentialsHandleW = &ScriptedCalls::Acquire;
    table_.FreeCredentialsHandle = &ScriptedCalls::FreeCredentials;
    table_.InitializeSecurityContextW = &ScriptedCalls::Initialize;
    table_.DeleteSecurityContext = &ScriptedCalls::DeleteContext;
    table_.QueryContextAttributesW = &ScriptedCalls::QueryAttributes;
    table_.FreeContextBuffer = &ScriptedCalls::FreeBuffer;
    table_.EncryptMessage = &ScriptedCalls::Encrypt;
    table_.DecryptMessage = &ScriptedCalls::Decrypt;
}

ScriptedSchannel::~ScriptedSchannel() {
    current = nullptr;
}

SECURITY_STATUS ScriptedSchannel::Acquire(void* settings, PCredHandle credentials) {
    // Both credentials structs begin with their version DWORD, so it can be read before knowing
    // which struct was passed.
    const DWORD version = *static_cast<const DWORD*>(settings);
    credentialVersions.push_back(version);
    if (version == SCH_CREDENTIALS_VERSION) {
        if (newCredentials == NewCredentials::RefusedWhenAcquired) return SEC_E_UNKNOWN_CREDENTIALS;
        const auto* given = static_cast<const SCH_CREDENTIALS*>(settings);
        credentialFlags = given->dwFlags;
        tlsParameterCount = given->cTlsParameters;
        // With no TLS parameters, the disabled protocols are recorded as 0.
        disabledProtocols =
            given->cTlsParameters ? given->pTlsParameters[0].grbitDisabledProtocols : 0;
    } else if (version == SCHANNEL_CRED_VERSION) {
        const auto* given = static_cast<const SCHANNEL_CRED*>(settings);
        credentialFlags = given->dwFlags;
        enabledProtocols = given->grbitEnabledProtocols;
    } else {
        return SEC_E_UNKNOWN_CREDENTIALS;
    }
    // The version is kept in the handle so that Initialize can tell at the first round which kind
    // of credentials started the context.
    credentials->dwLower = version;
    credentials->dwUpper = 0;
    ++openCredentials;
    return SEC_E_OK;
}

SECURITY_STATUS ScriptedSchannel::Initialize(PCredHandle credentials, PCtxtHandle context,
                                             PSecBufferDesc input, PCtxtHandle newContext,
                                             PSecBufferDesc output) {
    SecBuffer* outToken = Find(output, SECBUFFER_TOKEN);
    if (!context) {
        // Under RefusedAtHello, version-5 credentials are accepted when acquired but fail here, at
        // the first round.
        if (credentials->dwLower == SCH_CREDENTIALS_VERSION &&
            newCredentials == NewCredentials::RefusedAtHello)
            return SEC_E_ALGORITHM_MISMATCH;
        phase_ = Phase::Handshake;
        newContext->dwLower = newContext->dwUpper = 1;
        ++openContexts;
        GiveToken(outToken, ClientHello());
        return SEC_I_CONTINUE_NEEDED;
    }
    // Later rounds expect buffer [0] to hold the received token and buffer [1] to be a slot this
    // code may turn into SECBUFFER_EXTRA.
    if (!input || input->cBuffers < 2) return SEC_E_INVALID_TOKEN;
    SecBuffer* token = &input->pBuffers[0];
    SecBuffer* extra = &input->pBuffers[1];
    if (token->BufferType != SECBUFFER_TOKEN) return SEC_E_INVALID_TOKEN;
    if (phase_ == Phase::Established) return PostHandshakeRound(token, extra, outToken);
    // Any phase other than Handshake, namely None or Renegotiating, is refused here.
    if (phase_ != Phase::Handshake) return SEC_E_INVALID_HANDLE;

    const auto* bytes = static_cast<const unsigned char*>(token->pvBuffer);
    const std::size_t length = WholeRecord(bytes, token->cbBuffer);
    if (length == 0) return SEC_E_INCOMPLETE_MESSAGE;
    // One whole handshake record from the server completes the handshake, and its payload is not
    // checked.
    if (bytes[0] != kHandshakeRecord) return SEC_E_ILLEGAL_MESSAGE;
    phase_ = Phase::Established;
    // Bytes past the record are reported as extra so the caller keeps them. Example: 30 bytes
    // holding a 15-byte record report 15 extra.
    if (token->cbBuffer > length)
        SetBuffer(extra, SECBUFFER_EXTRA, nullptr, token->cbBuffer - length);
    return SEC_E_OK;
}

SECURITY_STATUS ScriptedSchannel::PostHandshakeRound(SecBuffer* token, SecBuffer* extra,
                                                     SecBuffer* output) {
    // Only a message DecryptMessage reported is taken here.
    if (!messageOwed_) return SEC_E_INVALID_TOKEN;
    // What earlier rounds took (takesRecordsOneByOne), kept unless this
    // one completes the message or takes a record more.
    const std::string takenBefore = std::exchange(messageSoFar_, {});
    std::string message = takenBefore;
    std::size_t used = 0;
    if (keepsMessageInside) {
        // In this mode the message comes from Decrypt's stored copy, and the round must carry an
        // empty token.
        if (token->cbBuffer != 0) return SEC_E_INVALID_TOKEN;
        message = messageKeptInside_;
    } else {
        // The message's records, as many as it spans.
        const auto* bytes = static_cast<const unsigned char*>(token->pvBuffer);
        // Loops until the message holds its 2-byte head plus the body length read from its second
        // byte. Example: a ticket with body "ticket" needs 8 bytes.
        while (message.size() < 2 ||
               message.size() < 2 + std::size_t(static_cast<unsigned char>(message[1]))) {
            const std::size_t length = WholeRecord(bytes + used, token->cbBuffer - used);
            if (length == 0) {
                // Nothing of this round is taken.
                messageSoFar_ = takenBefore;
                return SEC_E_INCOMPLETE_MESSAGE;
            }
            // Only each record's payload is appended, and its header is dropped.
            message.append(reinterpret_cast<const char*>(bytes + used + kHeader), length - kHeader);
            used += length;
            const bool whole =
                message.size() >= 2 &&
                message.size() >= 2 + std::size_t(static_cast<unsigned char>(message[1]));
            if (takesRecordsOneByOne && !whole) {
                // This record is taken; the rest of the message next round.
                messageSoFar_ = message;
                // Bytes after the record just taken are reported as extra for the next round.
                if (token->cbBuffer > used)
                    SetBuffer(extra, SECBUFFER_EXTRA, nullptr, token->cbBuffer - used);
                return SEC_I_CONTINUE_NEEDED;
            }
        }
    }
    if (token->cbBuffer > used) SetBuffer(extra, SECBUFFER_EXTRA, nullptr, token->cbBuffer - used);
    // Clearing this lets Decrypt work again.
    messageOwed_ = false;
    switch (static_cast<unsigned char>(message[0])) {
        case kNewSessionTicket:
            return SEC_E_OK;
        case kKeyUpdate:
            // A key update is answered with a token that the caller must send.
            GiveToken(output, KeyUpdateAnswer());
            return SEC_E_OK;
        default:  // a hello request: a whole new handshake begins
            phase_ = Phase::Renegotiating;
            GiveToken(output, ClientHello());
            return SEC_I_CONTINUE_NEEDED;
    }
}

SECURITY_STATUS ScriptedSchannel::Decrypt(PSecBufferDesc message) {
    // Decrypting is allowed only once the phase is Established.
    if (phase_ != Phase::Established) return SEC_E_INVALID_HANDLE;
    if (messageOwed_) return SEC_E_DECRYPT_FAILURE;
    // The caller passes four buffers with the received bytes in [0]. They are rewritten in place
    // as header, data, trailer and extra.
    if (!message || message->cBuffers < 4 || message->pBuffers[0].BufferType != SECBUFFER_DATA)
        return SEC_E_INVALID_TOKEN;
    SecBuffer* buffers = message->pBuffers;
    auto* bytes = static_cast<unsigned char*>(buffers[0].pvBuffer);
    const std::size_t size = buffers[0].cbBuffer;
    const std::size_t length = WholeRecord(bytes, size);
    if (length == 0) return SEC_E_INCOMPLETE_MESSAGE;
    if (bytes[0] != kApplicationRecord) return SEC_E_ILLEGAL_MESSAGE;

    // The `length > kHeader` test makes an empty record count as data, with nothing to inspect.
    const bool postHandshake = length > kHeader && IsPostHandshakeMessage(bytes[kHeader]);
    SetBuffer(&buffers[0], SECBUFFER_STREAM_HEADER, bytes, kHeader);
    // A post-handshake message yields an empty data buffer.
    SetBuffer(&buffers[1], SECBUFFER_DATA, bytes + kHeader, postHandshake ? 0 : length - kHeader);
    SetBuffer(&buffers[2], SECBUFFER_STREAM_TRAILER, bytes + length, 0);
    if (!postHandshake) {
        // Bytes after the record are returned as extra, to be passed to the next call.
        if (size > length) SetBuffer(&buffers[3], SECBUFFER_EXTRA, bytes + length, size - length);
        return SEC_E_OK;
    }
    messageOwed_ = true;
    if (keepsMessageInside) {
        // Scripts put such a message last in what arrived.
        if (size != length) return SEC_E_INTERNAL_ERROR;
        messageKeptInside_.assign(reinterpret_cast<const char*>(bytes + kHeader), length - kHeader);
        return SEC_I_RENEGOTIATE;
    }
    // The message's record and all after it are for the next round.
    SetBuffer(&buffers[3], SECBUFFER_EXTRA, bytes, size);
    return SEC_I_RENEGOTIATE;
}

}  // namespace tolvanix::win32
