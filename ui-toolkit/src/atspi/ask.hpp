#pragma once

#include <dbus/dbus.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

// One question the bridge puts to a bus service (the launcher's status or address, the
// registry's Embed) without waiting for the answer: it is sent when due, its replies are
// picked out of the message stream by serial, and it is asked again when no answer came in
// time or an error came back, each time after a longer pause. A late answer to an earlier
// sending still counts.
namespace ui_toolkit::atspi {

using Clock = std::chrono::steady_clock;

class Ask {
public:
    // Send as soon as the loop comes round.
    void want(Clock::time_point now) {
        if (!due_ && serials_.empty()) due_ = now;
    }
    // Not wanted any more: drops what is outstanding.
    void cancel() {
        due_.reset();
        serials_.clear();
        tries_ = 0;
    }
    bool due(Clock::time_point now) const { return due_ && *due_ <= now; }
    std::optional<Clock::time_point> next() const { return due_; }
    bool outstanding() const { return !serials_.empty(); }

    // The question went out under serial; ask again after resend (none: wait for the answer).
    void sent(dbus_uint32_t serial, Clock::time_point now, std::optional<Clock::duration> resend) {
        serials_.push_back(serial);
        if (resend) due_ = now + pause(*resend);
        else due_.reset();
        ++tries_;
    }
    // Whether m answers this question (then it is settled).
    bool answered_by(DBusMessage* m) {
        const int type = dbus_message_get_type(m);
        if (type != DBUS_MESSAGE_TYPE_METHOD_RETURN && type != DBUS_MESSAGE_TYPE_ERROR) return false;
        if (std::ranges::find(serials_, dbus_message_get_reply_serial(m)) == serials_.end()) return false;
        serials_.clear();
        due_.reset();
        return true;
    }
    // After an error answer: ask again after a pause that grows with the tries.
    void retry(Clock::time_point now, Clock::duration base) { due_ = now + pause(base); }
    void settled() { tries_ = 0; }

private:
    Clock::duration pause(Clock::duration base) const {
        const int doublings = std::min(tries_, 4);
        return base * (1 << doublings);
    }
    std::vector<dbus_uint32_t> serials_;
    std::optional<Clock::time_point> due_;
    int tries_ = 0;
};

}  // namespace ui_toolkit::atspi
