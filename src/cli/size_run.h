// A run of the size command: its addresses queried a few at once, each on
// its own connection, and reported in the order given. Only a few results
// are ever held: the list is read as slots free up, and each result is
// printed as soon as it and all before it are there.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "address_input.h"
#include "proxy_environment.h"
#include "size_options.h"
#include "size_report.h"
#include "size_session.h"

namespace tolvanix::cli {

// What a run needs of its platform.
class SizePlatform {
public:
    virtual ~SizePlatform() = default;
    // Each query has a socket and a timer of its own.
    virtual std::unique_ptr<Socket> NewSocket() = 0;
    virtual std::unique_ptr<Timer> NewTimer() = 0;
    virtual Clock& SharedClock() = 0;
    virtual Locale& SharedLocale() = 0;
    virtual Codec& SharedCodec() = 0;
    // Runs a task on the event loop's thread once the handler that posts it
    // has returned; callable from any thread.
    virtual void Post(std::function<void()> task) = 0;
    // Asks the event loop to end once the current handler has returned.
    virtual void StopLoop() = 0;
};

// Where a run's text goes: whole lines, without their end.
struct SizeOutput {
    std::function<void(const std::string&)> out;
    std::function<void(const std::string&)> err;
};

class SizeRun {
public:
    // `standardInput` gives the lines of a "-" among the addresses.
    SizeRun(const SizeOptions& options, SizePlatform& platform, LineSource& standardInput,
            SizeOutput output);
    ~SizeRun();
    SizeRun(const SizeRun&) = delete;
    SizeRun& operator=(const SizeRun&) = delete;

    // Starts the first queries; run the event loop after it.
    void Start();
    // Whether every address has been reported.
    bool Done() const { return done_; }
    // The exit status, once the loop has ended.
    int Finish() const;

    // For watching the bounds: queries running, and addresses started but
    // not yet printed (running or waiting for one before them).
    int Running() const { return running_; }
    std::size_t Unprinted() const { return window_.size(); }

private:
    struct Entry {
        std::uint64_t number = 0;
        std::string url;
        std::unique_ptr<SizeSession> session;
        std::size_t slot = 0;
        std::optional<SizeReport> report;
    };
    struct Slot {
        std::unique_ptr<Socket> socket;
        std::unique_ptr<Timer> timer;
        bool busy = false;
    };

    // Starts queries while the bounds allow and addresses are at hand.
    void Fill();
    void TakeLine(std::optional<InputLine> line);
    void Begin(const std::string& url);
    void BeginCut(const std::string& start);
    void Collect(std::uint64_t number);
    void PrintReady();
    void Print(const SizeReport& report);
    void LogLine(const std::string& url, const std::string& line);
    query::SizeQueryInput QueryFor(const std::string& url) const;
    bool MayStart() const;

    SizeOptions options_;
    SizePlatform& platform_;
    LineSource& standardInput_;
    SizeOutput output_;
    bool oneLineEach_ = false;

    std::vector<Slot> slots_;
    std::deque<Entry> window_;  // in input order; the front is the next to print
    std::uint64_t nextNumber_ = 0;
    std::size_t nextArgument_ = 0;
    bool waitingForLine_ = false;
    int running_ = 0;
    bool done_ = false;
    int status_ = kExitSize;
};

}  // namespace tolvanix::cli
