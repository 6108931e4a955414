/*
 * Runs the update cycle for a user interface that calls in repeatedly. The controller call creates
 * the record once, starts an automatic check when one is due, shows the dialog and turns its
 * events into operations. Checks, downloads and installs run on worker threads, each under a new
 * generation number, and their results return to the record under the mutex only while that number
 * is still the latest. Preference changes are saved first and then copied into the record.
 * Shutdown refuses new workers, then stops and joins those that run.
 */
#include "update-kit/release/controller.hpp"

#include <list>
#include <mutex>
#include <utility>

#include "update-kit/release/cache.hpp"
#include "update-kit/release/download.hpp"

namespace update_kit::release {

namespace {
constexpr std::uint64_t day_seconds = 86400;

// The flag is shared with the thread's own closure, which sets it as its last step, so it can be
// polled without joining.
struct Worker {
    std::jthread thread;
    std::shared_ptr<std::atomic<bool>> done;
};

using Record = UpdateSnapshot;  // the record is what a snapshot copies
}  // namespace

// Worker closures capture a plain pointer to this object, so all workers must be joined before it
// is destroyed.
struct UpdateClient::Core {
    UpdateConfig config;
    UpdateHost* host = nullptr;

    mutable std::mutex mutex;  // guards the record and the generation
    // Empty until create_record, and never emptied again. The start functions dereference it
    // unchecked, so they may run only after that.
    std::optional<Record> record;
    // Tells a late result from a wanted one: if a check runs as 1 and a download then starts as 2,
    // the check's result finds 2 and is dropped.
    std::uint64_t generation = 0;

    std::mutex workers_mutex;  // guards the worker list and `stopping`
    std::list<Worker> workers;
    // Set by shutdown and never cleared, so a client cannot be started again.
    bool stopping = false;

    // Starts a worker for the operation of generation `gen`; false (with the reason) when it
    // cannot run.
    std::expected<void, std::string> start(std::function<void(std::stop_token)> body) {
        // Held until the worker is in the list, so shutdown either finds it there or has already
        // set the flag that refuses it.
        std::lock_guard lock(workers_mutex);
        if (stopping) return std::unexpected(std::string("the update client is shutting down"));
        // Finished workers stay in the list until the next start or shutdown; this sweep keeps
        // them from piling up.
        for (auto it = workers.begin(); it != workers.end();) {
            it = it->done->load() ? workers.erase(it) : std::next(it);  // finished: the join is immediate
        }
        auto done = std::make_shared<std::atomic<bool>>(false);
        // The thread may finish before it is listed. Its flag is then already true, and the next
        // start removes it.
        auto thread = config.start_thread([body = std::move(body), done](std::stop_token stop) {
            body(stop);
            done->store(true);
        });
        if (!thread) return std::unexpected(thread.error());
        workers.push_back(Worker{std::move(*thread), std::move(done)});
        return {};
    }

    // The caller has already set a busy status, and with no worker to replace it that status would
    // stay for good. The generation test spares the status of a newer operation.
    void fail_unstarted(std::uint64_t gen, const std::string& what, const std::string& why) {
        std::lock_guard lock(mutex);
        if (record && generation == gen) record->status = status::Failed{"The update " + what + " could not be started: " + why};
    }

    // The caller must hold the mutex, which guards both values.
    bool current(std::uint64_t gen) const { return record && generation == gen; }

    // Publishes a worker's result in two locked steps with the preference change between them, so
    // that saving does not block readers of the record. A stopped or superseded worker changes
    // nothing in the record.
    void apply_update_outcome(std::uint64_t gen, UpdateOutcome outcome, bool automatic, const std::stop_token& stop) {
        if (stop.stop_requested()) return;
        std::optional<std::string> pending;
        {
            std::lock_guard lock(mutex);
            if (!current(gen)) return;
            // Being up to date means the update noted as pending is no longer outstanding, so its
            // note is cleared.
            if (outcome && std::holds_alternative<status::UpToDate>(*outcome)) pending = record->prefs.pending;
        }
        std::optional<Prefs> kept;
        if (pending) {
            if (auto saved = clear_pending_update(config.prefs, record_product(), *pending)) kept = std::move(*saved);
        }
        {
            std::lock_guard lock(mutex);
            // Tested again because another operation or a stop may have come while the mutex was
            // free.
            if (!current(gen) || stop.stop_requested()) return;
            if (kept) record->prefs = std::move(*kept);
            if (outcome) {
                const bool available = std::holds_alternative<status::Available>(*outcome);
                record->status = std::move(*outcome);
                // Only an automatic check opens the dialog by itself, and only if the user has not
                // switched automatic checks off while it ran.
                if (available && automatic && record->prefs.automatic) record->dialog_open = true;
            } else {
                record->status = status::Failed{std::move(outcome.error())};
            }
        }
        // Called with the mutex released, so a host that asks for a snapshot from here does not
        // deadlock.
        host->request_repaint();
    }

    // Takes the mutex itself, which is not recursive, so it must not be called with the mutex
    // held.
    std::string record_product() const {
        std::lock_guard lock(mutex);
        return record ? record->product : std::string();
    }

    void start_update_check(bool automatic) {
        std::uint64_t gen = 0;
        std::string product, version;
        std::uint8_t platform = 0;
        {
            std::lock_guard lock(mutex);
            record->status = status::Checking{};
            // Set before the result is known: a failed check leaves a status that allows another,
            // and without a fresh time the next controller call would start it at once.
            record->prefs.last_check = config.prefs.now();
            gen = ++generation;
            product = record->product;
            version = record->current_version;
            platform = record->platform;
        }
        auto started = start([this, gen, product, version, platform, automatic](std::stop_token stop) {
            run_update_check(gen, product, version, platform, automatic, stop);
        });
        if (!started) fail_unstarted(gen, "check", started.error());
    }

    // Runs on a worker. The claim on the saved preferences comes first and decides whether the
    // feed is asked at all; a failed claim ends the check with its error.
    void run_update_check(std::uint64_t gen, const std::string& product, const std::string& version,
                          std::uint8_t platform, bool automatic, const std::stop_token& stop) {
        // Stays the result when the claim says no check is due, which takes the status from
        // checking back to idle.
        UpdateOutcome outcome = status::Idle{};
        auto claim = claim_update_check(config.prefs, product, automatic);
        if (!claim) {
            outcome = std::unexpected(claim.error());
        } else {
            {
                std::lock_guard lock(mutex);
                if (current(gen)) record->prefs = claim->prefs;
            }
            if (claim->due) {
                const FeedResult result = fetch_release_feed(product, version, platform, config.feed, stop);
                if (const auto* failure = std::get_if<FeedFailure>(&result)) {
                    outcome = std::unexpected(failure->message);
                } else if (const auto* offered = std::get_if<UpdateOffered>(&result)) {
                    outcome = status::Available{offered->download};
                } else {
                    outcome = status::UpToDate{};
                }
            }
        }
        apply_update_outcome(gen, std::move(outcome), automatic, stop);
    }

    void start_download(const Download& download) {
        std::uint64_t gen = 0;
        std::string product;
        {
            std::lock_guard lock(mutex);
            record->status = status::Downloading{0, download.size};
            gen = ++generation;
            product = record->product;
        }
        const auto began = std::chrono::steady_clock::now();
        auto started = start([this, gen, product, download, began](std::stop_token stop) {
            DownloadProgress progress;
            // Counting from the start of the operation holds back the first report until one
            // interval has passed or the last byte is in.
            progress.last_report = began;
            // Runs on the worker during the transfer. The captured stop token is the worker's own
            // parameter, which outlives this callback.
            progress.report = [this, gen, &stop](std::uint64_t received, std::uint64_t total) {
                {
                    std::lock_guard lock(mutex);
                    if (!current(gen) || stop.stop_requested()) return;
                    record->status = status::Downloading{received, total};
                }
                host->request_repaint();
            };
            auto saved = download_update(product, download, progress, config.prefs.folders, config.feed.client,
                                         config.signing_key, stop);
            UpdateOutcome outcome = saved ? UpdateOutcome(status::Downloaded{download, *saved, std::nullopt})
                                          : UpdateOutcome(std::unexpected(saved.error()));
            apply_update_outcome(gen, std::move(outcome), false, stop);
        });
        if (!started) fail_unstarted(gen, "download", started.error());
    }

    // The in-memory preferences follow every successful change of the file.
    void keep_saved(std::uint64_t gen, const std::expected<Prefs, std::string>& saved) {
        if (!saved) return;
        std::lock_guard lock(mutex);
        if (current(gen)) record->prefs = *saved;
    }

    // Notes the version as pending before launching the installer, so an installation that never
    // completes can be noticed when the record is next created. If the note cannot be saved,
    // nothing is launched.
    void start_install(const Download& download, const std::filesystem::path& installer) {
        std::uint64_t gen = 0;
        std::string product;
        {
            std::lock_guard lock(mutex);
            record->status = status::Installing{};
            gen = ++generation;
            product = record->product;
        }
        auto started = start([this, gen, product, download, installer](std::stop_token stop) {
            auto pending = set_pending_update(config.prefs, product, download.version);
            keep_saved(gen, pending);
            std::expected<void, std::string> launched =
                pending ? launch_installer(config.install_helper, installer, download, config.signing_key)
                        : std::expected<void, std::string>(std::unexpected(pending.error()));
            UpdateOutcome outcome = status::InstallerStarted{};
            // A failed launch takes the note back and returns to the downloaded status with the
            // reason, so the user can try again with the same installer.
            if (!launched) {
                keep_saved(gen, clear_pending_update(config.prefs, product, download.version));
                outcome = status::Downloaded{download, installer, launched.error()};
            }
            apply_update_outcome(gen, std::move(outcome), false, stop);
        });
        if (!started) fail_unstarted(gen, "installation", started.error());
    }

    // Builds the record on the calling thread and takes the mutex only to store it. A version
    // still pending from an earlier run opens the dialog with the incomplete status.
    void create_record(std::string_view product, std::string_view version) {
        Record r;
        r.product = product;
        r.current_version = version;
        auto loaded = load_update_prefs(config.prefs, product, version);
        if (loaded) {
            if (loaded->installed) remove_saved_installer(config.prefs.folders, product, *loaded->installed, r.platform);
            r.prefs = loaded->prefs;
            if (r.prefs.pending) {
                r.status = status::Incomplete{};
                r.dialog_open = true;
            }
        } else {
            // With unreadable preferences automatic checks are off, so the failure stays visible
            // instead of being replaced by a check.
            r.prefs = Prefs{false, 0, std::nullopt};
            r.status = status::Failed{loaded.error()};
        }
        std::lock_guard lock(mutex);
        record = std::move(r);
    }

    // The snapshot is the status the dialog was drawn with, which a worker may have replaced
    // since. Must be called without the mutex, as the branches lock it themselves.
    void handle(const UpdateDialogEvent& e, const UpdateStatus& snapshot) {
        if (const auto* set = std::get_if<event::SetAutomatic>(&e)) {
            auto saved = set_automatic_checks(config.prefs, record_product(), set->automatic);
            std::lock_guard lock(mutex);
            if (saved) {
                record->prefs = std::move(*saved);
            } else {
                record->status = status::Failed{saved.error()};
            }
        } else if (std::holds_alternative<event::CheckNow>(e)) {
            start_update_check(false);
        } else if (const auto* dl = std::get_if<event::Download>(&e)) {
            start_download(dl->download);
        } else if (const auto* install = std::get_if<event::Install>(&e)) {
            start_install(install->download, install->installer);
        } else if (const auto* show = std::get_if<event::ShowInstaller>(&e)) {
            auto opened = open_delivered_path(PathOpenMode::reveal, show->installer, config.opener);
            const auto* shown = std::get_if<status::Downloaded>(&snapshot);
            if (!opened && shown) {
                std::lock_guard lock(mutex);
                // Keeps the download and its installer on offer and only adds why the path could
                // not be opened.
                record->status = status::Downloaded{shown->download, shown->installer, delivery_path_error(opened.error())};
            }
        }
    }
};

// The jthread constructor throws when the system cannot provide a thread; here that becomes an
// error value, which start passes on.
std::expected<std::jthread, std::string> start_worker_thread(std::function<void(std::stop_token)> body) {
    try {
        return std::jthread(std::move(body));
    } catch (const std::system_error& e) {
        return std::unexpected(std::string(e.what()));
    }
}

// Only the host's address is kept, and workers use it, so the host must live until shutdown has
// returned.
UpdateClient::UpdateClient(UpdateConfig config, UpdateHost& host) : core_(std::make_unique<Core>()) {
    core_->config = std::move(config);
    core_->host = &host;
}

UpdateClient::~UpdateClient() { shutdown(); }

// Takes the list out under the lock and joins outside it, so a concurrent start is refused rather
// than kept waiting. A second call finds an empty list. A worker must not call this, as it would
// join itself.
void UpdateClient::shutdown() {
    std::list<Worker> workers;
    {
        std::lock_guard lock(core_->workers_mutex);
        core_->stopping = true;
        workers.swap(core_->workers);
    }
    // All are asked to stop before the first join, so they wind down side by side and not one
    // after another.
    for (Worker& w : workers) w.thread.request_stop();
    workers.clear();  // joins
}

// One pass of the cycle. The test for the record and its creation lock separately, so calls must
// come from one thread. Later calls do not change the product or version in the record.
void UpdateClient::run_update_controller(bool root_viewport, std::string_view product,
                                         std::string_view current_version, const UpdateDialogPresenter& dialog) {
    Core& c = *core_;
    if (!root_viewport) return;
    bool exists = false;
    {
        std::lock_guard lock(c.mutex);
        exists = c.record.has_value();
    }
    if (!exists) c.create_record(product, current_version);

    std::uint64_t now = 0, last_check = 0;
    bool automatic = false, dialog_open = false;
    UpdateStatus snapshot;
    std::string version;
    {
        std::lock_guard lock(c.mutex);
        now = c.config.prefs.now();
        last_check = c.record->prefs.last_check;
        automatic = c.record->prefs.automatic;
        dialog_open = c.record->dialog_open;
        snapshot = c.record->status;
        version = c.record->current_version;
    }
    // Seconds until the next automatic check. With a last check at 1000 and now at 4600, 3600 have
    // passed and 82800 remain; after a full day it is 0. A clock set back before the last check
    // also gives 0, which avoids an unsigned wrap.
    const std::uint64_t wait = (now >= last_check && now - last_check <= day_seconds) ? day_seconds - (now - last_check) : 0;
    // The other statuses are either work under way or something the user has yet to act on, which
    // a check would overwrite.
    const bool may_check = std::holds_alternative<status::Idle>(snapshot) ||
                           std::holds_alternative<status::UpToDate>(snapshot) ||
                           std::holds_alternative<status::Failed>(snapshot);
    if (automatic && may_check) {
        if (wait > 0) {
            // An idle interface might not call again by itself, so a repaint is booked for the
            // moment the check falls due.
            c.host->request_repaint_after(std::chrono::seconds(wait));
        } else {
            c.start_update_check(true);
            snapshot = status::Checking{};
        }
    }
    if (!dialog_open || !dialog) return;
    // Called without the mutex, so the dialog may take its time while workers update the record.
    const UpdateDialogResult result = dialog(UpdateDialogFrame{version, automatic, snapshot});
    for (const UpdateDialogEvent& e : result.events) c.handle(e, snapshot);
    if (!result.closed) return;
    std::optional<std::string> pending;
    {
        std::lock_guard lock(c.mutex);
        c.record->dialog_open = false;
        // Closing the dialog acknowledges the incomplete installation: the note goes from memory
        // here and from the saved preferences below, outside the lock.
        if (std::holds_alternative<status::Incomplete>(c.record->status)) {
            c.record->status = status::Idle{};
            pending = std::exchange(c.record->prefs.pending, std::nullopt);
        }
    }
    if (pending) {
        if (auto saved = clear_pending_update(c.config.prefs, product, *pending)) {
            std::lock_guard lock(c.mutex);
            c.record->prefs = std::move(*saved);
        }
    }
}

// Empty until the controller has created the record. An available and a downloaded release share
// one icon; all other statuses share the second.
std::optional<std::uint8_t> UpdateClient::update_menu_icon() const {
    std::lock_guard lock(core_->mutex);
    if (!core_->record) return std::nullopt;
    const UpdateStatus& s = core_->record->status;
    const bool release_ready = std::holds_alternative<status::Available>(s) || std::holds_alternative<status::Downloaded>(s);
    return static_cast<std::uint8_t>(release_ready ? 61 : 93);
}

// Only sets the flag; the dialog appears on the next controller call. False means there is no
// record yet.
bool UpdateClient::open_dialog_from_menu() {
    std::lock_guard lock(core_->mutex);
    if (!core_->record) return false;
    core_->record->dialog_open = true;
    return true;
}

// The lock ends before the event is handled, since that locks again. The record cannot vanish in
// between, and the idle status passed along is not read for this event.
void UpdateClient::set_automatic(bool automatic) {
    {
        std::lock_guard lock(core_->mutex);
        if (!core_->record) return;
    }
    core_->handle(event::SetAutomatic{automatic}, status::Idle{});
}

// Returns a copy, so the caller can read it without the lock while workers go on.
std::optional<UpdateSnapshot> UpdateClient::snapshot() const {
    std::lock_guard lock(core_->mutex);
    if (!core_->record) return std::nullopt;
    return *core_->record;
}

}  // namespace update_kit::release
