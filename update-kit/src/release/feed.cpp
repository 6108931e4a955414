#include "update-kit/release/feed.hpp"

namespace update_kit::release {
namespace {

// Holds the body, refusing it once it would pass the limit. Only a 200 carries the answer:
// 4xx and 5xx end with the status text, any other status (a redirect's body, a 201 or 204)
// with the inconsistency message, before its body is read.
class FeedBody final : public BodySink {
public:
    explicit FeedBody(std::string url) : url_(std::move(url)) {}
    std::optional<std::string> head(const ResponseHead& head) override {
        if (head.status >= 400 && head.status <= 599) return status_error_text(head.status, url_);
        if (head.status != 200) return std::string(inconsistent_release_message);
        return std::nullopt;
    }
    std::optional<std::string> piece(std::span<const std::byte> bytes) override {
        if (bytes.size() > release_feed_body_limit - body.size()) return std::string(feed_too_large_message);
        body.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return std::nullopt;
    }
    std::string body;

private:
    std::string url_;
};

}  // namespace

std::optional<std::string> release_feed_url(std::string_view feed_base, std::string_view product,
                                            std::string_view running_version, std::uint8_t row) {
    if (!is_endpoint_base(feed_base) || !is_valid_product_slug(product) || row >= platform_rows.size()) {
        return std::nullopt;
    }
    const PlatformRow& p = platform_rows[row];
    return std::string(feed_base) + "/api/products/" + std::string(product) +
           "/updates/latest?currentVersion=" + form_encode(running_version) + "&platform=" + form_encode(p.platform) +
           "&arch=" + form_encode(p.arch) + "&channel=stable";
}

FeedResult fetch_release_feed(std::string_view product, std::string_view running_version, std::uint8_t row,
                              const FeedSettings& settings, std::stop_token stop) {
    auto client = build_update_client(settings.client);
    if (!client) return FeedFailure{client.error()};
    // A slug that could not pass the reply's checks is refused before anything is sent.
    if (!is_valid_product_slug(product)) return FeedFailure{std::string(inconsistent_release_message)};
    const auto url = release_feed_url(settings.endpoints.release_feed_base, product, running_version, row);
    if (!url) return FeedFailure{"builder error for url (" + settings.endpoints.release_feed_base + ")"};
    FeedBody body(*url);
    const auto answer = client->get(*url, settings.overall_timeout, body, std::move(stop));
    if (!answer) return FeedFailure{answer.error()};
    return validate_release_reply(product, running_version, row, settings.endpoints.download_base, body.body);
}

}  // namespace update_kit::release
