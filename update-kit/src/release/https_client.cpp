/*
 * Performs HTTPS GET requests through the libcurl functions loaded at run time and passes the
 * response to a caller's sink. Building a client loads the library and creates one handle, which
 * each request resets and sets up anew. During a transfer the callbacks share one state object on
 * the requesting thread's stack: the header and body callbacks feed the sink and note activity,
 * and the progress callback ends the transfer on a stop request, silence or a slow body. The
 * helpers at the end compute deadlines, build error texts and check or encode parts of URLs.
 */
#include "update-kit/release/https_client.hpp"

#include "release/curl_library.hpp"

#include <algorithm>
#include <mutex>

namespace update_kit::release {
namespace {

using Clock = std::chrono::steady_clock;

std::string_view reason_phrase(long status) {
    switch (status) {
        case 300: return "Multiple Choices";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 304: return "Not Modified";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 409: return "Conflict";
        case 410: return "Gone";
        case 413: return "Payload Too Large";
        case 429: return "Too Many Requests";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        default: return "<unknown status code>";
    }
}

// Only reached once the library has loaded (a client exists).
const CurlFunctions& api() { return *curl_library(); }

}  // namespace

// Owns the handle. There is just one, so a client can serve only one request at a time.
struct HttpsClient::State {
    ClientSettings settings;
    CURL* curl = nullptr;
    ~State() {
        if (curl) api().easy_cleanup(curl);
    }
};

namespace {

// The state of one transfer, reached from libcurl's callbacks.
struct Transfer {
    BodySink* sink = nullptr;
    CURL* curl = nullptr;
    std::stop_token stop;
    std::chrono::milliseconds read_timeout{};
    std::uint64_t min_bytes_per_second = 0;
    std::chrono::milliseconds speed_window{};
    // Until this is set the connect timeout alone applies; the silence check starts afterwards.
    bool connected = false;
    bool head_seen = false;
    Clock::time_point last_activity = Clock::now();
    std::uint64_t body_bytes = 0;
    Clock::time_point window_start{};  // set when the head arrives
    std::uint64_t window_bytes = 0;    // body bytes when the window began
    std::optional<std::string> own_error;  // the sink's, word for word
    // Why the progress callback ended the transfer; libcurl itself would only report an aborted
    // callback.
    std::optional<std::string> abort_cause;
};

// libcurl calls this once per header line. The head is complete at the blank line, and only then
// are status and length read and given to the sink.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    t->last_activity = Clock::now();
    const std::string_view line(data, n);
    if (line != "\r\n" && line != "\n") return n;
    long status = 0;
    api().easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 100 && status < 200) return n;  // an interim answer; the real head follows
    // libcurl reports -1 when the server gave no length, which becomes an empty optional.
    curl_off_t length = -1;
    api().easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    ResponseHead head{status, length >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(length))
                                          : std::nullopt};
    t->head_seen = true;
    t->window_start = Clock::now();
    t->window_bytes = t->body_bytes;
    if (auto err = t->sink->head(head)) {
        t->own_error = std::move(err);
        // Any count other than the one received makes libcurl end the transfer, so a refused
        // response is dropped before its body is read.
        return 0;
    }
    return n;
}

// Hands each piece on as it arrives, so nothing is buffered here. The bytes belong to libcurl and
// are valid only during the call.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    t->last_activity = Clock::now();
    t->body_bytes += n;
    if (auto err = t->sink->piece(std::as_bytes(std::span(data, n)))) {
        t->own_error = std::move(err);
        return 0;
    }
    return n;
}

// libcurl calls this when the connection is ready and the request is about to be sent, so time
// spent connecting does not count as silence.
int on_connected(void* user, char*, char*, int, int) {
    auto* t = static_cast<Transfer*>(user);
    t->connected = true;
    t->last_activity = Clock::now();
    return CURL_PREREQFUNC_OK;
}

// libcurl calls this often during a transfer and about once a second when nothing moves, so a stop
// request may take that long to act. A nonzero return ends the transfer.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    if (t->stop.stop_requested()) {
        t->abort_cause = "request cancelled";
        return 1;
    }
    const auto now = Clock::now();
    if (t->connected && now - t->last_activity > t->read_timeout) {
        t->abort_cause = "operation timed out: no data for " +
                         std::to_string(t->read_timeout.count()) + " ms";
        return 1;
    }
    // The body's pace, measured over whole windows from the head on.
    if (t->head_seen && t->speed_window.count() > 0 && now - t->window_start >= t->speed_window) {
        // The bytes a window must bring: at 1000 bytes a second and a window of 30000 ms that is
        // 30000. Exactly that many is enough; one fewer ends the transfer.
        const std::uint64_t floor = t->min_bytes_per_second * static_cast<std::uint64_t>(t->speed_window.count()) / 1000;
        if (t->body_bytes - t->window_bytes < floor) {
            t->abort_cause = "operation timed out: less than " + std::to_string(t->min_bytes_per_second) +
                             " bytes a second for " + std::to_string(t->speed_window.count()) + " ms";
            return 1;
        }
        // The next window starts now and counts from the present total, so an early burst cannot
        // make up for a later stall.
        t->window_start = now;
        t->window_bytes = t->body_bytes;
    }
    return 0;
}

}  // namespace

HttpsClient::HttpsClient(std::unique_ptr<State> state) noexcept : state_(std::move(state)) {}
HttpsClient::HttpsClient(HttpsClient&&) noexcept = default;
HttpsClient& HttpsClient::operator=(HttpsClient&&) noexcept = default;
HttpsClient::~HttpsClient() = default;

std::expected<HttpsClient, std::string> build_update_client(const ClientSettings& settings) {
    // Has to come first, because api() dereferences the library result without a test.
    if (const auto& library = curl_library(); !library) return std::unexpected("builder error: " + library.error());
    auto state = std::make_unique<HttpsClient::State>();
    state->settings = settings;
    state->curl = api().easy_init();
    if (!state->curl) return std::unexpected(std::string("builder error: no HTTPS handle"));
    return HttpsClient(std::move(state));
}

// Blocks until the transfer ends. Any status the sink accepts counts as success, so judging the
// status is the sink's task. Errors come back as text: the sink's own words unchanged, others with
// the URL added.
std::expected<ResponseHead, std::string> HttpsClient::get(const std::string& url,
                                                          std::optional<std::chrono::milliseconds> overall,
                                                          BodySink& sink, std::stop_token stop) {
    CURL* c = state_->curl;
    // Clears the options of the previous request but keeps open connections, so a second request
    // to the same host can reuse one.
    api().easy_reset(c);
    const ClientSettings& s = state_->settings;
    Transfer t;
    t.sink = &sink;
    t.curl = c;
    t.stop = std::move(stop);
    t.read_timeout = s.read_timeout;
    t.min_bytes_per_second = s.min_body_bytes_per_second;
    t.speed_window = s.min_speed_window;
    char error_buffer[CURL_ERROR_SIZE] = {};
    const std::string for_url = " for url (" + url + ")";

    // The first option that fails skips the rest, and the request is then not sent at all. A
    // library that lacks one of these options therefore gives an error rather than a transfer
    // without it.
    bool ok = api().easy_setopt(c, CURLOPT_URL, url.c_str()) == CURLE_OK;
    ok = ok && api().easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK;
    ok = ok && api().easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK;
    // Redirects are not followed; a 3xx answer reaches the sink like any other status.
    ok = ok && api().easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK;
    ok = ok && api().easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
    // The value 2 requires the certificate to match the host name.
    ok = ok && api().easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
    if (s.ca_file) ok = ok && api().easy_setopt(c, CURLOPT_CAINFO, s.ca_file->c_str()) == CURLE_OK;
    // Keeps libcurl from using signals for timeouts, which would not suit a program with several
    // threads.
    ok = ok && api().easy_setopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    ok = ok && api().easy_setopt(c, CURLOPT_HTTPGET, 1L) == CURLE_OK;
    ok = ok && api().easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(s.connect_timeout.count())) == CURLE_OK;
    // Without an overall limit only the connect timeout and the progress callback's checks bound
    // the request.
    if (overall) ok = ok && api().easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(overall->count())) == CURLE_OK;
    ok = ok && api().easy_setopt(c, CURLOPT_ERRORBUFFER, error_buffer) == CURLE_OK;
    ok = ok && api().easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header) == CURLE_OK;
    ok = ok && api().easy_setopt(c, CURLOPT_HEADERDATA, &t) == CURLE_OK;
    ok = ok && api().easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body) == CURLE_OK;
    ok = ok && api().easy_setopt(c, CURLOPT_WRITEDATA, &t) == CURLE_OK;
    ok = ok && api().easy_setopt(c, CURLOPT_PREREQFUNCTION, on_connected) == CURLE_OK;
    ok = ok && api().easy_setopt(c, CURLOPT_PREREQDATA, &t) == CURLE_OK;
    ok = ok && api().easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress) == CURLE_OK;
    ok = ok && api().easy_setopt(c, CURLOPT_XFERINFODATA, &t) == CURLE_OK;
    // libcurl does not call the progress callback unless this is off, and cancellation and both
    // pace checks depend on it.
    ok = ok && api().easy_setopt(c, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
    if (!ok) return std::unexpected("builder error" + for_url);

    const CURLcode code = api().easy_perform(c);
    // The buffer is a local array, so the handle must not keep its address after this function
    // returns.
    api().easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
    // Tested first, because for a refusal by the sink libcurl only reports a failed write.
    if (t.own_error) return std::unexpected(*t.own_error);
    if (code == CURLE_OK) {
        long status = 0;
        api().easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        curl_off_t length = -1;
        api().easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        return ResponseHead{status, length >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(length))
                                                : std::nullopt};
    }
    // The callback's reason is the most exact, then libcurl's detailed message, then the general
    // text for the code.
    std::string cause = t.abort_cause ? *t.abort_cause
                                      : (error_buffer[0] != '\0' ? std::string(error_buffer) : api().easy_strerror(code));
    if (code == CURLE_OPERATION_TIMEDOUT && overall && !t.abort_cause) {
        cause = "operation timed out: the whole request may take " + std::to_string(overall->count()) +
                " ms (" + cause + ")";
    }
    // These codes mean the URL itself was unusable and nothing was sent, so the error is worded
    // like a failed setup.
    if (code == CURLE_UNSUPPORTED_PROTOCOL || code == CURLE_URL_MALFORMAT) {
        return std::unexpected("builder error" + for_url + ": " + cause);
    }
    // Whether the head had arrived tells a broken response from a request that got no answer.
    const char* kind = t.head_seen ? "request or response body error" : "error sending request";
    return std::unexpected(std::string(kind) + for_url + ": " + cause);
}

// The time the size needs at the lowest accepted average speed, plus a fixed allowance. The
// division rounds up: 1500 bytes at 1000000 bytes a second need 1.5 ms and get 2. A speed of 0
// means no overall deadline, and returning early also avoids dividing by zero.
std::optional<std::chrono::milliseconds> download_deadline(const ClientSettings& settings, std::uint64_t size) {
    const std::uint64_t floor = settings.min_average_download_bytes_per_second;
    if (floor == 0) return std::nullopt;
    // Sizes are at most 4 GiB, so the product cannot overflow.
    const std::uint64_t transfer_ms = (size * 1000 + floor - 1) / floor;
    return settings.download_deadline_allowance + std::chrono::milliseconds(static_cast<std::int64_t>(transfer_ms));
}

// Statuses below 500 are worded as client errors and the rest as server errors. A code not in the
// table still gives a full text: 418 reads "HTTP status client error (418 <unknown status code>)",
// followed by the URL.
std::string status_error_text(long status, std::string_view url) {
    const char* kind = status < 500 ? "HTTP status client error" : "HTTP status server error";
    return std::string(kind) + " (" + std::to_string(status) + " " + std::string(reason_phrase(status)) +
           ") for url (" + std::string(url) + ")";
}

// Accepts the lower-case https scheme followed by a host and optional port, and nothing after it.
// A slash, question mark or at sign is refused, so a base cannot carry a path, query or user name,
// and callers can append a path that starts with a slash.
bool is_endpoint_base(std::string_view base) noexcept {
    constexpr std::string_view scheme = "https://";
    if (!base.starts_with(scheme)) return false;
    const std::string_view authority = base.substr(scheme.size());
    if (authority.empty()) return false;
    return std::all_of(authority.begin(), authority.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
               c == ':' || c == '[' || c == ']';
    });
}

// Encodes a query value as HTML forms do. A plus sign must be escaped because a bare one stands
// for a space: "1.2+b 3" becomes "1.2%2Bb+3".
std::string form_encode(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        // Plain char may be signed; without the cast a byte above 127 could give a negative index
        // into the digits. Such bytes are escaped one by one, so C3 A9 becomes "%C3%A9".
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
            c == '.' || c == '_') {
            out.push_back(ch);
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

}  // namespace update_kit::release
