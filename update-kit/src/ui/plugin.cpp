/*
 * Keeps one update client per UI context in the context's memory and gives the rest of the program
 * free functions to reach it. Installing stores a Plugin under a fixed id, and every other
 * function that takes a context, or a menu drawn in one, looks it up there and does nothing, or
 * returns an empty result, when none is stored. Each controller call hands the client a callback
 * that draws the dialog, and the dialog's result goes back to the client as the callback's return
 * value. Removal takes the entry out and shuts the client down.
 */
#include "update-kit/ui/plugin.hpp"

#include <cstdlib>

#include "update-kit/ui/dialog.hpp"
#include "update-kit/ui/texts.hpp"
#include "zelo-kit/menu/behavior_menu.hpp"
#include "zelo-kit/menu/behavior_state.hpp"

namespace update_kit::ui {

namespace {

// The window's side of the client: wake-ups from any thread, delayed repaints from the GUI
// thread.
class ContextHost final : public release::UpdateHost {
public:
    // The waker is fetched once here, so a wake-up from a worker thread goes through it and does
    // not touch the context pointer.
    explicit ContextHost(ui_toolkit::Context& ctx) : ctx_(&ctx), waker_(ctx.waker()) {}
    void request_repaint() override { waker_.wake(); }
    void request_repaint_after(std::chrono::seconds delay) override {
        ctx_->request_repaint_after(static_cast<double>(delay.count()));
    }

private:
    ui_toolkit::Context* ctx_;
    ui_toolkit::Waker waker_;
};

// The client and the host it reports to, kept together so the host outlives the client's
// workers.
struct Plugin {
    explicit Plugin(ui_toolkit::Context& ctx, release::UpdateConfig config)
        : host(ctx), client(std::make_shared<release::UpdateClient>(std::move(config), host)) {}
    // Callers of find_update_client share ownership of the client, so it can outlive this Plugin
    // and its host. Shutting it down here, before the members go, ends its work while the host
    // still exists.
    ~Plugin() { client->shutdown(); }
    // Must stay declared before client: the client's constructor takes a reference to it, and
    // members are destroyed in reverse order.
    ContextHost host;
    std::shared_ptr<release::UpdateClient> client;
};

ui_toolkit::Id plugin_id() { return ui_toolkit::Id::from_name("Website updates"); }

std::shared_ptr<Plugin> find_plugin(const ui_toolkit::Context& ctx) {
    return ctx.memory_get<std::shared_ptr<Plugin>>(plugin_id()).value_or(nullptr);
}

}  // namespace

void install_update_client(ui_toolkit::Context& ctx, release::UpdateConfig config) {
    // A second install keeps the running client and drops the new config.
    if (find_plugin(ctx)) return;
    ctx.memory_put(plugin_id(), std::make_shared<Plugin>(ctx, std::move(config)));
}

std::shared_ptr<release::UpdateClient> find_update_client(const ui_toolkit::Context& ctx) {
    const auto plugin = find_plugin(ctx);
    return plugin ? plugin->client : nullptr;
}

void remove_update_client(ui_toolkit::Context& ctx) {
    // Taken out of memory before the shutdown, so later lookups already find nothing. The Plugin
    // destructor then calls shutdown a second time, which shutdown therefore has to tolerate.
    std::shared_ptr<Plugin> plugin = ctx.memory_take<std::shared_ptr<Plugin>>(plugin_id()).value_or(nullptr);
    if (plugin) plugin->client->shutdown();
}

void run_update_controller(ui_toolkit::Context& ctx, std::string_view product, std::string_view current_version) {
    const auto client = find_update_client(ctx);
    if (!client) return;
    client->run_update_controller(true, product, current_version, [&](const release::UpdateDialogFrame& frame) {
        return show_update_dialog(ctx, update_dialog_id(), frame.current_version, frame.automatic, frame.status,
                                  update_texts(ctx));
    });
}

bool update_menu_item(ui_toolkit::Ui& menu) {
    const auto client = find_update_client(menu.ctx());
    if (!client) return false;
    const auto icon = client->update_menu_icon();
    if (!icon) return false;
    zelo_kit::menu::MenuItem item = zelo_kit::menu::menu_label(update_texts(menu.ctx()).title);
    item.icon = static_cast<zelo_kit::icon::Icon>(*icon);
    if (!zelo_kit::menu::show_menu_row(menu, true, std::move(item)).chosen()) return false;
    client->open_dialog_from_menu();
    zelo_kit::menu::close_all_popups(menu.ctx());
    menu.ctx().request_repaint();
    return true;
}

std::optional<bool> automatic_update_checks(const ui_toolkit::Context& ctx) {
    const auto client = find_update_client(ctx);
    if (!client) return std::nullopt;
    const auto snap = client->snapshot();
    // The client has no snapshot until its controller has run as the root viewport, so an empty
    // result means the setting is not known yet, not that it is off.
    if (!snap) return std::nullopt;
    return snap->prefs.automatic;
}

void set_automatic_update_checks(ui_toolkit::Context& ctx, bool automatic) {
    if (const auto client = find_update_client(ctx)) {
        client->set_automatic(automatic);
        ctx.request_repaint();
    }
}

release::UpdateConfig update_config_from_environment() {
    release::UpdateConfig config;
    const char* endpoint = std::getenv(update_endpoint_variable);
    // An empty variable counts as unset. A given endpoint serves both the feed and the downloads
    // and wins over the script variable, which otherwise points both at a loopback port instead of
    // the default endpoints.
    if (endpoint && *endpoint) {
        config.feed.endpoints.release_feed_base = endpoint;
        config.feed.endpoints.download_base = endpoint;
    } else if (const char* script = std::getenv("MURREL_QUINDLE_UI_SCRIPT"); script && *script) {
        config.feed.endpoints.release_feed_base = "https://127.0.0.1:9";
        config.feed.endpoints.download_base = "https://127.0.0.1:9";
    }
    if (const char* ca = std::getenv(update_ca_variable); ca && *ca) config.feed.client.ca_file = std::filesystem::path(ca);
    return config;
}

}  // namespace update_kit::ui
