#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>

namespace update_kit::release {

// How the update client talks to the maker's endpoints. The addresses are scheme and host
// ("https://host[:port]") without a path.
struct UpdateEndpoints {
    std::string release_feed_base = "https://releases.corvanesoftware.com";
    std::string download_base = "https://downloads.corvanesoftware.com";
};

struct ClientSettings {
    // Trust roots to verify servers with instead of the system's; verification stays on.
    std::optional<std::filesystem::path> ca_file;
    std::chrono::milliseconds connect_timeout{10'000};
    // The longest wait for the answer's head, and between two pieces of its body.
    std::chrono::milliseconds read_timeout{45'000};
    // A body that comes slower than this over a whole window ends like a read time-out, so a
    // server dripping a byte now and then cannot hold a transfer open for ever.
    std::uint64_t min_body_bytes_per_second = 1024;
    std::chrono::milliseconds min_speed_window{30'000};
    // An installer download must average at least this over its whole length, with the
    // allowance on top for connecting and a slow start: a server that keeps just above the
    // floor above still cannot hold a large download open for days. 0 sets no deadline.
    std::uint64_t min_average_download_bytes_per_second = 65536;
    std::chrono::milliseconds download_deadline_allowance{30'000};
};

// The longest an installer download of `size` bytes may take under the settings; none when
// they set no average floor.
std::optional<std::chrono::milliseconds> download_deadline(const ClientSettings& settings, std::uint64_t size);

struct ResponseHead {
    long status = 0;
    std::optional<std::uint64_t> content_length;  // none when the answer declares no length
};

// What a transfer hands its answer to. A returned text stops the transfer and becomes its
// error, word for word.
class BodySink {
public:
    virtual ~BodySink() = default;
    virtual std::optional<std::string> head(const ResponseHead& head) = 0;
    virtual std::optional<std::string> piece(std::span<const std::byte> bytes) = 0;
};

// An HTTPS-only client: no redirects followed (a 3xx reaches the caller as it is), server
// certificate and host name always verified, the connect and read time-outs of its settings.
class HttpsClient {
public:
    HttpsClient(HttpsClient&&) noexcept;
    HttpsClient& operator=(HttpsClient&&) noexcept;
    ~HttpsClient();

    // A GET without a body or headers of ours. `overall` limits the whole request when set;
    // `stop` ends it early with "request cancelled". Errors read "error sending request for url
    // (...)" or "request or response body error for url (...)", then ": " and the cause.
    std::expected<ResponseHead, std::string> get(const std::string& url, std::optional<std::chrono::milliseconds> overall,
                                                 BodySink& sink, std::stop_token stop = {});

private:
    struct State;
    explicit HttpsClient(std::unique_ptr<State> state) noexcept;
    friend std::expected<HttpsClient, std::string> build_update_client(const ClientSettings& settings);
    std::unique_ptr<State> state_;
};

std::expected<HttpsClient, std::string> build_update_client(const ClientSettings& settings);

// "HTTP status client error (404 Not Found) for url (...)" for 4xx, "HTTP status server
// error (...)" for 5xx.
std::string status_error_text(long status, std::string_view url);

// True for "https://host" or "https://host:port" with nothing after the authority.
bool is_endpoint_base(std::string_view base) noexcept;

// Text in the application/x-www-form-urlencoded form: [A-Za-z0-9*-._] kept, space as '+',
// every other byte as %XX.
std::string form_encode(std::string_view text);

}  // namespace update_kit::release
