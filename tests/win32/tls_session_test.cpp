// TlsSession against a scripted Schannel (scripted_schannel.h): the TLS 1.3
// paths Wine cannot show, above all the messages a server sends after the
// handshake (session tickets, key updates), which Schannel reports with
// SEC_I_RENEGOTIATE. The real Schannel under Wine is the socket test's.
#include "ports/tls_session.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "scripted_schannel.h"

namespace tolvanix::win32 {

// For gtest's messages (found by argument lookup, so not in the unnamed
// namespace).
void PrintTo(TlsSession::Reading reading, std::ostream* out) {
    // Indexed by the enum's value, so the names must stay in the order of Reading's values: Open
    // as 0, PeerClosed as 1, Failed as 2.
    const char* names[] = {"Open", "PeerClosed", "Failed"};
    *out << names[static_cast<int>(reading)];
}

namespace {

// What Drive saw: whether the handshake finished, the last reading, and the plain text and bytes
// to send gathered over all reads.
struct Outcome {
    bool handshakeDone = false;
    TlsSession::Reading reading = TlsSession::Reading::Open;
    std::string plain;
    std::string sent;  // what went to the server after the handshake
};

// Hands the session each read in turn, as the socket does on FD_READ.
Outcome Drive(ScriptedSchannel& schannel, const std::vector<std::string>& reads) {
    // Each call gets a fresh session on the scripted table, and Start has to yield exactly the
    // scripted client hello before any read is handed over.
    Outcome outcome;
    TlsSession session(schannel.Table());
    std::string hello;
    EXPECT_TRUE(session.Start(L"localhost", hello));
    EXPECT_EQ(hello, ScriptedSchannel::ClientHello());
    for (const std::string& read : reads) {
        session.Take(read.data(), read.size());
        // Until the handshake is done, each read goes to Continue; Continues moves on to the next
        // read, so bytes behind an unfinished handshake wait inside the session until later.
        if (!outcome.handshakeDone) {
            std::string finished;
            // What the handshake would send at its end is not checked here.
            const TlsSession::Handshake progress = session.Continue(finished);
            // A failed handshake returns at once, with handshakeDone still false and nothing
            // decrypted.
            if (progress == TlsSession::Handshake::Failed) return outcome;
            if (progress == TlsSession::Handshake::Continues) continue;
            outcome.handshakeDone = true;
        }
        // Once the handshake completes, the rest of the same read is decrypted in the same pass;
        // this is how data right behind the handshake is reached. The cases with split records
        // expect the whole answer, so plain and sent build up over calls.
        outcome.reading = session.Decrypt(outcome.plain, outcome.sent);
        // Stops at the first PeerClosed or Failed, so reads after that are never taken.
        if (outcome.reading != TlsSession::Reading::Open) break;
    }
    return outcome;
}

// Built once, when the namespace's statics are set up, and shared by every case.
const std::string kServerHandshake = ScriptedSchannel::ServerHandshake();

// The count defaults to the rest of the string: for a 15-byte answer, Cut(answer, 0, 7),
// Cut(answer, 7, 3) and Cut(answer, 10) are three pieces of 7, 3 and 5 bytes.
std::string Cut(const std::string& bytes, std::size_t from, std::size_t count = std::string::npos) {
    return bytes.substr(from, count);
}

TEST(TlsSessionTest, ReadsWhatFollowsTheHandshake) {
    const std::string longTicket = Message(kNewSessionTicket, "a ticket in two records");
    const std::string secondTicket = Ticket("second");
    const std::string answer = Data("HTTP/1.1 200 OK");
    struct Case {
        const char* name;
        std::vector<std::string> reads;  // the first begins with the server's handshake
        std::string plain;
        std::string sent;
        TlsSession::Reading reading;
        // Both flags are copied onto the scripted Schannel before the case is driven; they change
        // how it answers, not what the case expects.
        bool keepsMessageInside;
        bool takesRecordsOneByOne = false;
    };
    using R = TlsSession::Reading;
    // Only the last case expects Failed: after the refused hello request, not even the answer
    // record behind it reaches plain.
    const Case cases[] = {
        {"data right behind the handshake, two records in one read",
         {kServerHandshake + Data("HTTP/1.1 ") + Data("200 OK")},
         "HTTP/1.1 200 OK",
         "",
         R::Open,
         false},
        {"a data record split across reads",
         {kServerHandshake + Cut(answer, 0, 7), Cut(answer, 7, 3), Cut(answer, 10)},
         "HTTP/1.1 200 OK",
         "",
         R::Open,
         false},
        {"a ticket behind the handshake, then data",
         {kServerHandshake + Ticket(), answer},
         "HTTP/1.1 200 OK",
         "",
         R::Open,
         false},
        {"two tickets and data in one read",
         {kServerHandshake, Ticket("first") + Ticket("second") + answer},
         "HTTP/1.1 200 OK",
         "",
         R::Open,
         false},
        {"a ticket in two records, split across reads",
         {kServerHandshake + Record(kApplicationRecord, Cut(longTicket, 0, 9)),
          Record(kApplicationRecord, Cut(longTicket, 9)) + answer},
         "HTTP/1.1 200 OK",
         "",
         R::Open,
         false},
        {"the second ticket's record split across reads",
         {kServerHandshake, Ticket("first") + Cut(secondTicket, 0, 8),
          Cut(secondTicket, 8) + answer},
         "HTTP/1.1 200 OK",
         "",
         R::Open,
         false},
        {"a ticket kept inside Schannel (no extra buffer)",
         {kServerHandshake, Ticket(), answer},
         "HTTP/1.1 200 OK",
         "",
         R::Open,
         true},
        {"a ticket in two records, taken a record at a time",
         {kServerHandshake + Record(kApplicationRecord, Cut(longTicket, 0, 9)),
          Record(kApplicationRecord, Cut(longTicket, 9)) + answer},
         "HTTP/1.1 200 OK",
         "",
         R::Open,
         false,
         true},
        {"a ticket in two records in one read, taken a record at a time",
         {kServerHandshake, Record(kApplicationRecord, Cut(longTicket, 0, 9)) +
                                Record(kApplicationRecord, Cut(longTicket, 9)) + answer},
         "HTTP/1.1 200 OK",
         "",
         R::Open,
         false,
         true},
        {"a key update, whose answer goes to the server",
         {kServerHandshake, Data("HTTP/1.1 ") +
                                Record(kApplicationRecord, Message(kKeyUpdate, "\x01")) +
                                Data("200 OK")},
         "HTTP/1.1 200 OK",
         ScriptedSchannel::KeyUpdateAnswer(),
         R::Open,
         false},
        {"a TLS 1.2 renegotiation: a new handshake is refused, nothing sent",
         {kServerHandshake, Record(kApplicationRecord, Message(kHelloRequest, "")) + answer},
         "",
         "",
         R::Failed,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh ScriptedSchannel per case, so its counters and flags never carry over from the
        // case before.
        ScriptedSchannel schannel;
        schannel.keepsMessageInside = c.keepsMessageInside;
        schannel.takesRecordsOneByOne = c.takesRecordsOneByOne;
        const Outcome outcome = Drive(schannel, c.reads);
        // Every case, the failing one too, expects the handshake to complete, so any failure comes
        // from Decrypt.
        EXPECT_TRUE(outcome.handshakeDone);
        EXPECT_EQ(outcome.reading, c.reading);
        EXPECT_EQ(outcome.plain, c.plain);
        EXPECT_EQ(outcome.sent, c.sent);
    }
}

TEST(TlsSessionTest, AsksForTls13AndFallsBackToTls12Alone) {
    // Every protocol below TLS 1.2, as one mask.
    constexpr DWORD kBelowTls12 =
        SP_PROT_SSL2_CLIENT | SP_PROT_SSL3_CLIENT | SP_PROT_TLS1_0_CLIENT | SP_PROT_TLS1_1_CLIENT;
    constexpr DWORD kNoCheckNoClientCertificate =
        SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
    using Refusal = ScriptedSchannel::NewCredentials;
    struct Case {
        const char* name;
        Refusal newCredentials;
        std::vector<unsigned long> versions;
    };
    // The versions list is the order in which credential structures were tried: SCH_CREDENTIALS
    // first, and SCHANNEL_CRED only after a refusal.
    const Case cases[] = {
        {"SCH_CREDENTIALS taken", Refusal::Taken, {SCH_CREDENTIALS_VERSION}},
        {"SCH_CREDENTIALS refused when acquired",
         Refusal::RefusedWhenAcquired,
         {SCH_CREDENTIALS_VERSION, SCHANNEL_CRED_VERSION}},
        {"SCH_CREDENTIALS refused at the hello",
         Refusal::RefusedAtHello,
         {SCH_CREDENTIALS_VERSION, SCHANNEL_CRED_VERSION}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSchannel schannel;
        schannel.newCredentials = c.newCredentials;
        {
            TlsSession session(schannel.Table());
            std::string hello;
            ASSERT_TRUE(session.Start(L"localhost", hello));
            EXPECT_EQ(hello, ScriptedSchannel::ClientHello());  // once, whatever was refused
            EXPECT_EQ(schannel.credentialVersions, c.versions);
            EXPECT_EQ(schannel.credentialFlags, kNoCheckNoClientCertificate);
            // Even after a refusal only one handle stays open: the refused one has been released
            // before the fallback is acquired.
            EXPECT_EQ(schannel.openCredentials, 1);  // a refused handle is let go
            if (c.newCredentials == Refusal::Taken) {
                // On the SCH_CREDENTIALS path a single TLS parameter entry disables everything
                // below 1.2 and leaves 1.2 and 1.3 on.
                EXPECT_EQ(schannel.tlsParameterCount, 1u);
                EXPECT_EQ(schannel.disabledProtocols & kBelowTls12, kBelowTls12);
                EXPECT_EQ(
                    schannel.disabledProtocols & (SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT),
                    0u);
            } else {
                // On the fallback path the older structure enables TLS 1.2 and nothing else.
                EXPECT_EQ(schannel.enabledProtocols, DWORD(SP_PROT_TLS1_2_CLIENT));
            }
        }
        EXPECT_EQ(schannel.openCredentials, 0);
        EXPECT_EQ(schannel.openContexts, 0);
    }
}

}  // namespace
}  // namespace tolvanix::win32
