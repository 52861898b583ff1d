/*
 * Queries the command's addresses through SizeSessions, a bounded number at a time, and prints
 * them in input order. Start calls Fill, which takes arguments in turn: an address goes to Begin,
 * and "-" asks standardInput_ for one line, whose TakeLine calls Fill again. Begin takes a free
 * slot and appends an Entry to window_. When a session ends, it posts Collect to the loop; Collect
 * stores the report, frees the slot, prints every ready entry from the front, and fills again.
 * Once nothing is running, waiting or left, Fill stops the loop.
 */
#include "size_run.h"

#include "text/display_text.h"

namespace tolvanix::cli {
namespace {

// Drops each '\r' that comes just before a '\n', then any trailing newlines, so "A\r\nB\r\n"
// becomes "A\nB". A lone '\r' is kept.
std::string WithUnixLineEnds(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

}  // namespace

// A parallel value below 1 still gets one slot. The slot count is the bound that MayStart uses.
SizeRun::SizeRun(const SizeOptions& options, SizePlatform& platform, LineSource& standardInput,
                 SizeOutput output)
    : options_(options),
      platform_(platform),
      standardInput_(standardInput),
      output_(std::move(output)),
      oneLineEach_(options.OneLineEach()),
      slots_(std::size_t(options.parallel < 1 ? 1 : options.parallel)) {}

SizeRun::~SizeRun() {
    // The sessions first: their queries still use the slots' ports.
    window_.clear();
}

void SizeRun::Start() { Fill(); }

// status_ stays kExitSize unless Print met a report that was not sized.
int SizeRun::Finish() const { return status_; }

bool SizeRun::MayStart() const {
    // At most `parallel` queries at once, and at most `parallel` results
    // held back for an earlier one: the window's front is the oldest
    // address not printed, so it is still running, and a window of
    // parallel + 1 holds at most `parallel` finished ones.
    const auto parallel = std::size_t(slots_.size());
    // With parallel 4, suppose the front is still running while the four entries behind it are
    // done. The window then holds 5, so nothing more starts until the front is collected.
    return std::size_t(running_) < parallel && window_.size() <= parallel;
}

void SizeRun::Fill() {
    while (!waitingForLine_ && MayStart() && nextArgument_ < options_.urls.size()) {
        const std::string& argument = options_.urls[nextArgument_];
        // "-" does not advance nextArgument_ until its input ends, so each line read comes back
        // here to request the next one. The break waits for that callback.
        if (argument == kStandardInput) {
            waitingForLine_ = true;
            standardInput_.Request(
                [this](std::optional<InputLine> line) { TakeLine(std::move(line)); });
            break;
        }
        ++nextArgument_;
        Begin(argument);
    }
    // done_ keeps StopLoop to a single call, even though Fill runs again after every collect and
    // line.
    if (!done_ && !waitingForLine_ && window_.empty() && nextArgument_ >= options_.urls.size()) {
        done_ = true;
        platform_.StopLoop();
    }
}

void SizeRun::TakeLine(std::optional<InputLine> line) {
    waitingForLine_ = false;
    // A null line means standard input has ended, which finishes this "-". A line for which
    // AddressOfLine gives nothing starts no query.
    if (!line) {
        ++nextArgument_;  // this "-" is read to its end
    } else if (line->cut) {
        BeginCut(line->text);
    } else if (const auto address = AddressOfLine(line->text)) {
        Begin(*address);
    }
    Fill();
}

query::SizeQueryInput SizeRun::QueryFor(const std::string& url) const {
    query::SizeQueryInput input;
    input.address = url;
    if (options_.siteUser) input.siteLogin = query::Login{*options_.siteUser, options_.sitePassword};
    input.timeoutMs = options_.timeoutMs;
    input.trustedCertificatesFile = options_.trustedCertificatesFile;
    std::optional<ProxyRoute> route;
    // --proxy takes precedence over the proxy environment, which picks a route, or none, for each
    // URL.
    if (options_.proxy)
        route = ProxyRoute{*options_.proxy, options_.proxyUser, options_.proxyPassword};
    else if (options_.proxyEnvironment)
        route = options_.proxyEnvironment->RouteFor(url);
    if (route) {
        input.proxy = route->address;
        // The proxy login goes only where the user gave one.
        if (route->user) input.proxyLogin = query::Login{*route->user, route->password};
    }
    return input;
}

void SizeRun::Begin(const std::string& url) {
    std::size_t slotIndex = 0;
    while (slots_[slotIndex].busy) ++slotIndex;  // MayStart() said one is free
    Slot& slot = slots_[slotIndex];
    // A slot's socket and timer are created on first use and reused by every later query in that
    // slot.
    if (!slot.socket) {
        slot.socket = platform_.NewSocket();
        slot.timer = platform_.NewTimer();
    }
    slot.busy = true;
    ++running_;

    Entry& entry = window_.emplace_back();
    entry.number = nextNumber_++;
    entry.url = url;
    entry.slot = slotIndex;
    const std::uint64_t number = entry.number;
    entry.session = std::make_unique<SizeSession>(
        query::SizeQueryPorts{*slot.socket, *slot.timer, platform_.SharedClock(),
                              platform_.SharedLocale(), platform_.SharedCodec()},
        [this, url](const std::string& line) { LogLine(url, line); },
        // Collected from the loop: the query is still inside its handler.
        [this, number] { platform_.Post([this, number] { Collect(number); }); });
    entry.session->Start(QueryFor(url));
}

void SizeRun::BeginCut(const std::string& start) {
    // Never queried: it is not the address the list gave.
    Entry& entry = window_.emplace_back();
    entry.number = nextNumber_++;
    entry.url = start;
    SizeReport report;
    report.url = start;
    report.finalUrl = start;
    report.method = "HEAD";
    report.errorMessage =
        "Address longer than " + std::to_string(kMostLineBytes) + " bytes: not queried";
    entry.report = std::move(report);
    PrintReady();
}

void SizeRun::Collect(std::uint64_t number) {
    // Numbers in the window are consecutive, because each entry takes nextNumber_++ and only the
    // front is removed. With front 7, number 9 sits at index 2. An entry already collected has no
    // session, so a repeated post does nothing.
    if (window_.empty() || number < window_.front().number) return;
    Entry& entry = window_[std::size_t(number - window_.front().number)];
    if (!entry.session) return;
    entry.report = entry.session->Report();
    entry.session.reset();
    slots_[entry.slot].busy = false;
    --running_;
    // In list mode with --verbose, the answer header is logged line by line, each line prefixed
    // with its address.
    if (oneLineEach_ && options_.verbose) {
        const std::string answer = WithUnixLineEnds(entry.report->answer);
        std::size_t from = 0;
        while (!answer.empty() && from <= answer.size()) {
            const auto end = answer.find('\n', from);
            LogLine(entry.url, text::Displayable(answer.substr(from, end - from)));
            if (end == std::string::npos) break;
            from = end + 1;
        }
    }
    PrintReady();
    Fill();
}

void SizeRun::PrintReady() {
    // Only the front may print. A finished entry behind an unfinished one waits, which keeps the
    // output in input order.
    while (!window_.empty() && window_.front().report) {
        Print(*window_.front().report);
        window_.pop_front();
    }
}

void SizeRun::Print(const SizeReport& report) {
    if (!report.sized) status_ = kExitNoSize;
    if (oneLineEach_) {
        output_.out(options_.json ? JsonLine(report) : ListLine(report));
        return;
    }
    // One address: as the command has always reported it.
    if (report.sized) {
        output_.out(report.resultLine);
        output_.out("Response time: " + std::to_string(report.responseMs) + "ms");
        if (options_.verbose) output_.out(WithUnixLineEnds(report.answer));
    } else if (!report.endedQuietly) {
        output_.err(ErrorLine(report));
    }
}

void SizeRun::LogLine(const std::string& url, const std::string& line) {
    // For a single address, every log line goes to standard error unchanged. Among several, log
    // lines appear only with --verbose, after the displayable address.
    if (!oneLineEach_)
        output_.err(line);
    else if (options_.verbose)
        output_.err(text::Displayable(url) + ": " + line);
}

}  // namespace tolvanix::cli
